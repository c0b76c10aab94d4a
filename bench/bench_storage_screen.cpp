// The storage screen over stores of notes as the service sends them (1-4 KB
// texts, two links each, an attachment on one in 20, private comments; the
// shared maker in BenchServiceNote), each figure beside a bare Qt baseline measured
// in the same run, the two sides alternating:
// - the first paint of a storage window over 10,000 notes (its rows read
//   from the store included), beside a plain QListView of the same rows'
//   titles, read before (goal: within 2x);
// - start-up to the first painted window with 50,000 notes, the search index
//   caught up (a new process each time), beside a process that shows a bare Qt window (goal: within 2x);
// - one note edited in a storage window over 50,000 notes with two note
//   windows open: the main thread's time from the store's notice to the
//   updated rows (goal: median < 2 ms), and how many image strips were made
//   again (goal: only the edited row's); beside it, all the main thread's
//   CPU time the edit causes until the windows are idle (a delayed layout,
//   the search run again), painting apart;
// - a note with a 5 MB title and a 20 MB comment arriving in the list (as
//   a sync writes it, on the background context): the longest main-thread
//   stall (goal: < 100 ms);
// - a new storage window opened in the running program over 50,000 notes
//   ("New Window"): the longest turn of the main thread from the ask until
//   the window is idle (the ask, its first paint, the rest of its first
//   batch and its layout), beside a window of a plain QListView of the
//   first rows' titles opened the same way (goal: under 16 ms).

#include "BenchMedian.h"
#include "BenchProfile.h"
#include "BenchServiceNote.h"
#include "BenchStorageWindow.h"
#include "BenchText.h"
#include "BenchTimedApplication.h"
#include "app/GlobalViewModels.h"
#include "app/NoteViewer.h"
#include "app/Router.h"
#include "app/TsyApp.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "app/main/Screens.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "platform/Analytics.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/StorageUser.h"
#include "store/StoreChangeSet.h"
#include "store/StoreChanges.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

using namespace tsy;
using bench::median;
using bench::threadCpuMs;
using bench::TimedApplication;

namespace
{

StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}

QString idOf(int index)
{
    return QStringLiteral("u1abcdefgh_%1").arg(index, 10, 10, QLatin1Char('0'));
}

// Notes from..to-1 as the service sends them (BenchServiceNote.h); the
// first five pinned.
void addNotes(int from, int to)
{
    StoreContext &view = viewContext();
    QRandomGenerator rng(20240601 + from);
    for (int i = from; i < to; ++i) {
        bench::ServiceNote shaped = bench::serviceNote(rng, i);
        shaped.note.storagePosition = i < 5 ? i + 1 : 0;
        bench::insertServiceNote(view, shaped);
        if (i % 1000 == 999)
            PersistenceController::shared().saveContextUi();
    }
    PersistenceController::shared().saveContextUi();
}

// The titles of the storage list's first rows, read once before the
// rounds: the plain list's side is the list, not a read of the store.
QStringList firstTitles()
{
    QStringList titles;
    const auto notes = viewContext().fetch<Notes>(Predicate::equals("idPostStatus", 1),
                                                  {descending("storagePosition"), descending("tsSaved")}, 200);
    for (const Notes &note : notes.value())
        titles << note.title;
    return titles;
}

// The same first rows' titles in a plain list.
struct PlainWindow {
    QMainWindow window;
    QStandardItemModel model;
    PlainWindow()
    {
        static const QStringList titles = firstTitles();
        for (const QString &title : titles)
            model.appendRow(new QStandardItem(title));
        auto *list = new QListView;
        list->setModel(&model);
        window.setCentralWidget(list);
        window.resize(500, 800);
    }
};

template <class Window> double firstPaintMs()
{
    QElapsedTimer clock;
    clock.start();
    Window w;
    w.window.show();
    const QImage frame = w.window.grab().toImage(); // paints the window now, rows included
    benchmark::DoNotOptimize(frame);
    return clock.nsecsElapsed() / 1e6;
}

// A user opens windows over an indexed store whose log was folded in at the
// last quit: nothing else may work while the two sides are timed.
void settleStore()
{
    bench::settleStore(viewContext());
}

void compareFirstPaint()
{
    settleStore();
    QList<double> storage, plain;
    firstPaintMs<PlainWindow>(); // the titles read
    for (int round = 0; round < 7; ++round) {
        storage << firstPaintMs<bench::StorageWindow>();
        plain << firstPaintMs<PlainWindow>();
    }
    std::printf("first paint over 10,000 notes: storage window median %.1f ms, plain QListView of the titles %.1f ms: "
                "%.1fx (goal <= 2x)\n",
                median(storage), median(plain), median(storage) / median(plain));
}

// A new process that starts the program's windows over the store and
// prints "painted" once the first storage window has drawn its rows.
int startupChild(bool bare)
{
    if (bare) {
        QMainWindow window;
        window.resize(500, 800);
        window.show();
        window.grab();
        std::printf("painted\n");
        std::fflush(stdout);
        return 0;
    }
    TsyApp::Options options;
    registerScreens(options);
    TsyApp app(std::move(options));
    app.start();
    MainGroupWindow *window = app.windows().mainWindows().value(0);
    if (!window)
        return 1;
    window->grab();
    auto *screen = window->findChild<StorageWithSearchScreen *>();
    std::printf(screen && screen->storageModel()->rowCount() > 0 ? "painted\n" : "no rows\n");
    std::fflush(stdout);
    return 0;
}

double startupMs(const QString &program, bool bare)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(program, {QStringLiteral("--startup-child"), bare ? QStringLiteral("bare") : QStringLiteral("app")});
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
        child.waitForReadyRead(10);
        if (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line == "painted") {
                const double ms = clock.nsecsElapsed() / 1e6;
                child.waitForFinished(30000);
                return ms;
            }
            if (line == "no rows")
                break;
        }
    }
    child.waitForFinished(30000);
    return -1;
}

void compareStartup(const QString &program)
{
    settleStore();
    QList<double> app, bare;
    for (int round = 0; round < 5; ++round) {
        app << startupMs(program, false);
        bare << startupMs(program, true);
    }
    std::printf("start-up to the first painted window with 50,000 notes: median %.1f ms, bare Qt window %.1f ms: "
                "%.1fx (goal <= 2x)\n",
                median(app), median(bare), median(app) / median(bare));
}

// One edit of a listed note with two note windows open, as the storage
// window and the note windows take the store's notice.
void oneEditWithNoteWindows()
{
    bench::RunningProgram program;
    TsyApp &app = program.app;
    MainGroupWindow *storage = program.storage;
    // Two note windows: of a note with children, and of one of them.
    const QString parent = idOf(20);
    for (int i = 0; i < 3; ++i) {
        Notes child = *viewContext().fetchFirst<Notes>(Predicate::equals("postId", idOf(40 + i))).value();
        child.idParent = parent;
        child.isOnWorkroomFirstLevel = 0;
        viewContext().update(child);
    }
    PersistenceController::shared().saveContextUi();
    QCoreApplication::processEvents();
    app.windows().openMainWindow(NoteViewer{parent});
    app.windows().openMainWindow(NoteViewer{idOf(40)});
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    for (AppWindow *window : app.windows().allWindows())
        window->grab();

    // The strips made so far by each list now open (a note window may
    // build its lists anew; a new list's strips all count as made).
    auto stripCounts = [&app] {
        QHash<NoteListView *, int> counts;
        for (AppWindow *window : app.windows().allWindows())
            for (NoteListView *list : window->findChildren<NoteListView *>())
                counts.insert(list, list->imageStripsMade());
        return counts;
    };
    // The main thread's time from the notice to the rows: every handler of
    // the store's notice (the lists and row models of the three windows)
    // has run when the last one connected runs.
    QList<double> times, paints, works, laterPaints;
    auto *timed = static_cast<TimedApplication *>(QCoreApplication::instance());
    int rebuiltStrips = 0;
    int anyRowNotices = 0;
    auto counter = QObject::connect(&PersistenceController::shared().changes(), &StoreChanges::changed,
                                    [&anyRowNotices](const StoreChangeSet &changes) {
                                        anyRowNotices += changes.of(QStringLiteral("Notes")).anyRow ? 1 : 0;
                                    });
    const QString edited = idOf(40); // on the first screen of the storage list, with a picture
    for (int n = 0; n < 30; ++n) {
        Notes note = *viewContext().fetchFirst<Notes>(Predicate::equals("postId", edited)).value();
        note.title = QStringLiteral("Edited %1").arg(n);
        viewContext().update(note);
        const QHash<NoteListView *, int> before = stripCounts();
        double ms = -1;
        QElapsedTimer clock;
        QObject::connect(
            &PersistenceController::shared().changes(), &StoreChanges::changed, storage,
            [&] { ms = clock.nsecsElapsed() / 1e6; }, Qt::SingleShotConnection);
        PersistenceController::shared().saveContextUi(); // the notice comes in a later turn
        clock.start();
        QElapsedTimer limit;
        limit.start();
        timed->workMs = timed->paintMs = 0;
        while (ms < 0 && limit.elapsed() < 5000)
            QCoreApplication::processEvents();
        // What the notice left for later turns: delayed layouts, the search
        // run again in the background and its result shown.
        while (limit.elapsed() < 250)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        works << timed->workMs;
        laterPaints << timed->paintMs;
        QElapsedTimer paint;
        paint.start();
        for (AppWindow *window : app.windows().allWindows())
            window->grab();
        paints << paint.nsecsElapsed() / 1e6;
        times << ms;
        QCoreApplication::processEvents();
        const QHash<NoteListView *, int> after = stripCounts();
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            rebuiltStrips += it.value() - before.value(it.key(), 0);
    }
    QObject::disconnect(counter);
    std::printf("(notices that named no rows of Notes, only \"any row\", during the edits: %d)\n", anyRowNotices);
    std::printf("one note edited (it has a picture), storage window over 50,000 notes and two note windows open: "
                "median %.2f ms from the notice to the updated rows (goal < 2 ms), then %.1f ms to paint the three "
                "windows; image strips made again: %d in 30 edits (goal: 0, its pictures did not change)\n",
                median(times), median(paints), rebuiltStrips);
    std::printf("the same edit, all main-thread work it causes until the windows are idle (later turns included, "
                "painting apart): median %.2f ms of CPU (goal < 2 ms), painting %.2f ms\n",
                median(works), median(laterPaints));
}

// The main thread's longest stall while a note with a 5 MB title and a
// 20 MB comment comes into an open storage list and is drawn.
void giantNote()
{
    bench::StorageWindow w;
    w.window.show();
    w.window.grab();
    Notes giant;
    giant.postId = idOf(900000);
    giant.title = QStringLiteral("Giant title ").repeated(5 * 1024 * 1024 / 12);
    giant.comment = QStringLiteral("giant comment words ").repeated(20 * 1024 * 1024 / 20);
    giant.idPostStatus = 1;
    giant.isOnWorkroomFirstLevel = 1;
    giant.tsCreated = giant.tsSaved = 1900000000000;
    double longest = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, tick.nsecsElapsed() / 1e6);
        tick.start();
    });
    probe.start(1);
    // Written as the sync engine writes: on the store's background context.
    PersistenceController::shared().perform([giant](StoreContext &background) {
        Notes row = giant;
        background.insert(row);
        PersistenceController::shared().saveContextBackground();
    });
    QElapsedTimer limit;
    limit.start();
    while (w.screen->storageModel()->rowOf(giant.postId) < 0 && limit.elapsed() < 60000)
        QCoreApplication::processEvents();
    w.screen->storageList()->scrollToKey(giant.postId);
    for (int i = 0; i < 5; ++i) {
        w.window.repaint();
        QCoreApplication::processEvents();
    }
    std::printf("a note with a 5 MB title and a 20 MB comment written in the background, listed and drawn: longest "
                "main-thread stall %.0f ms (goal < 100 ms)\n",
                longest);
    viewContext().remove(giant);
    PersistenceController::shared().saveContextUi();
}

// The main thread's turns while a window is opened in the running program:
// the ask (`open`, a turn of its own: the window made and shown, which
// answers how to close it), then the longest turn until the window has
// been idle a second (its layout, its first paint, what they set off);
// with their CPU time, and what the longest was.
struct OpeningTurns {
    double askMs = 0, askCpuMs = 0;
    double afterMs = 0, afterCpuMs = 0;
    QString after;
};
OpeningTurns turnsOpening(const std::function<std::function<void()>()> &open)
{
    auto *timed = static_cast<TimedApplication *>(QCoreApplication::instance());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    OpeningTurns turns;
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadCpuMs();
    const std::function<void()> close = open();
    turns.askMs = clock.nsecsElapsed() / 1e6;
    turns.askCpuMs = threadCpuMs() - cpu;
    timed->resetTurns();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const TimedApplication::Turn longest = timed->longest.value(0);
    turns.afterMs = longest.ms;
    turns.afterCpuMs = longest.cpuMs;
    turns.after = longest.what;
    close();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return turns;
}

void newStorageWindow()
{
    settleStore();
    bench::RunningProgram program;
    PlainWindow(); // (its titles read once: the plain side is the list, not a read of the store)
    QList<double> ask[2], askCpu[2], after[2], afterCpu[2]; // [bare]
    const bool named = qEnvironmentVariableIsSet("TSY_BENCH_TURNS");
    for (int round = 0; round < 9; ++round) {
        for (const bool bare : {round % 2 == 1, round % 2 == 0}) {
            const OpeningTurns turns = turnsOpening([&program, bare]() -> std::function<void()> {
                if (bare) {
                    auto window = std::make_shared<PlainWindow>();
                    window->window.show();
                    return [window]() mutable { window.reset(); };
                }
                QPointer<MainGroupWindow> window = program.app.windows().newStorageWindow();
                return [window] {
                    if (window)
                        window->close(); // (deleted later)
                };
            });
            ask[bare] << turns.askMs;
            askCpu[bare] << turns.askCpuMs;
            after[bare] << turns.afterMs;
            afterCpu[bare] << turns.afterCpuMs;
            if (named)
                std::fprintf(stderr, "  %s: the ask %.1f ms (%.1f ms of CPU), then %.1f ms (%.1f ms of CPU): %s\n",
                             bare ? "plain" : "storage", turns.askMs, turns.askCpuMs, turns.afterMs, turns.afterCpuMs,
                             qPrintable(turns.after));
        }
    }
    const auto most = [](const QList<double> &figures) { return *std::max_element(figures.cbegin(), figures.cend()); };
    std::printf("a new storage window over 50,000 notes: the ask (made and shown) median %.1f ms (max %.1f), %.1f ms "
                "of CPU (max %.1f); then the longest turn until idle (its layout, first paint, the rest of its first "
                "batch) %.1f ms (max %.1f), %.1f ms of CPU (max %.1f) (goal < 16 ms). A plain QListView's window: "
                "%.1f ms (max %.1f), %.1f ms of CPU; then %.1f ms (max %.1f), %.1f ms of CPU\n",
                median(ask[0]), most(ask[0]), median(askCpu[0]), most(askCpu[0]), median(after[0]), most(after[0]),
                median(afterCpu[0]), most(afterCpu[0]), median(ask[1]), most(ask[1]), median(askCpu[1]),
                median(after[1]), most(after[1]), median(afterCpu[1]));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--startup-child") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("bench_storage_screen"));
        return startupChild(qstrcmp(argv[2], "bare") == 0);
    }
    QTemporaryDir data;
    bench::useBenchProfile(data);
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_storage_screen"));
    bench::signInForBenchmarks();
    benchmark::Initialize(&argc, argv);
    // TSY_BENCH_ONLY=edit|startup|paint|giant|window runs one part (say, under
    // a profiler); TSY_BENCH_TURNS=1 names the longest turns of "window".
    const QByteArray only = qgetenv("TSY_BENCH_ONLY");
    const auto runs = [&only](const char *part) { return only.isEmpty() || only == part; };
    addNotes(0, 10000);
    if (runs("paint"))
        compareFirstPaint();
    addNotes(10000, 50000);
    if (runs("startup"))
        compareStartup(QCoreApplication::applicationFilePath());
    if (runs("edit"))
        oneEditWithNoteWindows();
    if (runs("giant"))
        giantNote();
    if (runs("window"))
        newStorageWindow();
    benchmark::Shutdown();
    return 0;
}
