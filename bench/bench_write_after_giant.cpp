// A user's write right after the sync has written a giant note, in a store of
// 2,000 notes as the service sends them (with their links, attachments and
// private comments; BenchServiceNote.h): the sync writes a note on the store's
// background context, as it applies an answer, and 100 ms later, while the
// search indexer takes the new note in, the user moves a 1 KB note to the
// bin; and the same 1 s after the note was written, when the sync's own write
// of it is over. Six sides take turns in each round, in an order that
// rotates: the note the sync wrote is
//   - a 1 KB note (baseline);
//   - a giant note, a comment of 20 MB of random words;
//   - a note with a title of 5 MB;
// each with the move 100 ms and 1 s after it.
// Each side is timed on the main thread from the call until the store has
// written the move: the call itself and every turn of the event loop
// meanwhile (the write's completion included). Prints each side's median of
// its longest main-thread hold (goal: under 50 ms) and the whole time until
// the move was written.

#include "BenchServiceNote.h"
#include "BenchText.h"
#include "BenchTurnTimedApplication.h"
#include "store/DeleteNoteManager.h"
#include "store/PersistenceController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace tsy;

namespace
{

constexpr int storeNotes = 2000;
constexpr int giantCommentChars = 20'000'000;
constexpr int giantTitleChars = 5'000'000;
constexpr int rounds = 6;

using bench::TurnTimedApplication;

TurnTimedApplication *application()
{
    return TurnTimedApplication::instance();
}

int nextIndex = 0;
QRandomGenerator rng(11);

QString postIdOf(int index)
{
    return QStringLiteral("u1abcdefgh_%1").arg(index, 10, 10, QLatin1Char('0'));
}

void putActiveNotes(int count)
{
    PersistenceController &store = PersistenceController::shared();
    for (int i = 0; i < count; ++i) {
        bench::insertServiceNote(store.viewContext(), rng, nextIndex++);
        if (i % 500 == 499)
            store.saveContextUi();
    }
    store.saveContextUi();
}

// Writes a note on the background context, as the sync writes the notes of
// an answer; its save sets the search indexer going.
void syncWrites(const bench::ServiceNote &note)
{
    PersistenceController &store = PersistenceController::shared();
    store.perform([&store, note](StoreContext &context) {
        bench::insertServiceNote(context, note);
        store.saveContextBackground();
    });
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

using bench::Hold;

enum Arrival { smallNote, giantNote, giantTitle };
struct Side {
    Arrival arrival;
    int delayMs;
};
constexpr int sides = 6;
const Side sideList[sides] = {{smallNote, 100}, {giantNote, 100}, {giantTitle, 100},
                              {smallNote, 1000}, {giantNote, 1000}, {giantTitle, 1000}};
const char *const sideNames[sides] = {"100 ms after a 1 KB note", "100 ms after a 20 MB comment",
                                      "100 ms after a 5 MB title", "1 s after a 1 KB note",
                                      "1 s after a 20 MB comment", "1 s after a 5 MB title"};
std::vector<Hold> holds[sides];

Hold runSide(const Side &side)
{
    PersistenceController &store = PersistenceController::shared();
    putActiveNotes(1);
    const QString moved = postIdOf(nextIndex - 1);
    bench::ServiceNote arrived = bench::serviceNote(rng, nextIndex++);
    if (side.arrival == giantNote) {
        // Words of many letters, as written: the index takes every trigram in.
        static const QString giantComment = bench::randomText(rng, giantCommentChars);
        arrived.note.comment = giantComment;
    } else if (side.arrival == giantTitle) {
        static const QString title = bench::randomText(rng, giantTitleChars);
        arrived.note.title = title;
    }
    syncWrites(arrived);
    runEventLoopFor(side.delayMs);

    application()->longestMs = 0;
    std::atomic<bool> written = false;
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer call;
    call.start();
    deleteNoteFromUi(store, moved, [&written](const WriteOutcome &) { written = true; });
    const double callMs = call.nsecsElapsed() / 1e6;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (written.load())
            loop.quit();
    });
    poll.start(1);
    if (!written.load())
        loop.exec();
    const Hold hold{std::max(callMs, application()->longestMs), whole.nsecsElapsed() / 1e6};
    // The index catches up before the next side.
    bench::settleStore(store.viewContext());
    return hold;
}

void BM_WriteAfterGiantNote(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        std::vector<int> order(sides);
        std::iota(order.begin(), order.end(), 0);
        std::rotate(order.begin(), order.begin() + round++ % sides, order.end());
        double total = 0;
        for (const int side : order) {
            const Hold hold = runSide(sideList[side]);
            holds[side].push_back(hold);
            total += hold.longestMs;
        }
        state.SetIterationTime(total / 1e3);
    }
}
BENCHMARK(BM_WriteAfterGiantNote)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tsy-bench-XXXXXX"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("QT_LOGGING_RULES", "app.tessary.main.debug=false");
    TurnTimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    putActiveNotes(storeNotes);
    bench::settleStore(PersistenceController::shared().viewContext());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nA note moved to the bin after the sync wrote a note, in a store of %d notes:\n"
                "the main thread's longest hold (goal < 50 ms)\n",
                storeNotes);
    bench::printHolds(sideNames, holds, sides);
    return 0;
}
