// The rating prompt's check, the first time a new note tops the storage
// list, over 100,000 active notes: the active notes counted and their texts
// read until they hold 300 characters (maybeShowRateProposal up to its
// action), beside a bare run, the raw read of the first 32 active notes'
// texts. Goal: under 16 ms (medians), however many notes the store holds.

#include "BenchMedian.h"
#include "store/ActiveNoteCharacters.h"
#include "store/Entities.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace tsy;
using bench::median;

namespace
{

constexpr int noteCount = 100000;

PersistenceController &store()
{
    return PersistenceController::shared();
}

// Active notes of short texts, a few characters each: the check has to read
// a dozen of them or more.
void buildStore()
{
    StoreContext &view = store().viewContext();
    for (int i = 0; i < noteCount; ++i) {
        Notes note;
        note.postId = QStringLiteral("u1abcdefgh_%1").arg(i, 10, 10, QLatin1Char('0'));
        note.title = QStringLiteral("Note %1").arg(i);
        note.comment = QStringLiteral("a line");
        note.idPostStatus = 1;
        note.isOnWorkroomFirstLevel = 1;
        note.tsCreated = note.tsSaved = 1700000000000 + i;
        view.insert(note);
        if (i % 10000 == 9999)
            store().saveContextUi();
    }
    store().saveContextUi();
}

std::vector<double> checkTimes, bareTimes;

void BM_RateCheck(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool enough = getNotesCountFromUi(store()) >= 16 && activeNotesHoldCharacters(store(), 300);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!enough)
            state.SkipWithError("the check found too few notes or characters");
        checkTimes.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}

void BM_Bare(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qint64 characters = 0;
        const auto read = store().viewContext().select(
            QStringLiteral("SELECT title, comment FROM Notes WHERE idPostStatus = 1 LIMIT 32"), {},
            [&](const QSqlQuery &q) { characters += q.value(0).toString().size() + q.value(1).toString().size(); });
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!read || characters == 0)
            state.SkipWithError("the bare read failed");
        bareTimes.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}

} // namespace

BENCHMARK(BM_RateCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_Bare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_rate_check"));
    // As the application's release build: no debug lines.
    QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=false"));
    buildStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double check = median(checkTimes), bare = median(bareTimes);
    std::printf("rating check over %d notes  median %7.2f ms (goal < 16 ms: %s)   bare read %6.2f ms, ratio %.1f\n",
                noteCount, check, check < 16 ? "met" : "MISSED", bare, bare > 0 ? check / bare : 0.0);
    return 0;
}
