// The main thread during a first sync, as a user meets it: a new store, a
// window shown and scrolled a step every 16 ms, while a work thread applies
// the service's answer as the sync engine does (the answer read from its
// file, written slice by slice on the store's background context). Each
// figure is the storage window's beside a bare window's (a plain list of 200
// titles scrolled the same way, the same answer applied in the process),
// each run a new process with a store of its own, the two taking turns:
// - 100,000 of the shared benchmark notes (comments of 1-4 KB, 2 links and
//   1 attachment each), the window scrolled throughout;
// - four notes with a 5 MB title and a 20 MB comment;
// - a later sync into a store of 10,000 notes whose window holds its first
//   rows already: 3,000 notes edited on another device (a new title and a
//   third link each), 300 of them the list's first rows; 100 such notes,
//   10 of them listed (what a list follows by reading the named rows); and
//   400 edited notes of text alone among 10,000 such notes, 40 of them listed.
// Prints, per answer, the medians and maxima of the longest gap between two
// steps (goal: the storage window's under 16 ms beyond the step's own 16, at
// most the bare window's and a few ms more), of the 99th percentile gap, and
// of the longest turn of the main thread: any, and one handing out a store
// notice (goal: under 16 ms), and of the most CPU time of one turn (what a
// loaded machine's other processes take apart). TSY_BENCH_TURNS=1 also prints each run's
// longest turns, by what they delivered.

#include "BenchMedian.h"
#include "BenchStorageWindow.h"
#include "BenchSyncAnswer.h"
#include "BenchText.h"
#include "BenchTimedApplication.h"
#include "api/DownloadedFile.h"
#include "api/SyncWireAnswer.h"
#include "browser/NoteListView.h"
#include "store/SearchIndexer.h"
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
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace tsy;
using bench::median;
using bench::TimedApplication;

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

// The first `count` benchmark notes' answer as another device changes
// `edited` of them, the newest: a new title and a third link each, saved
// later (their order stays: they were the newest already).
// With `textOnly`, the notes have no links and no attachments (and the
// edit adds none), and `edited` 0 answers all `count` notes unedited.
QByteArray editedNotesAnswer(int count, int edited, bool textOnly = false)
{
    QByteArray json = R"({"ts_sync":1800000000001,"notes_deleted":"","notes_authors":[],)"
                      R"("notes_storage_positions_updated":[],"notes_updated":[)";
    const QList<SyncNotes> notes = bench::benchSyncNotes(count);
    for (int i = edited > 0 ? count - edited : 0; i < count; ++i) {
        SyncNotes note = notes.at(i);
        if (textOnly) {
            note.links = QList<SyncNoteLinks>();
            note.files = QList<SyncNoteFiles>();
        }
        if (edited > 0) {
            note.title = QStringLiteral("Edited: ") + note.title;
            note.tsSaved += 1000000;
        }
        if (edited > 0 && !textOnly) {
            QList<SyncNoteLinks> links = note.links.value_or(QList<SyncNoteLinks>());
            links.append({note.idPost + QStringLiteral("L9"), note.tsSaved,
                          QStringLiteral("https://example.org/edited"), QStringLiteral("Added on another device")});
            note.links = links;
        }
        if (i > (edited > 0 ? count - edited : 0))
            json += ',';
        json += encodeJson(note).value.value_or(QByteArray());
    }
    json += "]}";
    return json;
}

// Applies the answer at `answerPath` on a work thread as the sync engine
// does, running the event loop meanwhile (`step` runs in each turn of
// it); false when it failed.
bool applyAnswer(const QString &answerPath, const std::function<void()> &step = {})
{
    // The answer as a download leaves it (the file is taken over).
    const QString received = DownloadedFile::landingFolder() + QStringLiteral("/received.json");
    QDir().mkpath(DownloadedFile::landingFolder());
    QFile::remove(received);
    if (!QFile::copy(answerPath, received))
        return false;
    std::atomic<bool> applied = false, failed = false;
    std::thread worker([&] {
        const ApplyingChanges applying(PersistenceController::shared().changes());
        JsonResult<SyncAnswer> answer = SyncAnswer::read(DownloadedFile(received));
        failed = !answer.value || !insertSyncedNotes(*answer.value, MarkerSnapshot{});
        applied = true;
    });
    QElapsedTimer afterEnd;
    while (!applied || !afterEnd.isValid() || afterEnd.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (step)
            step();
        if (applied && !afterEnd.isValid())
            afterEnd.start();
    }
    worker.join();
    return !failed;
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
// window shown (and the answer at `beforePath` applied, the store settled,
// when given), then the answer at `answerPath` applied while the window is
// scrolled; prints "<longest gap> <99th percentile gap> <longest turn>
// <longest notice turn> <most CPU of a turn> <most CPU of a notice turn>"
// in ms, from the apply's start to two seconds after its end (what the end
// of an answer sets off on the main thread included).
int runChild(bool bare, const QString &answerPath, const QString &beforePath)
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
    if (!beforePath.isEmpty()) {
        // A store a user has synced before: its search index caught up, its
        // log folded in, the window's first rows in place.
        if (!applyAnswer(beforePath))
            return 1;
        StoreContext &view = PersistenceController::shared().viewContext();
        while (pendingSearchIndexCount(view).value() > 0)
            QThread::msleep(20);
        bench::storeFileBytes(view);
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        window->grab();
    }

    auto *app = static_cast<TimedApplication *>(QCoreApplication::instance());
    const QString notice = QStringLiteral("a store notice");
    const QMetaObject::Connection notices =
        QObject::connect(&PersistenceController::shared().changes(), &StoreChanges::changed, app,
                         [app, notice] { app->markTurn(notice); });
    const QMetaObject::Connection applying =
        QObject::connect(&PersistenceController::shared().changes(), &StoreChanges::applyingChanged, app,
                         [app] { app->markTurn(QStringLiteral("an answer's apply begins or ends")); });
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
    app->resetTurns();
    const bool applied = applyAnswer(answerPath);
    QObject::disconnect(notices);
    QObject::disconnect(applying);
    if (!applied)
        return 1;
    if (qEnvironmentVariableIsSet("TSY_BENCH_TURNS"))
        for (const TimedApplication::Turn &turn : std::as_const(app->longest))
            std::fprintf(stderr, "  %s: %.1f ms (%.1f ms of CPU): %s\n", bare ? "bare" : "storage", turn.ms, turn.cpuMs,
                         qPrintable(turn.what));
    std::sort(gaps.begin(), gaps.end());
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f\n", gaps.isEmpty() ? 0 : gaps.last(),
                gaps.isEmpty() ? 0 : gaps.at(gaps.size() * 99 / 100), app->longestMs(),
                app->longestMarked.value(notice), app->mostCpuMs, app->mostCpuMarked.value(notice));
    return 0;
}

struct Stalls {
    double longest = -1, p99 = -1, turn = -1, noticeTurn = -1, turnCpu = -1, noticeCpu = -1;
};

Stalls runInChild(const QString &program, bool bare, const QString &answerPath, const QString &beforePath)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tsy-bench-XXXXXX"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--child"), bare ? QStringLiteral("bare") : QStringLiteral("storage"),
                          answerPath, beforePath});
    if (!child.waitForFinished(900000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toDouble(), figures.value(2).toDouble(),
            figures.value(3).toDouble(), figures.value(4).toDouble(), figures.value(5).toDouble()};
}

void compare(const QString &program, const char *what, const QString &answerPath, int rounds,
             const QString &beforePath = {})
{
    QList<double> storageLongest, storageP99, bareLongest, bareP99, storageTurn, bareTurn, storageNotice, bareNotice,
        storageCpu, bareCpu, storageNoticeCpu, bareNoticeCpu;
    for (int round = 0; round < rounds; ++round) {
        // In alternating order.
        for (const bool bare : {round % 2 == 1, round % 2 == 0}) {
            const Stalls stalls = runInChild(program, bare, answerPath, beforePath);
            if (stalls.longest < 0) {
                std::fprintf(stderr, "a run failed\n");
                continue;
            }
            (bare ? bareLongest : storageLongest) << stalls.longest;
            (bare ? bareP99 : storageP99) << stalls.p99;
            (bare ? bareTurn : storageTurn) << stalls.turn;
            (bare ? bareNotice : storageNotice) << stalls.noticeTurn;
            (bare ? bareCpu : storageCpu) << stalls.turnCpu;
            (bare ? bareNoticeCpu : storageNoticeCpu) << stalls.noticeCpu;
        }
    }
    const auto most = [](const QList<double> &figures) {
        return figures.isEmpty() ? 0.0 : *std::max_element(figures.cbegin(), figures.cend());
    };
    std::printf(
        "%s, medians (maxima) of %lld runs: longest gap between two 16 ms scroll steps: storage window %.0f "
        "(%.0f) ms, bare window %.0f (%.0f) ms; 99th percentile gap: storage window %.0f ms, bare window "
        "%.0f ms; longest main-thread turn: storage window %.1f (%.1f) ms, bare window %.1f (%.1f) ms; "
        "longest turn handing out a store notice: storage window %.1f (%.1f) ms, bare window %.1f (%.1f) ms; "
        "most CPU time of one turn: storage window %.1f (%.1f) ms, bare window %.1f (%.1f) ms, of one notice's: "
        "storage window %.1f (%.1f) ms, bare window %.1f (%.1f) ms\n",
        what, qlonglong(storageLongest.size()), median(storageLongest), most(storageLongest), median(bareLongest),
        most(bareLongest), median(storageP99), median(bareP99), median(storageTurn), most(storageTurn),
        median(bareTurn), most(bareTurn), median(storageNotice), most(storageNotice), median(bareNotice),
        most(bareNotice), median(storageCpu), most(storageCpu), median(bareCpu), most(bareCpu),
        median(storageNoticeCpu), most(storageNoticeCpu), median(bareNoticeCpu), most(bareNoticeCpu));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9"); // nothing listens there
    qputenv("QT_LOGGING_RULES", "app.tessary.main.debug=false");
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_first_sync"));
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return runChild(qstrcmp(argv[2], "bare") == 0, QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));

    // TSY_BENCH_ONLY=notes|giant|edits|text runs one part; TSY_BENCH_NOTES sets the
    // first sync's size (100,000); TSY_BENCH_ROUNDS the rounds of each part.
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
    const int rounds = qEnvironmentVariableIntValue("TSY_BENCH_ROUNDS");
    const QString program = QCoreApplication::applicationFilePath();
    if (only.isEmpty() || only == "notes") {
        const QString path = written("notes.json", bench::benchSyncAnswerJson(notes));
        compare(program, qPrintable(QStringLiteral("a first sync of %1 notes").arg(notes)), path,
                rounds > 0 ? rounds : 2);
        QFile::remove(path);
    }
    if (only.isEmpty() || only == "giant")
        compare(program, "a first sync of four notes with a 5 MB title and a 20 MB comment",
                written("giant.json", giantNotesAnswer()), rounds > 0 ? rounds : 3);
    if (only.isEmpty() || only == "edits") {
        const QString before = written("before.json", bench::benchSyncAnswerJson(10000));
        // Beyond what a list patches, and within it: each note names its 3
        // links and its attachment too.
        for (const int edited : {3000, 100})
            compare(program,
                    qPrintable(QStringLiteral("%1 notes edited on another device synced into 10,000 notes, the "
                                              "window's first rows among them")
                                   .arg(edited)),
                    written("edited.json", editedNotesAnswer(10000, edited)), rounds > 0 ? rounds : 3, before);
    }
    if (only.isEmpty() || only == "text") {
        // Notes of text alone: as many as a list follows by reading the rows named.
        compare(program,
                "400 notes of text alone edited on another device synced into 10,000 such notes, the window's first "
                "rows among them",
                written("edited.json", editedNotesAnswer(10000, 400, true)), rounds > 0 ? rounds : 3,
                written("plain.json", editedNotesAnswer(10000, 0, true)));
    }
    return 0;
}
