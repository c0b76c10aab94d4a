// The storage screen's search on a large store of realistic notes (comments
// of 1-4 KB, two links each), at 50,000 and then 100,000 notes. Prints:
// - the list search for a 3-letter text next to a raw SQL query over the
//   same folded text (the two taking turns), and their ratio;
// - the time from asking the search model for a search to its answer on the
//   main thread, next to the raw query (goal: within 2x);
// - the longest stall of the main thread while 1, 2 and 3 letters are typed
//   into a search field 150 ms apart, with every note indexed and with every
//   note waiting for the index, measured as the lateness of a 2 ms timer:
//   the search model (searching on the store's background context), the
//   same search run on the main thread as the screens used to, and a bare
//   field searching nothing (goal: under 16 ms). The three take turns.

#include "BenchText.h"
#include "browser/ViewModelSearch.h"
#include "store/Entities.h"
#include "store/NoteReads.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/StoreSchema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tsy;
using tsy::bench::randomText;

namespace
{
PersistenceController &store()
{
    return PersistenceController::shared();
}
StoreContext &viewContext()
{
    return store().viewContext();
}

QRandomGenerator rng(20240601);
int notesBuilt = 0;
qint64 textBytes = 0; // UTF-8 bytes of the notes' and links' texts

// Adds notes up to `count`, then waits until the search index has them all.
void growStore(int count)
{
    StoreContext &view = viewContext();
    for (; notesBuilt < count; ++notesBuilt) {
        Notes note = tsy::bench::randomNote(rng, notesBuilt);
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
        if (notesBuilt % 5000 == 4999)
            store().saveContextUi();
    }
    store().saveContextUi();
}

void waitForTheIndex()
{
    while (pendingSearchIndexCount(viewContext()).value() > 0)
        QThread::msleep(20);
}

// Every note waits for the index (as after a first sync), or none does. The
// notes stay indexed meanwhile, so no entry is lost or doubled.
void allWaiting(bool waiting)
{
    store().pauseSearchIndexing(waiting);
    const QString pending = QLatin1String(notesSearchPending);
    viewContext().write(waiting ? QStringLiteral("INSERT OR IGNORE INTO %1(noteRowid) SELECT rowid FROM Notes").arg(pending)
                                : QStringLiteral("DELETE FROM %1").arg(pending),
                        {}, pending);
    store().saveContextUi();
}

const QString searchText = QStringLiteral("lér"); // matches "ler", "lér", "LER" ...

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

double msOf(const std::function<void()> &call)
{
    QElapsedTimer timer;
    timer.start();
    call();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The list search, the search model's answer on the main thread and the raw
// query, taking turns. Medians in ms.
struct AnswerTimes {
    double search = 0, answered = 0, raw = 0;
};
AnswerTimes answerTimes()
{
    std::vector<double> search, answered, raw;
    ViewModelSearch model(store());
    QTest::qWait(ViewModelSearch::debounceMs * 2); // its first, empty search
    model.setSearchText(searchText);
    for (int i = 0; i < 21; ++i) {
        auto searchOnce = [&] {
            search.push_back(msOf([] { benchmark::DoNotOptimize(getNotesListSearchedFromUi(store(), 100, searchText)); }));
        };
        auto rawOnce = [&] { raw.push_back(msOf([] { benchmark::DoNotOptimize(rawFoldedQuery()); })); };
        auto answerOnce = [&] {
            bool done = false;
            auto c = QObject::connect(&model, &ViewModelSearch::searchedNotesListChanged, [&] { done = true; });
            answered.push_back(msOf([&] {
                model.performSearch();
                while (!done)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }));
            QObject::disconnect(c);
        };
        if (i % 2 == 0) {
            searchOnce();
            answerOnce();
            rawOnce();
        } else {
            rawOnce();
            answerOnce();
            searchOnce();
        }
    }
    return {medianOf(search), medianOf(answered), medianOf(raw)};
}

enum class Side { model, mainThread, bare };

// Types `text` into a search field one letter per 150 ms and waits for the
// last answer; answers the longest lateness of a 2 ms timer meanwhile, in ms.
double longestStall(Side side, const QString &text)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    window.resize(400, 80);
    window.show();
    field->setFocus();

    std::unique_ptr<ViewModelSearch> model;
    QTimer debounce;
    int answers = 0;
    if (side == Side::model) {
        model = std::make_unique<ViewModelSearch>(store());
        QObject::connect(field, &QLineEdit::textEdited, model.get(), &ViewModelSearch::setSearchText);
        QObject::connect(model.get(), &ViewModelSearch::searchedNotesListChanged, [&] { ++answers; });
    } else if (side == Side::mainThread) {
        // The screens' former search: 100 ms after the last key, on the main thread.
        debounce.setSingleShot(true);
        debounce.setInterval(ViewModelSearch::debounceMs);
        QObject::connect(field, &QLineEdit::textEdited, &debounce, qOverload<>(&QTimer::start));
        QObject::connect(&debounce, &QTimer::timeout, [&] {
            benchmark::DoNotOptimize(getNotesListSearchedFromUi(store(), 100, field->text()));
            ++answers;
        });
    }
    QTest::qWait(ViewModelSearch::debounceMs * 3); // the model's first, empty search

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - lastTick) / 1e6 - 2.0);
        lastTick = now;
    });
    ticker.start();
    const int answersBefore = answers;
    for (const QChar letter : text) {
        // A key carrying the letter (QTest's key names know ASCII only).
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        QTest::qWait(150);
    }
    if (side != Side::bare) {
        QElapsedTimer waited;
        waited.start();
        while (answers == answersBefore && waited.elapsed() < 10000)
            QTest::qWait(5);
        // The model may still be on its way to the newest answer.
        if (model)
            while (model->isSearchPending() && waited.elapsed() < 10000)
                QTest::qWait(5);
    }
    QTest::qWait(50);
    ticker.stop();
    return std::max(0.0, longest);
}

void printStalls(int notes, bool waiting)
{
    const QStringList texts{QStringLiteral("l"), QStringLiteral("lé"), searchText};
    if (waiting)
        allWaiting(true);
    for (const QString &text : texts) {
        std::vector<double> model, mainThread, bare;
        for (int round = 0; round < 5; ++round) {
            const Side order[3][3] = {{Side::model, Side::mainThread, Side::bare},
                                      {Side::mainThread, Side::bare, Side::model},
                                      {Side::bare, Side::model, Side::mainThread}};
            for (Side side : order[round % 3]) {
                const double stall = longestStall(side, text);
                (side == Side::model ? model : side == Side::mainThread ? mainThread : bare).push_back(stall);
            }
        }
        std::printf("%d notes%s, \"%s\" typed 150 ms apart: longest main-thread stall, median of 5: search model "
                    "%.1f ms; search on the main thread %.1f ms; bare field %.1f ms (goal: model < 16 ms)\n",
                    notes, waiting ? " all waiting for the index" : "", qUtf8Printable(text), medianOf(model),
                    medianOf(mainThread), medianOf(bare));
        std::fflush(stdout);
    }
    if (waiting)
        allWaiting(false);
}

void report(int notes)
{
    QElapsedTimer build;
    build.start();
    growStore(notes);
    std::printf("store of %d notes built in %.1f s\n", notes, double(build.elapsed()) / 1000.0);
    QElapsedTimer clock;
    clock.start();
    const qint64 waiting = pendingSearchIndexCount(viewContext()).value();
    const auto early = getNotesListSearchedFromUi(store(), 100, searchText);
    std::printf("list search while %lld notes wait for the search index: %.1f ms (%lld found)\n",
                static_cast<long long>(waiting), clock.nsecsElapsed() / 1e6, static_cast<long long>(early.size()));
    waitForTheIndex();
    const double catchUp = clock.nsecsElapsed() / 1e9;
    std::printf("search index caught up with %lld notes %.1f s after the save (%.0f notes/s, in the background)\n",
                static_cast<long long>(waiting), catchUp, waiting / catchUp);
    const qint64 storeBytes = tsy::bench::storeFileBytes(viewContext());
    std::printf("store of %d notes, indexed: %.1f MB for %.1f MB of text: %.2fx (goal <= 2.5)\n", notes,
                storeBytes / 1e6, textBytes / 1e6, textBytes > 0 ? double(storeBytes) / textBytes : 0.0);

    const AnswerTimes times = answerTimes();
    std::printf("%d notes, list search \"%s\": median %.2f ms; raw folded query %.2f ms; ratio %.2f (goal: < 20 ms, "
                "<= 2x)\n",
                notes, qUtf8Printable(searchText), times.search, times.raw, times.raw > 0 ? times.search / times.raw : 0);
    std::printf("%d notes, search model's answer on the main thread: median %.2f ms; raw query %.2f ms; ratio %.2f "
                "(goal <= 2x)\n",
                notes, times.answered, times.raw, times.raw > 0 ? times.answered / times.raw : 0);
    std::fflush(stdout);
    printStalls(notes, false);
    printStalls(notes, true);
}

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

void BM_ListSearch(benchmark::State &state)
{
    timeEach(state, [] { return getNotesListSearchedFromUi(store(), 100, searchText); });
}

void BM_ListSearchOneLetter(benchmark::State &state)
{
    timeEach(state, [] { return getNotesListSearchedFromUi(store(), 100, QStringLiteral("l")); });
}

void BM_ListSearchTwoLetters(benchmark::State &state)
{
    timeEach(state, [] { return getNotesListSearchedFromUi(store(), 100, QStringLiteral("lé")); });
}

void BM_RawFoldedQuery(benchmark::State &state)
{
    timeEach(state, [] { return rawFoldedQuery(); });
}

void BM_StorageListRead(benchmark::State &state)
{
    timeEach(state, [] { return storageNotesFetchRequest().fetch(viewContext()); });
}

} // namespace

BENCHMARK(BM_ListSearch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSearchOneLetter)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSearchTwoLetters)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFoldedQuery)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageListRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_note_search"));

    report(50000);
    report(100000);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
