// The main thread during a first sync, as a user meets it: a new store, a
// window shown and scrolled a step every 16 ms, while a work thread applies
// the service's answer as the sync engine does (the answer read from its
// file, written slice by slice on the store's background context). Each
// figure is the storage window's beside a bare window's (a plain list of 200
// titles scrolled the same way, the same answer applied in the process),
// each run a new process with a store of its own, the two taking turns:
// - 100,000 of the shared benchmark notes (comments of 1-4 KB, 2 links and
//   1 attachment each), the window scrolled throughout;
// - four notes with a 5 MB title and a 20 MB comment.
// Prints, per answer, the medians of the longest gap between two steps
// (goal: the storage window's under 16 ms beyond the step's own 16, at most
// the bare window's and a few ms more) and of the 99th percentile gap.

#include "BenchMedian.h"
#include "BenchStorageWindow.h"
#include "BenchSyncAnswer.h"
#include "api/DownloadedFile.h"
#include "api/SyncWireAnswer.h"
#include "browser/NoteListView.h"
#include "store/StorageUser.h"
#include "store/StoreChanges.h"
#include "sync/ApplySyncedNotes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace tsy;
using bench::median;

namespace
{

// An answer of four notes, each with a 5 MB title and a 20 MB comment, on
// the storage list.
QByteArray giantNotesAnswer()
{
    QByteArray json = R"({"ts_sync":1800000000000,"notes_deleted":"","notes_authors":[],)"
                      R"("notes_storage_positions_updated":[],"notes_updated":[)";
    for (int i = 0; i < 4; ++i) {
        SyncNotes note;
        note.idPost = QStringLiteral("u1abcdefgh_giant%1").arg(i, 5, 10, QLatin1Char('0'));
        note.tsCreated = note.tsSaved = 1700000000000 + i;
        note.title = QStringLiteral("Giant title %1 ").arg(i).repeated(5 * 1024 * 1024 / 15);
        note.comment = QStringLiteral("giant comment words ").repeated(20 * 1024 * 1024 / 20);
        note.idPostStatus = 1;
        note.isOnWorkroomFirstLevel = 1;
        if (i > 0)
            json += ',';
        json += encodeJson(note).value.value_or(QByteArray());
    }
    json += "]}";
    return json;
}

// The bare side: a plain list of 200 titles.
struct BareWindow {
    QListView list;
    QStringListModel titles;
    BareWindow()
    {
        QStringList rows;
        for (int i = 0; i < 200; ++i)
            rows << QStringLiteral("A note of the plain list, number %1").arg(i);
        titles.setStringList(rows);
        list.setModel(&titles);
        list.resize(500, 800);
    }
};

// One run in this process (a new one, with a data folder of its own): the
// window shown, then the answer at `answerPath` applied while the window
// is scrolled; prints "<longest gap> <99th percentile gap>" in ms, from the
// apply's start to two seconds after its end (what the end of an answer
// sets off on the main thread included).
int runChild(bool bare, const QString &answerPath)
{
    StorageUser user;
    user.setAppToken(QStringLiteral("token-for-benchmarks"));
    user.setUid(QStringLiteral("u1abcdefgh"));
    std::unique_ptr<bench::StorageWindow> storage;
    std::unique_ptr<BareWindow> plain;
    QWidget *window = nullptr;
    QAbstractItemView *list = nullptr;
    if (bare) {
        plain = std::make_unique<BareWindow>();
        window = &plain->list;
        list = &plain->list;
    } else {
        storage = std::make_unique<bench::StorageWindow>();
        window = &storage->window;
        list = storage->screen->storageList();
    }
    window->show();
    window->grab();

    // The answer as a download leaves it (the file is taken over).
    const QString received = DownloadedFile::landingFolder() + QStringLiteral("/received.json");
    QDir().mkpath(DownloadedFile::landingFolder());
    QFile::remove(received);
    if (!QFile::copy(answerPath, received))
        return 1;
    std::atomic<bool> applied = false, failed = false;
    std::thread worker([&] {
        const ApplyingChanges applying(PersistenceController::shared().changes());
        JsonResult<SyncAnswer> answer = SyncAnswer::read(DownloadedFile(received));
        failed = !answer.value || !insertSyncedNotes(*answer.value, MarkerSnapshot{});
        applied = true;
    });

    QList<double> gaps;
    QElapsedTimer sinceStep;
    QTimer step;
    step.setInterval(16);
    QObject::connect(&step, &QTimer::timeout, [&] {
        gaps << sinceStep.nsecsElapsed() / 1e6;
        sinceStep.start();
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 60);
    });
    sinceStep.start();
    step.start();
    QElapsedTimer afterEnd;
    while (!applied || !afterEnd.isValid() || afterEnd.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (applied && !afterEnd.isValid())
            afterEnd.start();
    }
    worker.join();
    if (failed)
        return 1;
    std::sort(gaps.begin(), gaps.end());
    std::printf("%.1f %.1f\n", gaps.isEmpty() ? 0 : gaps.last(), gaps.isEmpty() ? 0 : gaps.at(gaps.size() * 99 / 100));
    return 0;
}

struct Stalls {
    double longest = -1, p99 = -1;
};

Stalls runInChild(const QString &program, bool bare, const QString &answerPath)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tsy-bench-XXXXXX"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--child"), bare ? QStringLiteral("bare") : QStringLiteral("storage"),
                          answerPath});
    if (!child.waitForFinished(900000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toDouble()};
}

void compare(const QString &program, const char *what, const QString &answerPath, int rounds)
{
    QList<double> storageLongest, storageP99, bareLongest, bareP99;
    for (int round = 0; round < rounds; ++round) {
        // In alternating order.
        for (const bool bare : {round % 2 == 1, round % 2 == 0}) {
            const Stalls stalls = runInChild(program, bare, answerPath);
            if (stalls.longest < 0) {
                std::fprintf(stderr, "a run failed\n");
                continue;
            }
            (bare ? bareLongest : storageLongest) << stalls.longest;
            (bare ? bareP99 : storageP99) << stalls.p99;
        }
    }
    std::printf("%s, medians of %lld runs: longest gap between two 16 ms scroll steps: storage window %.0f ms, bare "
                "window %.0f ms; 99th percentile gap: storage window %.0f ms, bare window %.0f ms\n",
                what, qlonglong(storageLongest.size()), median(storageLongest), median(bareLongest), median(storageP99),
                median(bareP99));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9"); // nothing listens there
    qputenv("QT_LOGGING_RULES", "app.tessary.main.debug=false");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_first_sync"));
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(qstrcmp(argv[2], "bare") == 0, QString::fromLocal8Bit(argv[3]));

    // TSY_BENCH_ONLY=notes|giant runs one part; TSY_BENCH_NOTES sets the first
    // sync's size (100,000).
    const QByteArray only = qgetenv("TSY_BENCH_ONLY");
    const int notes = qEnvironmentVariableIsSet("TSY_BENCH_NOTES") ? qEnvironmentVariableIntValue("TSY_BENCH_NOTES")
                                                                    : 100000;
    QTemporaryDir answers;
    const auto written = [&answers](const char *name, const QByteArray &json) {
        QFile file(answers.filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        file.write(json);
        return file.fileName();
    };
    const QString program = QCoreApplication::applicationFilePath();
    if (only.isEmpty() || only == "notes") {
        const QString path = written("notes.json", bench::benchSyncAnswerJson(notes));
        compare(program, qPrintable(QStringLiteral("a first sync of %1 notes").arg(notes)), path, 2);
        QFile::remove(path);
    }
    if (only.isEmpty() || only == "giant")
        compare(program, "a first sync of four notes with a 5 MB title and a 20 MB comment",
                written("giant.json", giantNotesAnswer()), 3);
    return 0;
}
