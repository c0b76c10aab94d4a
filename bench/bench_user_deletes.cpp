// Deletions for good of the user's own in a store of 10,000 notes (the
// shared benchmark notes: titles of 12-51 characters, comments of 1-4 KB),
// three sides taking turns in each round, in alternating order:
//   - one note in the bin deleted for good (baseline: the same path for a
//     single note);
//   - the bin emptied, 5,000 notes in it;
//   - a note in the bin with 2,000 children deleted for good.
// Each side is timed on the main thread from the call until the store has
// written it: the call itself and every turn of the event loop meanwhile
// (the write's completion included). Prints each side's median of its
// longest main-thread hold (goal: under 50 ms) beside the baseline's, and
// the whole time until the write was over.

#include "BenchText.h"
#include "BenchTurnTimedApplication.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tsy;

namespace
{

constexpr int storeNotes = 10000;
constexpr int binNotes = 5000;
constexpr int children = 2000;

using bench::TurnTimedApplication;

TurnTimedApplication *application()
{
    return TurnTimedApplication::instance();
}

int nextIndex = 0;

// Puts `count` new notes into the store through the view context, in the
// bin, under `parent` when given.
void putBinNotes(int count, const QString &parent = {})
{
    PersistenceController &store = PersistenceController::shared();
    QRandomGenerator rng{quint32(nextIndex)};
    for (int i = 0; i < count; ++i) {
        Notes n = bench::randomNote(rng, nextIndex++);
        n.idPostStatus = PostStatus::inBin;
        n.isOnWorkroomFirstLevel = 0;
        n.idParent = parent;
        store.viewContext().insert(n);
        if (i % 500 == 499)
            store.saveContextUi();
    }
    store.saveContextUi();
}

// The store's active notes, as a user's storage holds them.
void putActiveNotes(int count)
{
    PersistenceController &store = PersistenceController::shared();
    QRandomGenerator rng(7);
    for (int i = 0; i < count; ++i) {
        Notes n = bench::randomNote(rng, nextIndex++);
        store.viewContext().insert(n);
        if (i % 500 == 499)
            store.saveContextUi();
    }
    store.saveContextUi();
}

using bench::Hold;

// Runs `deletion` on the main thread and the event loop until the store's
// background context has done what it was given.
Hold timedDeletion(const std::function<void()> &deletion)
{
    PersistenceController &store = PersistenceController::shared();
    application()->longestMs = 0;
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer call;
    call.start();
    deletion();
    const double callMs = call.nsecsElapsed() / 1e6;
    application()->longestWhat = QStringLiteral("the call");
    QEventLoop loop;
    store.perform([&loop](StoreContext &) { QMetaObject::invokeMethod(&loop, &QEventLoop::quit); });
    loop.exec();
    if (qEnvironmentVariableIsSet("TSY_BENCH_VERBOSE"))
        std::printf("call %.1f ms, longest turn %.1f ms: %s\n", callMs, application()->longestMs,
                    qPrintable(application()->longestWhat));
    return {std::max(callMs, application()->longestMs), whole.nsecsElapsed() / 1e6};
}

enum Side { single, emptyBin, subtree, sides };
const char *const sideNames[sides] = {"one bin note (baseline)", "the bin emptied, 5,000 notes",
                                      "a bin note with 2,000 children"};
std::vector<Hold> holds[sides];

Hold runSide(Side side)
{
    PersistenceController &store = PersistenceController::shared();
    switch (side) {
    case single: {
        putBinNotes(1);
        const QString postId = QStringLiteral("u1abcdefgh_%1").arg(nextIndex - 1, 10, 10, QLatin1Char('0'));
        return timedDeletion([&] { deleteNoteFromUi(store, postId); });
    }
    case emptyBin:
        putBinNotes(binNotes);
        return timedDeletion([&] { emptyBinFromUi(store); });
    case subtree: {
        putBinNotes(1);
        const QString parent = QStringLiteral("u1abcdefgh_%1").arg(nextIndex - 1, 10, 10, QLatin1Char('0'));
        putBinNotes(children, parent);
        return timedDeletion([&] { deleteNoteFromUi(store, parent); });
    }
    case sides:
        break;
    }
    return {};
}

void BM_UserDeletes(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        std::vector<Side> order{single, emptyBin, subtree};
        if (round++ % 2)
            std::reverse(order.begin(), order.end());
        double total = 0;
        for (const Side side : order) {
            const Hold hold = runSide(side);
            holds[side].push_back(hold);
            total += hold.longestMs;
        }
        state.SetIterationTime(total / 1e3);
    }
}
BENCHMARK(BM_UserDeletes)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tsy-bench-XXXXXX"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("QT_LOGGING_RULES", "app.tessary.main.debug=false");
    TurnTimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    putActiveNotes(storeNotes - binNotes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nDeletions for good in a store of %d notes: the main thread's longest hold (goal < 50 ms)\n",
                storeNotes);
    bench::printHolds(sideNames, holds, sides);
    return 0;
}
