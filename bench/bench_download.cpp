// A 100 MB attachment downloaded from the loopback test service the way the
// files sheet does it (the sheet's model: destination chosen, the download
// service on the user-initiated pool, progress read from the running
// transfer), taking turns with curl's command line fetching the same file
// with the same headers. Prints both medians, their ratio (goal:
// within 1.5x curl) and how many progress readings the sheet saw between 0
// and 100 % (goal: some).

#include "BenchMedian.h"
#include "TestService.h"
#include "store/StorageUser.h"
#include "viewer/FilesSheetModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace tsy;
using bench::median;

namespace
{

constexpr qint64 fileBytes = 100 * 1024 * 1024;
const QString fileId = QStringLiteral("user_bench0001");

struct Setup {
    testservice::TestService service;
    QString token;
    QTemporaryDir out;
    bool ok = false;

    Setup()
    {
        QString error;
        if (!service.start(&error)) {
            std::fprintf(stderr, "test service did not start: %s\n", qPrintable(error));
            return;
        }
        service.exportEnvironment();
        const QString userId =
            service.model().createAccount(QStringLiteral("bench@example.com"), QStringLiteral("secret")).userId;
        token = service.model().signIn(userId);
        StorageUser().setAppToken(token);
        testservice::StoredFile file;
        file.fileId = fileId;
        file.postId = QStringLiteral("post");
        file.ownerId = userId;
        file.fileName = QStringLiteral("big.bin");
        file.bytes = QByteArray(fileBytes, 'x');
        service.model().putFile(file);
        ok = out.isValid();
    }
};

Setup &setup()
{
    static Setup instance;
    return instance;
}

std::vector<double> sheetSeconds, curlSeconds;
int progressReadings = 0;

// One download through the files sheet's model, timed; 0 on failure.
double sheetDownload(Setup &s)
{
    const QString destination = s.out.filePath(QStringLiteral("sheet.bin"));
    QFile::remove(destination);
    FileUiTempDownloaded row;
    row.fileId = fileId;
    row.fileName = QStringLiteral("big.bin");
    row.storageId = QStringLiteral("s3");
    FilesSheetModel model({row}, false);
    QElapsedTimer clock;
    clock.start();
    model.onDestinationChosen(fileId, destination);
    while (model.row(fileId)->fileDownloadStatus == FileDownloadStatus::progress) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (const auto p = model.progress(fileId); p && *p > 0 && *p < 1)
            ++progressReadings;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (model.row(fileId)->fileDownloadStatus != FileDownloadStatus::downloaded ||
        QFile(destination).size() != fileBytes)
        return 0;
    return seconds;
}

// The same file fetched by curl's command line, timed; 0 on failure.
double curlDownload(Setup &s)
{
    const QString destination = s.out.filePath(QStringLiteral("curl.bin"));
    QFile::remove(destination);
    QElapsedTimer clock;
    clock.start();
    const int code = QProcess::execute(
        QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"), s.service.caFile(),
         QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + s.token, QStringLiteral("-o"), destination,
         s.service.url() + QStringLiteral("/api/files/file?id_file=") + fileId});
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (code != 0 || QFile(destination).size() != fileBytes)
        return 0;
    return seconds;
}

// The sheet and curl take turns within each iteration, in alternating
// order, so that both see the same machine load.
void BM_FilesSheetBesideCurl(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("no test service");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        double sheet = 0, curl = 0;
        if (turn++ % 2 == 0) {
            curl = curlDownload(s);
            sheet = sheetDownload(s);
        } else {
            sheet = sheetDownload(s);
            curl = curlDownload(s);
        }
        if (sheet <= 0 || curl <= 0) {
            state.SkipWithError(sheet <= 0 ? "the sheet's download did not complete" : "curl failed");
            return;
        }
        sheetSeconds.push_back(sheet);
        curlSeconds.push_back(curl);
        state.SetIterationTime(sheet);
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
}

BENCHMARK(BM_FilesSheetBesideCurl)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TessaryBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_download"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double sheet = median(sheetSeconds), curl = median(curlSeconds);
    if (sheet > 0 && curl > 0)
        std::printf("100 MB, %zu turns each: files sheet median %.0f ms, curl median %.0f ms, ratio %.2f "
                    "(goal <= 1.5); progress readings %d\n",
                    sheetSeconds.size(), sheet * 1000, curl * 1000, sheet / curl, progressReadings);
    return 0;
}
