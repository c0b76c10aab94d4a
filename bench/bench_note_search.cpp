// The storage screen's search on a large store of realistic notes (comments
// of 1-4 KB, two links each), at 50,000 and then 100,000 notes. Prints:
// - the list search for a 3-letter text next to a raw SQL query over the
//   same folded text (the two taking turns), and their ratio;
// - the time from asking a storage window's search for a search to its
//   result rows on screen painted (the first rows of the answer), next to
//   the raw query (goal: within 2x), and to all its rows in the list;
// - the longest stall of the main thread while 1, 2 and 3 letters are typed
//   into a storage window's search field 150 ms apart, its results painted
//   as they come, with every note indexed and with every note waiting for
//   the index, measured as the lateness of a 2 ms timer beside a bare window
//   with a field that searches nothing (goal: under 16 ms). The two take turns,
//   each round typing a new word (its result rows new to the list);
// - for 1 and 2 letters, the ways of reading the best 101 title matches:
//   from the notes' rows, from the titles' index ranking every match, and
//   the list search as built (the index in ranking order, up to the limit).
// TSY_ANSWER_ONLY=n measures only the search's answer times over n notes,
// TSY_STALL_ONLY=n measures only the stalls over n notes (for a profiler),
// TSY_STALL_WAITING=1 with every note waiting for the index; TSY_STALL_TRACE=1
// prints when each key, answer and stall over 4 ms came. With either of the
// two, TSY_KEEP_STORE=folder keeps the store in that folder, and a later run
// over as many notes or more takes it as it is and adds only the notes it
// lacks (building 100,000 notes takes minutes).

#include "BenchMedian.h"
#include "BenchStorageWindow.h"
#include "BenchText.h"
#include "app/GlobalViewModels.h"
#include "app/Router.h"
#include "app/ViewModelWindowAlertToast.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "browser/ViewModelSearch.h"
#include "platform/Analytics.h"
#include "store/Entities.h"
#include "store/LiveListModel.h"
#include "store/NoteReads.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/SearchText.h"
#include "store/StoreSchema.h"
#include "store/TitleOrder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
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
#include <ctime>

using namespace tsy;
using bench::median;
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

// Runs the event loop for `ms` as the application's own loop runs it: it
// sleeps only while no event is due (QTest::qWait naps 10 ms between its
// passes, which a timer's lateness would count as a stall).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` or `timeoutMs`, looking every 2 ms.
void spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        spin(2);
}

// The same folded text, matched by the search index alone, without ranking.
int rawFoldedQuery()
{
    static const Predicate match =
        Predicate::containsFoldedTrigrams(notesSearchIndex, {"title", "comment", "privateComment"},
                                          {"title", "comment", "privateComment"}, searchText, {});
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

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The list search, its result on screen in a storage window and the raw
// query, taking turns. Medians in ms.
struct AnswerTimes {
    double search = 0, answered = 0, raw = 0;
    double whole = 0; // to all the answer's rows in the list
    double answeredBusy = 0; // of which the main thread was busy on the processor
};
AnswerTimes answerTimes()
{
    std::vector<double> search, answered, raw, answeredBusy, whole;
    bench::StorageWindow storage;
    storage.window.show();
    ViewModelSearch &model = *storage.screen->search();
    NoteRowsModel &rows = *storage.screen->resultsModel();
    spin(ViewModelSearch::debounceMs * 2); // its first, empty search
    QLineEdit *field = storage.screen->searchField();
    field->setFocus();
    for (const QChar letter : searchText) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &press);
    }
    spinUntil([&] { return !model.isSearchPending() && rows.rowCount() > 0; }, 10000);
    for (int i = 0; i < 21; ++i) {
        auto searchOnce = [&] {
            search.push_back(msOf([] { benchmark::DoNotOptimize(getNotesListSearchedFromUi(store(), 100, searchText)); }));
        };
        auto rawOnce = [&] { raw.push_back(msOf([] { benchmark::DoNotOptimize(rawFoldedQuery()); })); };
        // From the search asked for to its rows on screen painted, every row
        // new to the list (its rows taken out before, not timed).
        auto answerOnce = [&] {
            rows.parts().first()->setKeys({});
            spin(5);
            bool shown = false;
            // (after the screen's own connection: the rows are in the list then)
            auto c = QObject::connect(&model, &ViewModelSearch::searchedNotesListChanged, [&] { shown = true; });
            QElapsedTimer asked;
            asked.start();
            const double cpu = threadCpuMs();
            model.performSearch();
            while (!shown)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            storage.screen->resultsList()->viewport()->repaint();
            answered.push_back(double(asked.nsecsElapsed()) / 1e6);
            answeredBusy.push_back(threadCpuMs() - cpu);
            QObject::disconnect(c);
            while (model.isSearchPending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            whole.push_back(double(asked.nsecsElapsed()) / 1e6);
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
    return {median(search), median(answered), median(raw), median(whole), median(answeredBusy)};
}

enum class Side { screen, bare };

// Types `text` one letter per 150 ms into the search field of a storage
// window (its results painted as they come) or of a bare window that
// searches nothing, and waits for the last answer; answers the longest
// lateness of a 2 ms timer meanwhile and the longest time the main thread
// was busy on the processor between two of its ticks (what the lateness is
// when no other program wants the processor), in ms.
struct Stall {
    double late = 0, busy = 0;
};

Stall longestStall(Side side, const QString &text)
{
    std::unique_ptr<bench::StorageWindow> storage;
    QMainWindow bare;
    QLineEdit *field = nullptr;
    ViewModelSearch *search = nullptr;
    if (side == Side::screen) {
        storage = std::make_unique<bench::StorageWindow>();
        storage->window.show();
        field = storage->screen->searchField();
        search = storage->screen->findChild<ViewModelSearch *>();
    } else {
        field = new QLineEdit;
        bare.setCentralWidget(field);
        bare.resize(500, 800);
        bare.show();
    }
    field->setFocus();
    int answers = 0;
    if (search)
        QObject::connect(search, &ViewModelSearch::searchedNotesListChanged, [&] { ++answers; });
    spin(ViewModelSearch::debounceMs * 3); // the first, empty search and the first paint
    spinUntil([&] { return !search || !search->isSearchPending(); }, 10000);

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    double longest = 0;
    double lastCpu = threadCpuMs();
    double busiest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    static const bool trace = qEnvironmentVariableIsSet("TSY_STALL_TRACE");
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - lastTick) / 1e6 - 2.0);
        const double cpu = threadCpuMs();
        busiest = std::max(busiest, cpu - lastCpu);
        if (trace && double(now - lastTick) / 1e6 - 2.0 > 4)
            std::printf("  stall %.1f ms (busy %.1f ms) ending at %.1f ms\n", double(now - lastTick) / 1e6 - 2.0,
                        cpu - lastCpu, now / 1e6);
        lastCpu = cpu;
        lastTick = now;
    });
    if (trace && search)
        QObject::connect(search, &ViewModelSearch::searchedNotesListChanged,
                         [&] { std::printf("  answer at %.1f ms\n", clock.nsecsElapsed() / 1e6); });
    ticker.start();
    const int answersBefore = answers;
    for (const QChar letter : text) {
        // A key carrying the letter (QTest's key names know ASCII only).
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        if (trace)
            std::printf("  key at %.1f ms\n", clock.nsecsElapsed() / 1e6);
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        spin(150);
    }
    if (search) {
        spinUntil([&] { return answers > answersBefore && !search->isSearchPending(); }, 10000);
        if (search->searchedNotesList().isEmpty())
            std::printf("(no results for \"%s\")\n", qUtf8Printable(text));
    }
    spin(50); // the results' paint
    ticker.stop();
    return {std::max(0.0, longest), busiest};
}

void printStalls(int notes, bool waiting)
{
    // A new word each round, as a user searches: its result rows are new to
    // the list (what rows laid out before leave behind does not help).
    static const QStringList words{searchText,         QStringLiteral("mar"), QStringLiteral("nor"),
                                   QStringLiteral("pas"), QStringLiteral("sel"), QStringLiteral("tin")};
    if (waiting)
        allWaiting(true);
    for (int letters = 1; letters <= 3; ++letters) {
        std::vector<double> screen, bare, screenBusy, bareBusy;
        for (int round = 0; round < 6; ++round) {
            const QString text = words.at(round).left(letters);
            const Side first = round % 2 == 0 ? Side::screen : Side::bare;
            for (Side side : {first, first == Side::screen ? Side::bare : Side::screen}) {
                const Stall stall = longestStall(side, text);
                (side == Side::screen ? screen : bare).push_back(stall.late);
                (side == Side::screen ? screenBusy : bareBusy).push_back(stall.busy);
            }
        }
        QStringList typed;
        for (const QString &word : words)
            typed << word.left(letters);
        std::printf("%d notes%s, %d letter(s) typed 150 ms apart (a new text each round: %s): longest main-thread "
                    "stall, median of 6: storage window %.1f ms; bare window %.1f ms (goal: storage window < 16 ms); "
                    "longest busy stretch of the main thread: storage window %.1f ms, bare window %.1f ms\n",
                    notes, waiting ? " all waiting for the index" : "", letters,
                    qUtf8Printable(typed.join(QStringLiteral(", "))), median(screen), median(bare), median(screenBusy),
                    median(bareBusy));
        std::fflush(stdout);
    }
    if (waiting)
        allWaiting(false);
}

// The ways a one- or two-letter search can find the first 101 notes whose
// titles hold the text, ranked: read from the notes' rows (their long texts
// beside them on the same pages) or from the titles' index, ranking every
// match; beside the whole list search as built, which reads the index in
// ranking order and stops at the list's limit. Medians in ms, taking turns.
void compareShortTextReads(int notes, const QString &text)
{
    const auto titleMatches = [&](const char *from) {
        QVariantList arguments{foldForSearch(text)};
        arguments << titleRankArguments(text.toLower().toUtf8(), foldForSearch(text).toUtf8());
        int rows = 0;
        viewContext().select(QStringLiteral("SELECT rowid FROM Notes %1 WHERE idPostStatus = 1 AND "
                                            "instr(titleFolded, ?) > 0 ORDER BY %2 DESC, %3 LIMIT 101")
                                 .arg(QLatin1String(from), titleRankSql(), titleOrderSql()),
                             arguments, [&](const QSqlQuery &) { ++rows; });
        return rows;
    };
    std::vector<double> rowsRead, indexRead, built;
    for (int i = 0; i < 7; ++i) {
        rowsRead.push_back(msOf([&] { benchmark::DoNotOptimize(titleMatches("NOT INDEXED")); }));
        indexRead.push_back(msOf([&] { benchmark::DoNotOptimize(titleMatches("INDEXED BY Notes_titleOrder")); }));
        built.push_back(msOf([&] { benchmark::DoNotOptimize(getNotesListSearchedFromUi(store(), 100, text)); }));
    }
    std::printf("%d notes, \"%s\": title matches ranked from the notes' rows %.1f ms; from the titles' index %.1f ms; "
                "list search as built (the index in ranking order, up to the limit, rows included) %.1f ms\n",
                notes, qUtf8Printable(text), median(rowsRead), median(indexRead), median(built));
    std::fflush(stdout);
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
    std::printf("%d notes, search asked to its result rows painted in a storage window: median %.2f ms (main thread "
                "busy %.2f ms of it); raw query %.2f ms; ratio %.2f (goal <= 2x); all its rows in the list %.2f ms\n",
                notes, times.answered, times.answeredBusy, times.raw, times.raw > 0 ? times.answered / times.raw : 0,
                times.whole);
    std::fflush(stdout);
    compareShortTextReads(notes, QStringLiteral("l"));
    compareShortTextReads(notes, QStringLiteral("lé"));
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
    const int stallOnly = qEnvironmentVariableIntValue("TSY_STALL_ONLY");
    const int answerOnly = qEnvironmentVariableIntValue("TSY_ANSWER_ONLY");
    const QString kept = qEnvironmentVariable("TSY_KEEP_STORE");
    const bool keepStore = !kept.isEmpty() && (stallOnly > 0 || answerOnly > 0);
    qputenv("XDG_DATA_HOME", QFile::encodeName(keepStore ? kept : data.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_note_search"));

    // TSY_STALL_ONLY=n: only the stalls over n notes (for a profiler).
    // A kept store is taken as it is, topped up to the notes asked for.
    const auto notesFor = [keepStore](int count) {
        const qint64 kept = keepStore ? getNotesCountFromUi(store()) : 0;
        if (kept > count) {
            std::printf("the kept store holds %lld notes, more than the %d asked for\n", static_cast<long long>(kept),
                        count);
            return false;
        }
        notesBuilt = int(kept);
        growStore(count);
        return true;
    };
    if (const int only = stallOnly; only > 0) {
        if (!notesFor(only))
            return 1;
        waitForTheIndex();
        printStalls(only, qEnvironmentVariableIsSet("TSY_STALL_WAITING"));
        return 0;
    }
    if (const int only = answerOnly; only > 0) {
        if (!notesFor(only))
            return 1;
        waitForTheIndex();
        const AnswerTimes times = answerTimes();
        std::printf("%d notes, search asked to its result rows painted in a storage window: median %.2f ms (main "
                    "thread busy %.2f ms of it); list search alone %.2f ms; raw query %.2f ms; ratio %.2f; all its "
                    "rows in the list %.2f ms\n",
                    only, times.answered, times.answeredBusy, times.search, times.raw,
                    times.raw > 0 ? times.answered / times.raw : 0, times.whole);
        return 0;
    }
    report(50000);
    report(100000);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
