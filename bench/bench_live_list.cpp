// The live list model over 10,000 notes as the service sends them (comments
// of 1-4 KB, two links each, an attachment on one in 20, private comments;
// BenchServiceNote.h; the storage list's query,
// every batch loaded): how long the first batch takes to load, how long one
// edited note takes from its save to the model updated (edited here, and by
// another device: written by a sync), and how long a sync slice of 200 notes
// and their links takes from its write (as the sync engine writes an answer)
// to the model updated. Each is
// printed with the raw fetch of the same rows beside it (goals: first batch
// and slice under 50 ms, one edit under 5 ms, one remote edit under 2 ms,
// medians), and the part of the
// edit and the slice after their save, the model's own work, with the
// longest turn of the main thread in that part (goal under 16 ms). The
// store is indexed for search before anything is timed, as a user's store
// is, and each remote edit reaches a store whose index has caught up with
// the edit before (a user's devices sync seconds apart, not back to back).

#include "BenchMedian.h"
#include "BenchServiceNote.h"
#include "store/LiveListModel.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/StoreChanges.h"
#include "store/SyncedRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace tsy;
using bench::median;

namespace
{

constexpr int noteCount = 10000;
constexpr int sliceSize = 200;

PersistenceController &store()
{
    return PersistenceController::shared();
}

QString noteId(int i)
{
    return QStringLiteral("u1abcdefgh_%1").arg(i, 10, 10, QLatin1Char('0'));
}

// Notes as the service sends them (BenchServiceNote.h), every one on the
// storage list.
void buildStore()
{
    StoreContext &view = store().viewContext();
    QRandomGenerator rng(7);
    for (int i = 0; i < noteCount; ++i) {
        const tsy::bench::ServiceNote shaped = tsy::bench::serviceNote(rng, i);
        if (shaped.note.postId != noteId(i))
            std::fprintf(stderr, "the shared notes' ids changed\n");
        tsy::bench::insertServiceNote(view, shaped);
    }
    store().saveContextUi();
}

// Until the search index holds every note (its batches run on the
// background context, where the remote edits and slices are written).
void waitForTheIndex()
{
    while (pendingSearchIndexCount(store().viewContext()).value() > 0)
        QThread::msleep(5);
}

LiveQuery<Notes> storageQuery()
{
    return LiveQuery<Notes>::of(storageNotesFetchRequest()).columns({"title", "comment"});
}

// The storage list with every row loaded.
std::unique_ptr<LiveListModel> fullModel()
{
    auto model = std::make_unique<LiveListModel>(store(), storageQuery());
    while (model->canFetchMore({}))
        model->fetchMore({});
    if (model->rowCount() != noteCount)
        std::fprintf(stderr, "the model holds %d rows\n", model->rowCount());
    return model;
}

// How often a model emitted the signals a benchmark checks.
struct Counts {
    int refreshed = 0;
    int dataChanged = 0;
    int resets = 0;
    explicit Counts(LiveListModel &model)
    {
        QObject::connect(&model, &LiveListModel::refreshed, &model, [this] { ++refreshed; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [this] { ++dataChanged; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
    }
};

// Waits for the model's next applied read; false after 5 s. `longestTurn`:
// the longest the main thread spent in one turn of its event loop meanwhile
// (in seconds).
bool waitForRefresh(const Counts &counts, int before, double *longestTurn = nullptr)
{
    QElapsedTimer limit, turn;
    limit.start();
    while (counts.refreshed == before && limit.elapsed() < 5000) {
        turn.start();
        QCoreApplication::processEvents();
        if (longestTurn)
            *longestTurn = std::max(*longestTurn, turn.nsecsElapsed() / 1e9);
    }
    return counts.refreshed != before;
}

// Medians printed after the run, each beside its raw fetch.
std::map<std::string, std::vector<double>> samples;

void record(const char *name, double seconds)
{
    samples[name].push_back(seconds * 1e3);
}

// Building the model: its first batch read from the store.
void BM_FirstBatch(benchmark::State &state)
{
    const FetchRequest<Notes> request = storageNotesFetchRequest();
    int turn = 0;
    for (auto _ : state) {
        // The model and the raw fetch take turns in alternating order.
        const auto rawFetch = [&] {
            QElapsedTimer clock;
            clock.start();
            const auto raw = store().viewContext().fetch<Notes>(request.predicate, request.sortBy, 100);
            record("first batch raw", clock.nsecsElapsed() / 1e9);
            benchmark::DoNotOptimize(raw);
        };
        if (turn % 2 == 1)
            rawFetch();
        QElapsedTimer clock;
        clock.start();
        LiveListModel model(store(), storageQuery());
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (model.rowCount() != 100)
            state.SkipWithError("the first batch is not 100 rows");
        record("first batch", seconds);
        state.SetIterationTime(seconds);
        if (turn++ % 2 == 0)
            rawFetch();
    }
}

// One note in the middle of the list edited and saved: the notice reaches
// the model, which updates that row (one dataChanged, no reset).
void BM_OneEdit(benchmark::State &state)
{
    const auto model = fullModel();
    const Counts counts(*model);
    StoreContext &view = store().viewContext();
    const QString postId = noteId(noteCount / 2);
    int n = 0;
    for (auto _ : state) {
        Notes note = *view.fetchFirst<Notes>(Predicate::equals("postId", postId)).value();
        note.title = QStringLiteral("Edited %1").arg(++n);
        const int refreshedBefore = counts.refreshed;
        const int changedBefore = counts.dataChanged;
        QElapsedTimer clock;
        clock.start();
        view.update(note);
        store().saveContextUi();
        const double saved = clock.nsecsElapsed() / 1e9;
        if (!waitForRefresh(counts, refreshedBefore)) {
            state.SkipWithError("the edit never reached the model");
            break;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (counts.dataChanged != changedBefore + 1 ||
            model->data(model->index(model->rowOfKey(postId)), Qt::DisplayRole) != note.title)
            state.SkipWithError("the model did not show the edit as one dataChanged");
        record("one edit", seconds);
        record("one edit, the model's part", seconds - saved);
        state.SetIterationTime(seconds);

        clock.restart();
        const auto raw = view.fetchFirst<Notes>(Predicate::equals("postId", postId));
        record("one edit raw", clock.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(raw);
    }
    if (counts.resets != 0)
        state.SkipWithError("the model was reset");
}

// One note in the middle of the list changed by another device: a sync
// writes it on the background context while its answer is applied; the
// model takes that one row when the answer is in (one dataChanged).
void BM_OneRemoteEdit(benchmark::State &state)
{
    const auto model = fullModel();
    const Counts counts(*model);
    const QString postId = noteId(noteCount / 2 + 1);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        waitForTheIndex();
        state.ResumeTiming();
        const QString title = QStringLiteral("Changed elsewhere %1").arg(++n);
        const int refreshedBefore = counts.refreshed;
        const int changedBefore = counts.dataChanged;
        QElapsedTimer clock;
        clock.start();
        // As the sync engine does it, from a work thread.
        std::thread([&] {
            ApplyingChanges applying(store().changes());
            store().performAndWait([&](StoreContext &background) {
                Notes note = *background.fetchFirst<Notes>(Predicate::equals("postId", postId)).value();
                note.title = title;
                background.update(note);
                store().saveContextBackground();
            });
        }).join();
        const double written = clock.nsecsElapsed() / 1e9;
        double longestTurn = 0;
        if (!waitForRefresh(counts, refreshedBefore, &longestTurn)) {
            state.SkipWithError("the change never reached the model");
            break;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (counts.dataChanged != changedBefore + 1 ||
            model->data(model->index(model->rowOfKey(postId)), Qt::DisplayRole) != title)
            state.SkipWithError("the model did not show the change as one dataChanged");
        record("one remote edit", seconds);
        record("one remote edit, the model's part", seconds - written);
        record("one remote edit, longest main-thread turn", longestTurn);
        state.SetIterationTime(seconds);

        clock.restart();
        const auto raw = store().viewContext().fetchFirst<Notes>(Predicate::equals("postId", postId));
        record("one remote edit raw", clock.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(raw);
    }
    if (counts.resets != 0)
        state.SkipWithError("the model was reset");
}

// A sync slice: 200 notes spread over the list and their links, as an
// answer brings them, written as the sync engine writes them (their values
// made on a work thread, then one upsert per table on the background
// context under the write lock, one save, one notice, while an answer is
// applied); the model reads once when the answer is in.
void BM_SyncSlice(benchmark::State &state)
{
    const auto model = fullModel();
    const Counts counts(*model);
    QStringList keys;
    for (int i = 0; i < sliceSize; ++i)
        keys << noteId(i * (noteCount / sliceSize) + 7);
    const FetchRequest<Notes> request = storageNotesFetchRequest();
    const QList<Links> links = store().viewContext().fetch<Links>(Predicate::in("postId", keys), {}).value();
    int n = 0;
    for (auto _ : state) {
        ++n;
        // (what the answer holds, parsed before it is written)
        QList<Notes> notes = store().viewContext().fetch<Notes>(Predicate::in("postId", keys), {}).value();
        for (Notes &note : notes) {
            note.title = QStringLiteral("Synced %1 ").arg(n) + note.postId;
            note.comment += QLatin1Char('.');
        }
        const int refreshedBefore = counts.refreshed;
        QElapsedTimer clock;
        clock.start();
        std::thread([&] {
            const ApplyingChanges applying(store().changes());
            const SyncedRowValues noteValues = SyncedRowValues::of(notes);
            const SyncedRowValues linkValues = SyncedRowValues::of(links);
            store().performAndWait([&](StoreContext &background) {
                if (!lockForWriting(background) || !upsertSyncedNotes(background, noteValues) ||
                    !upsertSyncedLinks(background, linkValues))
                    std::fprintf(stderr, "the slice was not written\n");
                store().saveContextBackground();
            });
        }).join();
        const double written = clock.nsecsElapsed() / 1e9;
        double longestTurn = 0;
        if (!waitForRefresh(counts, refreshedBefore, &longestTurn)) {
            state.SkipWithError("the slice never reached the model");
            break;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (model->rowCount() != noteCount)
            state.SkipWithError("rows were lost");
        record("sync slice", seconds);
        record("sync slice, the model's part", seconds - written);
        record("sync slice, longest main-thread turn", longestTurn);
        state.SetIterationTime(seconds);

        clock.restart();
        const auto raw = store().viewContext().fetch<Notes>(Predicate::in("postId", keys));
        record("sync slice raw", clock.nsecsElapsed() / 1e9);
        clock.restart();
        const auto all = store().viewContext().fetch<Notes>(request.predicate, request.sortBy);
        record("sync slice raw, every row", clock.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(raw);
        benchmark::DoNotOptimize(all);
    }
}

void printSummary()
{
    const auto line = [](const char *name, double goal) {
        const double value = median(samples[name]);
        const double raw = median(samples[std::string(name) + " raw"]);
        std::printf("%-30s median %7.2f ms (goal < %2.0f ms: %s)   raw fetch of the same rows %6.2f ms, ratio %.1f\n",
                    name, value, goal, value < goal ? "met" : "MISSED", raw, raw > 0 ? value / raw : 0.0);
    };
    const auto part = [](const char *name) {
        const std::vector<double> &values = samples[name];
        std::printf("%-30s median %7.2f ms, at most %7.2f ms (from the end of the save)\n", name, median(values),
                    values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
    };
    std::printf("\n");
    line("first batch", 50);
    line("one edit", 5);
    part("one edit, the model's part");
    line("one remote edit", 2);
    part("one remote edit, the model's part");
    part("one remote edit, longest main-thread turn");
    line("sync slice", 50);
    part("sync slice, the model's part");
    part("sync slice, longest main-thread turn");
    std::printf("%-30s median %7.2f ms\n", "raw fetch of the whole list", median(samples["sync slice raw, every row"]));
}

} // namespace

BENCHMARK(BM_FirstBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_OneEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(51);
BENCHMARK(BM_OneRemoteEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(51);
BENCHMARK(BM_SyncSlice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_live_list"));
    // As the application's release build: no debug lines.
    QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=false"));
    buildStore();
    waitForTheIndex();
    // The store's notice of the notes written above goes out on the event
    // loop's next turn: out now, not to the first model a benchmark makes
    // (it read those rows already, and would read every one again).
    QCoreApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
