// Opening the bin over a store of 10,000 notes as the service sends them
// (comments of 1-4 KB, two links each, an attachment on one in 20, private
// comments; BenchServiceNote.h), 7,000 of them in the bin
// at its top level, two sides taking turns in alternating order, 5 rounds:
//   - a bare window: a QListView over 200 titles read beforehand (baseline);
//   - a bin window: the real bin screen in a window, as Window > Bin opens it.
// Each side is opened, painted, and followed until it has been idle for a
// moment (the bin's rows come from the background). Prints each side's
// median of the longest main-thread turn (goal: the bin's under 50 ms) and
// how long the bin took to show its first rows.
// Then the bin emptied in its window, three sides taking turns, 3 rounds: a
// bin of 50 notes (baseline), one of 7,000, and one of 7,000 while a sync
// answer is being stored (held from before the call until 2 s after the
// write committed). Each is timed from the emptying's call until its rows
// are gone and the window has been idle for a moment: the longest
// main-thread turn (goal: under 50 ms), and how long after the write
// committed the list still showed rows (goal: none).

#include "BenchMedian.h"
#include "BenchProfile.h"
#include "BenchStorageWindow.h"
#include "BenchServiceNote.h"
#include "BenchText.h"
#include "BenchTimedApplication.h"
#include "browser/BinScreen.h"
#include "browser/NoteRowsModel.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/StoreChanges.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

using namespace tsy;
using bench::idle;
using bench::median;
using bench::TimedApplication;

namespace
{

constexpr int storeNotes = 10000;
constexpr int binNotes = 7000;

StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}

// Adds `count` notes from `first` on, the first `inBin` of them in the bin
// at its top level; the store's index caught up.
void addNotes(quint32 seed, int first, int count, int inBin)
{
    QRandomGenerator rng(seed);
    for (int i = 0; i < count; ++i) {
        bench::ServiceNote shaped = bench::serviceNote(rng, first + i);
        if (i < inBin)
            shaped.note.idPostStatus = PostStatus::inBin;
        bench::insertServiceNote(viewContext(), shaped);
        if (i % 1000 == 999)
            PersistenceController::shared().saveContextUi();
    }
    PersistenceController::shared().saveContextUi();
    bench::settleStore(viewContext());
}

struct BareWindow {
    QMainWindow window;
    QStandardItemModel model;
    BareWindow()
    {
        static const QStringList titles = [] {
            QStringList read;
            const auto notes = viewContext().fetch<Notes>(Predicate::equals("idPostStatus", PostStatus::inBin),
                                                          {descending("tsSaved")}, 200);
            for (const Notes &note : notes.value())
                read << note.title;
            return read;
        }();
        for (const QString &title : titles)
            model.appendRow(new QStandardItem(title));
        auto *list = new QListView;
        list->setModel(&model);
        window.setCentralWidget(list);
        window.resize(500, 800);
    }
};

// A window like the bin window, holding the real bin screen.
struct BinScreenWindow : bench::ScreenWindow {
    BinScreen *screen = nullptr;
    BinScreenWindow()
    {
        screen = new BinScreen(env);
        window.setCentralWidget(screen);
    }
};

// Empties the bin and waits until the store has written it.
void emptyBinNow()
{
    QEventLoop loop;
    emptyBinFromUi(PersistenceController::shared(), [&loop](const WriteOutcome &) { loop.quit(); });
    loop.exec();
}

int nextIndex = storeNotes;

// A bin of `count` notes at its top level, the store's index caught up.
void fillBin(int count)
{
    emptyBinNow();
    addNotes(quint32(nextIndex), nextIndex, count, count);
    nextIndex += count;
}

struct Emptied {
    double longestMs = 0;   // the longest main-thread turn
    double committedMs = 0; // the write committed, after the call
    double rowsGoneMs = 0;  // the list without a row, after the call
};

// Opens the bin over `count` notes and empties it, while a sync answer is
// stored when `duringSync`.
Emptied emptyOpenBin(TimedApplication &app, int count, bool duringSync);

enum Side { bare, bin, sides };
const char *const sideNames[sides] = {"bare window", "bin window"};

Emptied emptyOpenBin(TimedApplication &app, int count, bool duringSync)
{
    fillBin(count);
    BinScreenWindow window;
    window.window.show();
    window.window.grab();
    QElapsedTimer opening;
    opening.start();
    while (window.screen->model()->noteCount() == 0 && opening.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    idle(500);

    std::unique_ptr<ApplyingChanges> applying;
    if (duringSync) {
        applying = std::make_unique<ApplyingChanges>(PersistenceController::shared().changes());
        idle(100);
    }
    Emptied result;
    app.resetTurns();
    QElapsedTimer clock;
    clock.start();
    bool committed = false;
    const double cpuBefore = bench::threadCpuMs();
    emptyBinFromUi(PersistenceController::shared(), [&](const WriteOutcome &) {
        committed = true;
        result.committedMs = clock.nsecsElapsed() / 1e6;
    });
    app.noteTurn({clock.nsecsElapsed() / 1e6, bench::threadCpuMs() - cpuBefore, QStringLiteral("the call")});
    while ((!committed || window.screen->model()->noteCount() > 0) && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (applying && committed && clock.elapsed() > result.committedMs + 2000)
            applying.reset(); // the answer stored
    }
    result.rowsGoneMs = clock.nsecsElapsed() / 1e6;
    applying.reset();
    idle(500);
    result.longestMs = app.longestMs();
    app.printLongTurns(count < binNotes ? "small bin emptied"
                       : duringSync     ? "large bin emptied during a sync"
                                        : "large bin emptied");
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    bench::useBenchProfile(data);
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_bin_open"));
    bench::signInForBenchmarks();
    benchmark::Initialize(&argc, argv);
    addNotes(20261215, 0, storeNotes, binNotes);

    std::vector<double> longest[sides], cpu[sides], rowsShownMs;
    for (int round = 0; round < 5; ++round) {
        for (int s = 0; s < sides; ++s) {
            const Side side = Side((s + round) % sides); // each side first in turn
            app.resetTurns();
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = bench::threadCpuMs();
            // The window made, shown and painted: a turn of its own.
            std::function<void()> close;
            BinScreenWindow *binWindow = nullptr;
            if (side == bare) {
                auto *w = new BareWindow;
                w->window.show();
                w->window.grab();
                close = [w] { delete w; };
            } else {
                binWindow = new BinScreenWindow;
                binWindow->window.show();
                binWindow->window.grab();
                close = [binWindow] { delete binWindow; };
            }
            app.noteTurn({clock.nsecsElapsed() / 1e6, bench::threadCpuMs() - cpuBefore, QStringLiteral("open")});
            if (binWindow) {
                while (binWindow->screen->model()->noteCount() == 0 && clock.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                rowsShownMs.push_back(clock.nsecsElapsed() / 1e6);
            }
            idle();
            longest[side].push_back(app.longestMs());
            cpu[side].push_back(app.mostCpuMs);
            close();
            idle();
        }
    }

    constexpr int emptiedSizes[3] = {50, binNotes, binNotes};
    const char *const emptiedNames[3] = {"(baseline)", "", "during a sync answer"};
    std::vector<Emptied> emptied[3];
    for (int round = 0; round < 3; ++round)
        for (int s = 0; s < 3; ++s) {
            const int side = (s + round) % 3;
            emptied[side].push_back(emptyOpenBin(app, emptiedSizes[side], side == 2));
        }
    benchmark::Shutdown();
    std::printf("Opening a bin of %d notes in a store of %d, the longest main-thread turn, medians of 5 rounds (ms):\n",
                binNotes, storeNotes);
    for (int side = 0; side < sides; ++side)
        std::printf("  %-12s %6.1f (most CPU in a turn %6.1f)\n", sideNames[side], median(longest[side]),
                    median(cpu[side]));
    std::printf("  the bin's first rows shown after %.1f ms (goal: the bin's longest turn under 50 ms)\n",
                median(rowsShownMs));
    std::printf("Emptying the bin in its window, medians of 3 rounds (ms; goals: turns under 50, no row left "
                "after the commit):\n");
    for (int side = 0; side < 3; ++side) {
        std::vector<double> longestTurn, committed, gone, after;
        for (const Emptied &e : emptied[side]) {
            longestTurn.push_back(e.longestMs);
            committed.push_back(e.committedMs);
            gone.push_back(e.rowsGoneMs);
            after.push_back(e.rowsGoneMs - e.committedMs);
        }
        std::printf("  %5d notes %-20s: longest turn %6.1f, committed after %7.1f, rows gone after %7.1f "
                    "(%7.1f after the commit)\n",
                    emptiedSizes[side], emptiedNames[side], median(longestTurn), median(committed), median(gone),
                    median(after));
    }
    return 0;
}
