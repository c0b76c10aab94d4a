// The storage screen's search and storage list on a large store: 50,000
// notes with comments of 1-4 KB and two links each. Prints, for a 3-letter
// text, the median of the list search next to a raw SQL query over the same
// folded text (the two taking turns), and their ratio (goal: under 20 ms, at
// most 2x the raw query).

#include "BenchText.h"
#include "store/Entities.h"
#include "store/NoteReads.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/StoreSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tsy;
using tsy::bench::randomText;

namespace
{
StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}
void saveContextUi()
{
    PersistenceController::shared().saveContextUi();
}
} // namespace

namespace
{

constexpr int noteCount = 50000;

qint64 textBytes = 0; // UTF-8 bytes of the notes' and links' texts

void buildStore()
{
    StoreContext &view = viewContext();
    QRandomGenerator rng(20240601);
    for (int i = 0; i < noteCount; ++i) {
        Notes note = tsy::bench::randomNote(rng, i);
        view.insert(note);
        textBytes += note.title.toUtf8().size() + note.comment.toUtf8().size();
        for (int k = 0; k < 2; ++k) {
            Links link{0,
                       note.postId + QStringLiteral("_l%1").arg(k),
                       QStringLiteral("https://example.org"),
                       note.postId,
                       randomText(rng, 24),
                       note.tsCreated};
            view.insert(link);
            textBytes += link.linkUrl.toUtf8().size() + link.title.toUtf8().size();
        }
    }
    saveContextUi();
}

// Typed with an accent; matches "ler", "lér", "LER" ... in titles, comments and private comments.
const QString searchText = QStringLiteral("lér");

// Only the call is timed: freeing its result is not part of the search.
template <class Call> void timeEach(benchmark::State &state, Call call)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto result = call();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(result);
    }
}

// The same folded text, matched by the search index alone, without ranking.
int rawFoldedQuery()
{
    static const Predicate match =
        Predicate::containsFoldedTrigrams(notesSearchIndex, {"title", "comment", "privateComment"},
                                          {"title", "comment", "privateComment"}, searchText, nullptr);
    int rows = 0;
    viewContext().select(QStringLiteral("SELECT rowid FROM Notes WHERE idPostStatus = 1 AND ") + match.sql(),
                         match.arguments(), [&](const QSqlQuery &) { ++rows; });
    return rows;
}

void BM_ListSearch(benchmark::State &state)
{
    timeEach(state, [] { return getNotesListSearchedFromUi(PersistenceController::shared(), 100, searchText); });
}

void BM_RawFoldedQuery(benchmark::State &state)
{
    timeEach(state, [] { return rawFoldedQuery(); });
}

void BM_StorageListRead(benchmark::State &state)
{
    timeEach(state, [] { return storageNotesFetchRequest().fetch(viewContext()); });
}

// The list search and its baseline take turns (in alternating order), so
// that drift of the machine during the run moves both alike. Medians in ms.
std::pair<double, double> interleavedMediansMs()
{
    std::vector<double> search, raw;
    auto time = [](auto call, std::vector<double> &into) {
        QElapsedTimer timer;
        timer.start();
        auto result = call();
        into.push_back(double(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(result);
    };
    for (int i = 0; i < 21; ++i) {
        auto searchOnce = [] { return getNotesListSearchedFromUi(PersistenceController::shared(), 100, searchText); };
        if (i % 2 == 0) {
            time(searchOnce, search);
            time(rawFoldedQuery, raw);
        } else {
            time(rawFoldedQuery, raw);
            time(searchOnce, search);
        }
    }
    for (auto *times : {&search, &raw})
        std::sort(times->begin(), times->end());
    return {search[search.size() / 2], raw[raw.size() / 2]};
}

} // namespace

BENCHMARK(BM_ListSearch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFoldedQuery)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageListRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_note_search"));

    QElapsedTimer build;
    build.start();
    buildStore();
    std::printf("store of %d notes built in %.1f s\n", noteCount, double(build.elapsed()) / 1000.0);

    // The search index is filled in the background; until then the search
    // scans the notes that wait for it.
    QElapsedTimer clock;
    clock.start();
    const qint64 waiting = pendingSearchIndexCount(viewContext()).value();
    const auto early = getNotesListSearchedFromUi(PersistenceController::shared(), 100, searchText);
    std::printf("list search while %lld notes wait for the search index: %.1f ms (%lld found)\n",
                static_cast<long long>(waiting), clock.nsecsElapsed() / 1e6, static_cast<long long>(early.size()));
    while (pendingSearchIndexCount(viewContext()).value() > 0)
        QThread::msleep(20);
    const double catchUp = clock.nsecsElapsed() / 1e9;
    std::printf("search index caught up with %d notes %.1f s after the save (%.0f notes/s, in the background)\n",
                noteCount, catchUp, noteCount / catchUp);

    const qint64 storeBytes = tsy::bench::storeFileBytes(viewContext());
    std::printf("store of %d notes, indexed: %.1f MB for %.1f MB of text: %.2fx (goal <= 2.5)\n", noteCount,
                storeBytes / 1e6, textBytes / 1e6, textBytes > 0 ? double(storeBytes) / textBytes : 0.0);

    const auto [search, raw] = interleavedMediansMs();
    std::printf("list search \"%s\": median %.2f ms; raw folded query %.2f ms; ratio %.2f (goal: < 20 ms, <= 2x)\n",
                qUtf8Printable(searchText), search, raw, raw > 0 ? search / raw : 0.0);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
