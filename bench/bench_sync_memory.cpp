// The memory of a large first sync, as the application meets it: a process
// of its own signs in to the loopback test service, whose answer to its sync
// carries 50,000 of the shared benchmark notes (comments of 1-4 KB, 2 links
// and 1 attachment each), and runs one synchronisation: the answer arrives,
// is read and applied to a new store. This program serves the answer and
// starts that process (itself, with --client) a few times; each prints its
// peak resident memory during the sync, what it keeps once the sync is over,
// and what it keeps once the search index has caught up (or after two
// minutes of indexing, with how many notes still wait). The client runs
// bare, and as a user runs the program: with a storage window open
// (offscreen) through the sync; and bare again with an answer of four giant
// notes instead (a title of 5 MB and a comment of 20 MB each). Prints the
// medians of each (goals: peak under 400 MB, settled under 150 MB).

#include "BenchMedian.h"
#include "BenchMemory.h"
#include "BenchStorageWindow.h"
#include "BenchSyncAnswer.h"
#include "TestService.h"
#include "browser/NoteRowsModel.h"
#include "platform/ProcessMemory.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/StorageUser.h"
#include "sync/ServiceSyncNotes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tsy;
using bench::median;
using bench::statusMegabytes;

namespace
{

constexpr int noteCount = 50000;
constexpr int giantCount = 4;
constexpr int giantTitleChars = 5'000'000, giantCommentChars = 20'000'000;
constexpr int runs = 3;

// The kinds of client and answer measured.
enum Kind { bare, withWindow, giantNotes, kinds };

// The client: one sync into a new store (with a storage window open, when
// `window`), then its memory figures on stdout as "peak settled indexed".
int runClient(int argc, char **argv, bool window)
{
    keepLargeBuffersReturnable(); // as the program starts
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tsy-bench-XXXXXX"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("QT_LOGGING_RULES", "app.tessary.main.debug=false");
    if (window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        window ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    StorageUser settings;
    settings.setAppToken(QString::fromUtf8(qgetenv("TSY_BENCH_TOKEN")));
    settings.setUid(QString::fromUtf8(qgetenv("TSY_BENCH_USER")));
    PersistenceController::shared();
    std::unique_ptr<bench::StorageWindow> storage;
    if (window) {
        storage = std::make_unique<bench::StorageWindow>();
        storage->window.show();
        storage->window.grab();
    }

    std::atomic<int> result = -1;
    double settled = 0, indexed = 0;
    qint64 waiting = 0;
    std::thread runner([&] {
        ServiceSyncNotes(QStringLiteral("bench"), [&result](PackedResult r) { result = int(r); });
        // What the process keeps once the sync is over.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        settled = statusMegabytes("VmRSS");
        // And once the background search indexer has gone through every note
        // (at most two minutes).
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 120000 && PersistenceController::shared().performAndWait(
                                               [](StoreContext &c) { return pendingSearchIndexCount(c).value(); }) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        indexed = statusMegabytes("VmRSS");
        QMetaObject::invokeMethod(app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app->exec();
    runner.join();
    if (storage && storage->screen->storageModel()->noteCount() == 0) {
        std::fprintf(stderr, "the storage window lists no note\n");
        return 1;
    }
    if (result != 0) {
        std::fprintf(stderr, "the sync ended with %#x\n", result.load());
        return 1;
    }
    std::printf("%.1f %.1f %.1f %lld\n", statusMegabytes("VmHWM"), settled, indexed, qlonglong(waiting));
    return 0;
}

std::vector<double> peaks[kinds], settledSizes[kinds], indexedSizes[kinds], stillWaiting[kinds];

void BM_FirstSyncMemory(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const bool window = kind == withWindow;
    testservice::TestService service;
    QString error;
    if (!service.start(&error)) {
        state.SkipWithError("the test service did not start");
        return;
    }
    service.exportEnvironment();
    const QString userId =
        service.model().createAccount(QStringLiteral("bench@example.com"), QStringLiteral("secret")).userId;
    const QString token = service.model().signIn(userId);
    // Attachments that are no pictures: the thumbnail downloads that follow
    // a sync are not what is measured here.
    const QByteArray answer =
        (kind == giantNotes ? tsy::bench::giantSyncAnswerJson(giantCount, giantTitleChars, giantCommentChars)
                            : tsy::bench::benchSyncAnswerJson(noteCount))
            .replace(".png\"", ".bin\"");
    for (auto _ : state) {
        service.script("POST", "/api/sync_notes", testservice::Answer::json(200, answer));
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TSY_BENCH_TOKEN"), token);
        env.insert(QStringLiteral("TSY_BENCH_USER"), userId);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        client.start(QCoreApplication::applicationFilePath(),
                     {window ? QStringLiteral("--client-window") : QStringLiteral("--client")});
        if (!client.waitForFinished(600000) || client.exitCode() != 0) {
            state.SkipWithError("the client's sync failed");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        const QList<QByteArray> figures = client.readAllStandardOutput().trimmed().split(' ');
        peaks[kind].push_back(figures.value(0).toDouble());
        settledSizes[kind].push_back(figures.value(1).toDouble());
        indexedSizes[kind].push_back(figures.value(2).toDouble());
        stillWaiting[kind].push_back(figures.value(3).toDouble());
    }
    state.counters["answer MB"] = answer.size() / 1e6;
}

BENCHMARK(BM_FirstSyncMemory)
    ->Arg(bare)
    ->Arg(withWindow)
    ->Arg(giantNotes)
    ->UseManualTime()
    ->Iterations(runs)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--client") == 0)
        return runClient(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "--client-window") == 0)
        return runClient(argc, argv, true);
    QCoreApplication::setOrganizationName(QStringLiteral("TessaryBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_sync_memory"));
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tsy-bench-XXXXXX"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char *const kindNames[kinds] = {"of 50,000 notes, no window", "of 50,000 notes, a storage window open",
                                          "of four giant notes (5 MB titles, 20 MB comments), no window"};
    for (int kind = 0; kind < kinds; ++kind) {
        if (peaks[kind].empty())
            continue;
        std::printf("\nfirst sync %s, resident memory of the syncing process, medians of %zu runs:\n", kindNames[kind],
                    peaks[kind].size());
        std::printf("  peak during the sync:              %6.0f MB (goal < 400)\n", median(peaks[kind]));
        std::printf("  settled once the sync is over:     %6.0f MB (goal < 150)\n", median(settledSizes[kind]));
        std::printf("  after the search indexer's work (at most 2 minutes; %.0f notes still waiting): %6.0f MB\n",
                    median(stillWaiting[kind]), median(indexedSizes[kind]));
    }
    return 0;
}
