// Opening the bin over a store of 10,000 notes (the shared benchmark notes:
// titles of 12-51 characters, comments of 1-4 KB), 7,000 of them in the bin
// at its top level, two sides taking turns in alternating order, 5 rounds:
//   - a bare window: a QListView over 200 titles read beforehand (baseline);
//   - a bin window: the real bin screen in a window, as Window > Bin opens it.
// Each side is opened, painted, and followed until it has been idle for a
// moment (the bin's rows come from the background). Prints each side's
// median of the longest main-thread turn (goal: the bin's under 50 ms) and
// how long the bin took to show its first rows.

#include "BenchMedian.h"
#include "BenchProfile.h"
#include "BenchStorageWindow.h"
#include "BenchText.h"
#include "BenchTimedApplication.h"
#include "browser/BinScreen.h"
#include "browser/NoteRowsModel.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"

#include <QElapsedTimer>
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
using bench::median;
using bench::idle;
using bench::TimedApplication;

namespace
{

constexpr int storeNotes = 10000;
constexpr int binNotes = 7000;

StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}

void addNotes()
{
    QRandomGenerator rng(20261215);
    for (int i = 0; i < storeNotes; ++i) {
        Notes note = bench::randomNote(rng, i);
        if (i < binNotes)
            note.idPostStatus = PostStatus::inBin;
        viewContext().insert(note);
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

enum Side { bare, bin, sides };
const char *const sideNames[sides] = {"bare window", "bin window"};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    bench::useBenchProfile(data);
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_bin_open"));
    bench::signInForBenchmarks();
    benchmark::Initialize(&argc, argv);
    addNotes();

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
    benchmark::Shutdown();
    std::printf("Opening a bin of %d notes in a store of %d, the longest main-thread turn, medians of 5 rounds (ms):\n",
                binNotes, storeNotes);
    for (int side = 0; side < sides; ++side)
        std::printf("  %-12s %6.1f (most CPU in a turn %6.1f)\n", sideNames[side], median(longest[side]),
                    median(cpu[side]));
    std::printf("  the bin's first rows shown after %.1f ms (goal: the bin's longest turn under 50 ms)\n",
                median(rowsShownMs));
    return 0;
}
