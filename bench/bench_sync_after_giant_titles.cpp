// A later sync after another device sent notes with giant titles: a sync
// answer of 5,000 of the shared benchmark notes (2 links and 1 attachment
// each) stored into a store of 2,000 notes that also holds three notes with
// titles of 1, 5 and 10 million characters, beside the same answer stored
// into the same store without them. The two sides take turns, in an order
// that alternates. Before each side the giant notes are put in (or not) and
// the search index catches up; the answer is then applied as the sync
// applies it (slices of 500 notes on the background context), timed from its
// bytes to its last write; afterwards its notes and the giant notes go
// again. Prints each side's median, their ratio (goal: within 1.5x) and what
// the titles' index takes on each side.

#include "BenchMedian.h"
#include "BenchSyncAnswer.h"
#include "BenchText.h"
#include "api/SyncWireAnswer.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "sync/ApplySyncedNotes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iterator>
#include <thread>
#include <vector>

using namespace tsy;
using bench::median;

namespace
{

constexpr int storeNotes = 2000;
constexpr int answerNotes = 5000;
constexpr int giantTitleChars[] = {1'000'000, 5'000'000, 10'000'000};
constexpr int rounds = 4;
// The store's own notes and the giant ones take postIds apart from the
// answer's (benchSyncNotes(): the first `answerNotes` indexes).
constexpr int storeNoteIndex = 1'000'000;
constexpr int giantNoteIndex = 2'000'000;

enum Side { withGiantTitles, withoutThem, sides };
const char *const sideNames[sides] = {"with notes of 1, 5 and 10 MB titles", "without them"};
std::vector<double> seconds[sides];
qint64 titleIndexBytes[sides] = {};

// Runs `block` on the store's background context and waits for it.
template <class Block> auto onStore(Block block)
{
    return PersistenceController::shared().performAndWait(block);
}

void putNotes(int count, int firstIndex, const int *titleChars = nullptr)
{
    onStore([=](StoreContext &context) {
        QRandomGenerator rng(5);
        for (int i = 0; i < count; ++i) {
            Notes note = bench::randomNote(rng, firstIndex + i);
            if (titleChars)
                note.title = bench::randomText(rng, titleChars[i]);
            context.insert(note);
            if (i % 500 == 499)
                PersistenceController::shared().saveContextBackground();
        }
        PersistenceController::shared().saveContextBackground();
    });
}

// Waits until the search index has caught up, then folds the log in.
void settle()
{
    while (onStore([](StoreContext &context) { return pendingSearchIndexCount(context).value(); }) > 0)
        QThread::msleep(20);
    onStore([](StoreContext &context) { bench::storeFileBytes(context); });
}

// The store's own notes are its first rows.
qint64 storeRows = 0;

// Takes out every note but the store's own (and the links and attachments
// the answer brought), then lets the index catch up.
void keepStoreNotesOnly()
{
    onStore([](StoreContext &context) {
        for (const char *table : {"Links", "Files"})
            context.write(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)), {}, QLatin1String(table));
        context.write(QStringLiteral("DELETE FROM Notes WHERE rowid > ?"), {storeRows}, QStringLiteral("Notes"));
        PersistenceController::shared().saveContextBackground();
    });
    settle();
}

qint64 indexBytes(const char *index)
{
    return onStore([index](StoreContext &context) {
        qint64 bytes = 0;
        context.select(QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE name = ?"), {QString::fromLatin1(index)},
                       [&bytes](const QSqlQuery &q) { bytes = q.value(0).toLongLong(); });
        return bytes;
    });
}

double timedSync(Side side)
{
    static const QByteArray answerBytes = bench::benchSyncAnswerJson(answerNotes);
    if (side == withGiantTitles)
        putNotes(int(std::size(giantTitleChars)), giantNoteIndex, giantTitleChars);
    settle();
    titleIndexBytes[side] = indexBytes("Notes_titleOrder");

    QElapsedTimer timer;
    timer.start();
    JsonResult<SyncAnswer> answer = SyncAnswer::read(answerBytes);
    const Result<QStringList> applied =
        answer.value ? insertSyncedNotes(*answer.value, MarkerSnapshot{}) : Result<QStringList>(TsyError::undefined);
    const double elapsed = timer.nsecsElapsed() / 1e9;
    if (!applied)
        std::fprintf(stderr, "the apply failed\n");
    keepStoreNotesOnly();
    return elapsed;
}

void BM_SyncAfterGiantTitles(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        const bool giantFirst = round++ % 2 == 0;
        double total = 0;
        for (const Side side :
             {giantFirst ? withGiantTitles : withoutThem, giantFirst ? withoutThem : withGiantTitles}) {
            const double s = timedSync(side);
            seconds[side].push_back(s);
            total += s;
        }
        state.SetIterationTime(total);
    }
}
BENCHMARK(BM_SyncAfterGiantTitles)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tsy-bench-XXXXXX"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("QT_LOGGING_RULES", "app.tessary.main.debug=false");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PersistenceController::shared(); // opened on the main thread, as the app does

    // The sync's work runs off the main thread, as the sync queue runs it;
    // the main thread runs the event loop that takes the change notices.
    std::thread runner([&app] {
        putNotes(storeNotes, storeNoteIndex);
        storeRows = onStore([](StoreContext &context) {
            qint64 rows = 0;
            context.select(QStringLiteral("SELECT max(rowid) FROM Notes"), {},
                           [&rows](const QSqlQuery &q) { rows = q.value(0).toLongLong(); });
            return rows;
        });
        settle();
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    benchmark::Shutdown();

    const double with = median(seconds[withGiantTitles]);
    const double without = median(seconds[withoutThem]);
    std::printf("\nA sync of %d notes into a store of %d notes, medians of %d:\n", answerNotes, storeNotes, rounds);
    for (int side = 0; side < sides; ++side)
        std::printf("  %s: %.2f s (the titles' index %.0f KB)\n", sideNames[side], median(seconds[side]),
                    titleIndexBytes[side] / 1024.0);
    std::printf("  ratio %.2f (goal: within 1.5x)\n", without > 0 ? with / without : 0);
    return 0;
}
