// Lists over a store of many first-level notes as the service sends them
// (comments of 1-4 KB, two links each, an attachment on one in 20, half of
// them pictures, private comments, a few long titles; BenchServiceNote.h),
// at 10,000 and then
// 100,000 notes: the longest turn of the main thread (wall time and CPU)
// while a user works a list, three sides taking turns in each round:
//   - a bare window: a QListView over 200 titles and a QLineEdit (baseline);
//   - the storage window's list and its search field;
//   - the "Move To ..." picker opened over the storage window.
// Each side is opened, typed into (three letters, a key a turn) and scrolled
// (Page Down ten times, then End five times: the picker and the storage list
// read on as they reach the end of their rows), every step followed until
// the windows have been idle for a moment. Goal: no side's longest turn over
// the storage list's, and none over 100 ms.
//
// Then the storage list's model alone (its query, its rows' cut texts): the
// next batch of 200 read near the top and with all but 3,200 of the 10,000 or 100,000 rows
// loaded before it, here (fetchMore) and in the background (fetchMoreInBackground:
// the longest main-thread turn until the rows are in), beside a plain fetch
// of 200 rows. Goal: the same cost at any depth.
//
// Last, Ctrl+Down and End in a storage window just opened, a row focused
// and a screen reader listening, against End in the bare window
// (toTheEnd()): the longest main-thread turn until the list shows its end,
// then a save moving a row, a reader's look at the last row and the memory,
// the user's own pins, and the links of a row removed.
// Goal: no turn over 50 ms. TSY_BENCH_ONLY=end runs only these,
// TSY_BENCH_ONLY=windows only the three sides above.
// TSY_BENCH_ONLY=children: a note window's child list over 20 and 20,000
// children instead (childLists()); TSY_BENCH_ONLY=changes: 600 notes edited
// while the list is scrolled (manyChanged()).

#include "BenchMedian.h"
#include "BenchMemory.h"
#include "BenchProfile.h"
#include "BenchReader.h"
#include "BenchServiceNote.h"
#include "BenchStorageWindow.h"
#include "BenchText.h"
#include "BenchTimedApplication.h"
#include "app/ScreenHooks.h"
#include "app/Windows.h"
#include "browser/BrowserScreens.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/ParentPickerView.h"
#include "browser/SelectParentNoteSheet.h"
#include "browser/StorageWithSearchScreen.h"
#include "platform/ProcessMemory.h"
#include "store/LiveListModel.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/Pinning.h"
#include "store/SearchIndexer.h"
#include "store/SqliteHandle.h"
#include "store/StorageUser.h"
#include "store/StoreChanges.h"
#include "viewer/NoteViewerScreen.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

using namespace tsy;
using bench::median;
using bench::idle;
using bench::TimedApplication;

namespace
{

StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}

TimedApplication &timed()
{
    return *static_cast<TimedApplication *>(QCoreApplication::instance());
}

void addNotes(int from, int to)
{
    StoreContext &view = viewContext();
    QRandomGenerator rng(20261214 + from);
    for (int i = from; i < to; ++i) {
        bench::insertServiceNote(view, rng, i);
        if (i % 1000 == 999)
            PersistenceController::shared().saveContextUi();
    }
    PersistenceController::shared().saveContextUi();
}

// A user's store is indexed for search and its log folded in.
void settleStore()
{
    bench::settleStore(viewContext());
}


// The longest turn (wall ms, CPU ms) of a step: `step` itself, run as a turn
// of its own, and every turn in the 300 ms after it.
struct Longest {
    double ms = 0, cpuMs = 0;
    void take(const Longest &other)
    {
        ms = std::max(ms, other.ms);
        cpuMs = std::max(cpuMs, other.cpuMs);
    }
};
Longest longestOf(const std::function<void()> &step)
{
    TimedApplication &app = timed();
    app.resetTurns();
    QElapsedTimer clock;
    clock.start();
    const double cpu = bench::threadCpuMs();
    step();
    app.noteTurn({clock.nsecsElapsed() / 1e6, bench::threadCpuMs() - cpu, QStringLiteral("step")});
    idle();
    // TSY_BENCH_TURNS=1 names each step's longest turn.
    if (qEnvironmentVariableIsSet("TSY_BENCH_TURNS") && !app.longest.isEmpty())
        std::fprintf(stderr, "  longest turn %.1f ms: %s\n", app.longestMs(), qPrintable(app.longest.first().what));
    return {app.longestMs(), app.mostCpuMs};
}

// What a side shows the user: where keys are typed and the list scrolled.
struct Side {
    QWidget *window = nullptr;
    QLineEdit *field = nullptr;
    QAbstractItemView *list = nullptr;
    std::function<void()> close;
};

struct BareWindow {
    QMainWindow window;
    QStandardItemModel model;
    QLineEdit *field = new QLineEdit;
    QListView *list = new QListView;
    BareWindow()
    {
        // (read once: the bare side is the window, not a read of the store)
        static const QStringList titles = [] {
            QStringList read;
            const auto notes =
                viewContext().fetch<Notes>(Predicate::equals("idPostStatus", 1), {descending("tsSaved")}, 200);
            for (const Notes &note : notes.value())
                read << note.title;
            return read;
        }();
        for (const QString &title : titles)
            model.appendRow(new QStandardItem(title));
        list->setModel(&model);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(field);
        column->addWidget(list);
        window.setCentralWidget(content);
        window.resize(500, 800);
    }
};

enum Kind { bare, storage, picker, kinds };
const char *const kindNames[kinds] = {"bare window", "storage list", "Move To picker"};

Side open(Kind kind, bench::StorageWindow &host, const QString &postId)
{
    Side side;
    switch (kind) {
    case bare: {
        auto *w = new BareWindow;
        w->window.show();
        side = {&w->window, w->field, w->list, [w] { delete w; }};
        break;
    }
    case storage: {
        auto *w = new bench::StorageWindow;
        w->window.show();
        side = {&w->window, w->screen->searchField(), w->screen->storageList(), [w] { delete w; }};
        break;
    }
    case picker: {
        // Of the newest note (chosen before the rounds), opened from the storage window.
        auto *sheet = new SelectParentNoteSheet(postId, QString(), 1, host.env, &host.window);
        sheet->show();
        side = {sheet, sheet->searchField(), sheet->list(), [sheet] { delete sheet; }};
        break;
    }
    default:
        break;
    }
    return side;
}

struct Figures {
    QList<double> openMs, typeMs, scrollMs, cpuMs;
};

void run(int notes)
{
    settleStore();
    // The note the picker moves: read here, not while the picker opens.
    const QString movedId =
        viewContext().fetchFirst<Notes>(Predicate::equals("idPostStatus", 1), {descending("tsSaved")}).value()->postId;
    bench::StorageWindow host;
    host.window.show();
    idle();
    Figures figures[kinds];
    for (int round = 0; round < 5; ++round) {
        for (int k = 0; k < kinds; ++k) {
            const Kind kind = Kind((k + round) % kinds); // each side first in turn
            Side side;
            Longest all;
            const Longest opened = longestOf([&] {
                side = open(kind, host, movedId);
                side.window->grab();
            });
            all.take(opened);
            // (the picker's field takes the keys 200 ms after it opened)
            side.field->setFocus();
            Longest typed;
            for (const char *letter : {"t", "a", "r"})
                typed.take(longestOf([&] { QTest::keyClicks(side.field, QString::fromLatin1(letter)); }));
            typed.take(longestOf([&] { side.field->clear(); }));
            all.take(typed);
            side.list->setFocus();
            Longest scrolled;
            for (int i = 0; i < 10; ++i)
                scrolled.take(longestOf([&] { QTest::keyClick(side.list, Qt::Key_PageDown); }));
            for (int i = 0; i < 5; ++i)
                scrolled.take(longestOf([&] { QTest::keyClick(side.list, Qt::Key_End); }));
            all.take(scrolled);
            figures[kind].openMs << opened.ms;
            figures[kind].typeMs << typed.ms;
            figures[kind].scrollMs << scrolled.ms;
            figures[kind].cpuMs << all.cpuMs;
            side.close();
            idle();
        }
    }
    std::printf("%d first-level notes, the longest main-thread turn, medians of 5 rounds (ms):\n", notes);
    for (int kind = 0; kind < kinds; ++kind)
        std::printf("  %-16s opening %6.1f, typing %6.1f, scrolling %6.1f; most CPU in a turn %6.1f\n", kindNames[kind],
                    median(figures[kind].openMs), median(figures[kind].typeMs), median(figures[kind].scrollMs),
                    median(figures[kind].cpuMs));
    std::fflush(stdout);
}

// The storage list's model, its rows cut as the storage window cuts them.
std::unique_ptr<LiveListModel> storageRows()
{
    return std::make_unique<LiveListModel>(
        PersistenceController::shared(),
        LiveQuery<Notes>::of(storageNotesFetchRequest()).cuttingTexts(shortNoteTexts()).inBatchesOf(200));
}

void nextBatch(int notes)
{
    settleStore();
    const FetchRequest<Notes> request = storageNotesFetchRequest();
    QList<double> raw, nearTop, deep, nearTopBackground, deepBackground;
    auto model = storageRows();
    model->fetchMore({}); // (400 rows: the first batch is no fetch)
    auto deepModel = storageRows();
    while (deepModel->rowCount() < notes - 3200 && deepModel->canFetchMore({}))
        deepModel->fetchMore({});
    const auto timedFetch = [](LiveListModel &list, bool background) {
        const int before = list.rowCount();
        if (!background) {
            QElapsedTimer clock;
            clock.start();
            list.fetchMore({});
            return clock.nsecsElapsed() / 1e6;
        }
        const Longest longest = longestOf([&] { list.fetchMoreInBackground(); });
        if (list.rowCount() != before + 200)
            std::fprintf(stderr, "the rows did not come\n");
        return longest.ms;
    };
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer clock;
        clock.start();
        const auto rows = viewContext().fetch<Notes>(request.predicate, request.sortBy, 200, shortNoteTexts());
        raw << clock.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(rows);
        // (each fetch adds 200 rows: 14 of each model's stay within the store)
        for (const bool background : {round % 2 == 0, round % 2 == 1}) {
            (background ? nearTopBackground : nearTop) << timedFetch(*model, background);
            (background ? deepBackground : deep) << timedFetch(*deepModel, background);
        }
    }
    std::printf("the storage list's next batch of 200, medians of 7 (ms): a plain fetch of 200 rows %.1f; here, "
                "near the top %.1f, after %d rows %.1f; in the background (the longest main-thread turn), near the "
                "top %.1f, after %d rows %.1f\n",
                median(raw), median(nearTop), notes - 3200, median(deep), median(nearTopBackground), notes - 3200,
                median(deepBackground));
    std::fflush(stdout);
}

// Ctrl+Down and End in a storage window just opened (its first batch read),
// its first row current and named to a screen reader listening on the
// accessibility layer (listenLikeAReader()), against End in the bare window,
// the sides taking turns: the longest main-thread turn from the key until the
// list shows its end (all its rows read, then the window idle a moment), and
// the time until then. Then, with every row read: a save that brings the
// last note to the top (the longest turn until the list shows it there; the
// bare window moves its last row to the top), a reader's look at the last
// row (found by its note, then its state and name; the mean of 50) and the
// process's resident memory (taken before the save). Then the user's own pins as the row menu writes
// them (togglePiningFromUi(), actionPinUpOrDownFromUi()), the last row the
// focused one: "Pin Note On Top" of the last row, twice (the longer), "Move
// Pinned Down" and "Move Pinned Up" of the top pinned note, and "Unpin Note"
// of both (the longer); the bare window moves its last row to the top and its
// first row down and up. Last, the links of a row halfway down removed (the
// first change of links the list sees; the bare window changes a row's
// text). Goal: no turn over 50 ms at any size, and under
// 400 MB at 100,000 notes.
void toTheEnd(int notes)
{
    settleStore();
    bench::listenLikeAReader();
    enum End { bareEnd, ctrlDown, end, ends };
    const char *const names[ends] = {"bare window, End", "storage list, Ctrl+Down", "storage list, End"};
    QList<double> longest[ends], cpu[ends], reached[ends], moved[ends], looked[ends], resident[ends];
    QList<double> linksRemoved[ends];
    QList<double> pinned[ends], movedDown[ends], movedUp[ends], unpinned[ends];
    QString heap[ends]; // of the last round
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < ends; ++k) {
            const End side = End((k + round) % ends);
            std::unique_ptr<BareWindow> bareWindow;
            std::unique_ptr<bench::StorageWindow> storageWindow;
            QAbstractItemView *list = nullptr;
            NoteRowsModel *model = nullptr;
            std::function<bool()> done = [] { return true; };
            if (side == bareEnd) {
                bareWindow = std::make_unique<BareWindow>();
                bareWindow->window.show();
                list = bareWindow->list;
            } else {
                storageWindow = std::make_unique<bench::StorageWindow>();
                storageWindow->window.show();
                list = storageWindow->screen->storageList();
                model = storageWindow->screen->storageModel();
                done = [model] { return !model->canFetchMore({}); };
            }
            idle();
            list->setFocus();
            list->setCurrentIndex(list->model()->index(0, 0));
            idle();
            TimedApplication &app = timed();
            app.resetTurns();
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = bench::threadCpuMs();
            if (side == ctrlDown)
                QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
            else
                QTest::keyClick(list, Qt::Key_End);
            app.noteTurn({clock.nsecsElapsed() / 1e6, bench::threadCpuMs() - cpuBefore, QStringLiteral("key")});
            // (a list that stops short of its end is given up after two minutes)
            while (!done() && clock.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!done())
                std::fprintf(stderr, "  %s: the end not reached in two minutes\n", names[side]);
            reached[side] << clock.nsecsElapsed() / 1e6;
            idle();
            app.printLongTurns(names[side]);
            longest[side] << app.longestMs();
            cpu[side] << app.mostCpuMs;
            resident[side] << bench::statusMegabytes("VmRSS");
            heap[side] = bench::heapBreakdown() +
                         QStringLiteral(", the window's connection's page cache %1")
                             .arg(bench::cacheMegabytes(sqliteHandleOf(viewContext().connectionName())), 0, 'f', 0);

            // The last note saved, coming to the top.
            if (!model) {
                moved[side] << longestOf([&] {
                                   QStandardItemModel &rows = bareWindow->model;
                                   rows.insertRow(0, rows.takeRow(rows.rowCount() - 1));
                               }).ms;
            } else {
                const QString last = model->keyAt(model->noteCount() - 1);
                moved[side] << longestOf([&] {
                                   Notes note =
                                       *viewContext().fetchFirst<Notes>(Predicate::equals("postId", last), {}).value();
                                   note.title = QStringLiteral("Saved ") + note.title;
                                   note.tsSaved = QDateTime::currentMSecsSinceEpoch();
                                   viewContext().update(note);
                                   PersistenceController::shared().saveContextUi();
                               }).ms;
                if (model->keyAt(0) != last)
                    std::fprintf(stderr, "  %s: the saved note is not at the top\n", names[side]);
            }

            // A reader's look at the last row.
            QAccessibleInterface *listReader = QAccessible::queryAccessibleInterface(list);
            const int lastRow = model ? model->noteCount() - 1 : list->model()->rowCount() - 1;
            const QString lastKey = model ? model->keyAt(lastRow) : QString();
            QElapsedTimer look;
            look.start();
            for (int i = 0; i < 50; ++i) {
                const int row = model ? storageWindow->screen->storageList()->indexOfKey(lastKey).row() : lastRow;
                QAccessibleInterface *rowReader = listReader->child(row);
                benchmark::DoNotOptimize(rowReader->state());
                benchmark::DoNotOptimize(rowReader->text(QAccessible::Name));
            }
            looked[side] << look.nsecsElapsed() / 1e6 / 50;

            // The user's own pins, the last row focused.
            list->setCurrentIndex(list->model()->index(lastRow, 0));
            idle();
            if (!model) {
                QStandardItemModel &rows = bareWindow->model;
                const auto moveRow = [&rows](int from, int to) { rows.insertRow(to, rows.takeRow(from)); };
                pinned[side] << longestOf([&] { moveRow(rows.rowCount() - 1, 0); }).ms;
                movedDown[side] << longestOf([&] { moveRow(0, 1); }).ms;
                movedUp[side] << longestOf([&] { moveRow(1, 0); }).ms;
                unpinned[side] << longestOf([&] { moveRow(0, rows.rowCount() - 1); }).ms;
                linksRemoved[side] << longestOf([&] {
                                          rows.item(rows.rowCount() / 2)->setText(QStringLiteral("No links"));
                                      }).ms;
                continue;
            }
            PersistenceController &store = PersistenceController::shared();
            QStringList pins;
            double pin = 0, unpin = 0;
            for (int k = 0; k < 2; ++k) {
                const QString key = model->keyAt(model->noteCount() - 1);
                const WaitingChange shown{{{QStringLiteral("storagePosition"), QVariant::fromValue(qint64(1))}}};
                pin = std::max(pin, longestOf([&] { togglePiningFromUi(store, key, {}, {{key, shown}}); }).ms);
                if (model->keyAt(0) != key)
                    std::fprintf(stderr, "  %s: the pinned note is not at the top\n", names[side]);
                pins.prepend(key);
            }
            pinned[side] << pin;
            movedDown[side] << longestOf([&] { actionPinUpOrDownFromUi(store, pins.first(), false); }).ms;
            if (model->keyAt(1) != pins.first())
                std::fprintf(stderr, "  %s: the pinned note did not move down\n", names[side]);
            movedUp[side] << longestOf([&] { actionPinUpOrDownFromUi(store, pins.first(), true); }).ms;
            if (model->keyAt(0) != pins.first())
                std::fprintf(stderr, "  %s: the pinned note did not move up\n", names[side]);
            for (const QString &key : std::as_const(pins)) {
                const WaitingChange shown{{{QStringLiteral("storagePosition"), QVariant::fromValue(qint64(0))}}};
                unpin = std::max(unpin, longestOf([&] { togglePiningFromUi(store, key, {}, {{key, shown}}); }).ms);
            }
            unpinned[side] << unpin;

            // The links of a row halfway down removed: the first change of
            // links the list sees (the bare window changes a row's text).
            const QString halfway = model->keyAt(model->noteCount() / 2);
            linksRemoved[side] << longestOf([&] {
                                      viewContext().removeWhere<Links>(Predicate::equals("postId", halfway));
                                      PersistenceController::shared().saveContextUi();
                                  }).ms;
            if (!storageWindow->screen->storageList()
                     ->indexOfKey(halfway)
                     .data(NoteRowsModel::ExtrasRole)
                     .value<NoteRowExtras>()
                     .links.isEmpty())
                std::fprintf(stderr, "  %s: the row still shows its links\n", names[side]);
        }
    }
    std::printf("%d notes, to the end of the list, a row focused and a reader listening, medians of 3 rounds (ms):\n",
                notes);
    for (int side = 0; side < ends; ++side)
        std::printf("  %-24s longest turn %7.1f (most CPU in a turn %7.1f), the end shown after %8.1f; then a save "
                    "moving the last row to the top %6.1f, a reader's look at the last row %6.2f; resident %6.0f MB "
                    "(%s)\n",
                    names[side], median(longest[side]), median(cpu[side]), median(reached[side]), median(moved[side]),
                    median(looked[side]), median(resident[side]), qPrintable(heap[side]));
    std::printf("%d notes, the user's own pins in the list read to its end, the last row focused, medians of 3 "
                "rounds, the longest turn (ms):\n",
                notes);
    for (int side = 0; side < ends; ++side)
        std::printf("  %-24s Pin Note On Top of the last row %6.1f, Move Pinned Down %6.1f, Move Pinned Up %6.1f, "
                    "Unpin Note %6.1f; then the links of a row halfway removed %6.1f\n",
                    names[side], median(pinned[side]), median(movedDown[side]), median(movedUp[side]),
                    median(unpinned[side]), median(linksRemoved[side]));
    std::fflush(stdout);
}

// 600 notes (more than one notice's own read follows) edited while a
// storage window's list is scrolled some 2,000 rows down, its current row
// the last loaded one, against End in the bare window, the sides taking
// turns: the longest main-thread turn from the write until the list shows
// it (then the window idle a moment). The edit is a save of the user's own
// (the save itself apart), or a sync writing on the background context
// while the list is scrolled on to the end of its rows every 20 ms (as a
// wheel does). Goal: no turn over 50 ms. TSY_BENCH_ONLY=changes runs only
// these, at 10,000 notes.
void manyChanged(int notes)
{
    settleStore();
    enum Change { bareEnd, ownSave, synced, changes };
    const char *const names[changes] = {"bare window, End", "a save of 600 notes", "600 notes synced, scrolling"};
    QStringList edited;
    {
        const FetchRequest<Notes> request = storageNotesFetchRequest();
        const auto all = viewContext().fetch<Notes>(request.predicate, request.sortBy);
        for (qsizetype i = 3; i < all.value().size() && edited.size() < 600; i += notes / 600)
            edited << all.value().at(i).postId;
    }
    // Each round's edit brings the notes to the top of the list.
    qint64 savedAt = QDateTime::currentMSecsSinceEpoch();
    const auto edit = [&edited](StoreContext &context, qint64 at) {
        const auto read = context.fetch<Notes>(Predicate::in("postId", edited), {});
        for (Notes note : read.value()) {
            note.title = QStringLiteral("Edited %1 ").arg(at) + note.title.left(20);
            note.tsSaved = at++;
            context.update(note);
        }
    };
    QList<double> longest[changes];
    for (int round = 0; round < 5; ++round) {
        for (int k = 0; k < changes; ++k) {
            const Change side = Change((k + round) % changes);
            TimedApplication &app = timed();
            if (side == bareEnd) {
                BareWindow bareWindow;
                bareWindow.window.show();
                idle();
                bareWindow.list->setFocus();
                longest[side] << longestOf([&] { QTest::keyClick(bareWindow.list, Qt::Key_End); }).ms;
                continue;
            }
            bench::StorageWindow window;
            window.window.show();
            idle();
            NoteListView *list = window.screen->storageList();
            NoteRowsModel *model = window.screen->storageModel();
            QScrollBar *bar = list->verticalScrollBar();
            for (int i = 0; i < 12 && model->rowCount() < 2000; ++i) {
                bar->setValue(bar->maximum());
                idle(100);
            }
            list->setFocus();
            list->setCurrentIndex(model->index(model->rowCount() - 1, 0));
            idle();
            bool shown = false;
            const auto show = [&shown] { shown = true; };
            QObject::connect(model, &QAbstractItemModel::modelReset, &app, show);
            QObject::connect(model, &QAbstractItemModel::rowsMoved, &app, show);
            QObject::connect(model, &QAbstractItemModel::dataChanged, &app, show);
            savedAt += 1000;
            QElapsedTimer clock;
            clock.start();
            std::thread writer;
            if (side == ownSave) {
                edit(viewContext(), savedAt);
                PersistenceController::shared().saveContextUi();
            } else {
                // As the sync engine writes an answer, from a work thread.
                writer = std::thread([&] {
                    ApplyingChanges applying(PersistenceController::shared().changes());
                    PersistenceController::shared().performAndWait([&](StoreContext &background) {
                        edit(background, savedAt);
                        PersistenceController::shared().saveContextBackground();
                    });
                });
            }
            app.resetTurns();
            while (!shown && clock.elapsed() < 60000) {
                if (side == synced) {
                    QElapsedTimer turn;
                    turn.start();
                    const double cpu = bench::threadCpuMs();
                    bar->setValue(bar->maximum());
                    app.noteTurn({turn.nsecsElapsed() / 1e6, bench::threadCpuMs() - cpu, QStringLiteral("scroll")});
                }
                const qint64 until = clock.elapsed() + 20;
                while (clock.elapsed() < until)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (writer.joinable())
                writer.join();
            if (!shown)
                std::fprintf(stderr, "  %s: the change not shown in a minute\n", names[side]);
            idle();
            app.printLongTurns(names[side]);
            longest[side] << app.longestMs();
        }
    }
    std::printf("%d notes, 600 of them edited while the list is scrolled, the longest main-thread turn until the "
                "list shows it, medians of 5 rounds (ms):\n",
                notes);
    for (int side = 0; side < changes; ++side)
        std::printf("  %-28s %7.1f\n", names[side], median(longest[side]));
    std::fflush(stdout);
}

// The two parents of the child lists' benchmarks: a note with 20 children
// and one with 20,000, the newest notes of the storage list.
struct Parents {
    QString few, many;
};
Parents storeParents()
{
    Parents parents;
    StoreContext &view = viewContext();
    QRandomGenerator rng(20261215);
    int index = 1000000;
    for (const int count : {20, 20000}) {
        const QString parent = bench::insertServiceNote(view, rng, index++).postId;
        (count == 20 ? parents.few : parents.many) = parent;
        for (int i = 0; i < count; ++i) {
            bench::ServiceNote child = bench::serviceNote(rng, index++);
            child.note.idParent = parent;
            child.note.isOnWorkroomFirstLevel = 0;
            bench::insertServiceNote(view, child);
            if (i % 1000 == 999)
                PersistenceController::shared().saveContextUi();
        }
        PersistenceController::shared().saveContextUi();
    }
    settleStore();
    return parents;
}

// A note window's child list over a note with 20 children and one with
// 20,000, in a scrolling page of 500x800 as a note window shows it, against
// the bare window, the sides taking turns: the longest main-thread turn from
// making it until it has painted and the window has idled. Goal: the note
// with 20,000 children no slower than the one with 20. In the last round,
// each list is scrolled through to its end a page at a time and closed:
// the resident memory that added, and what stayed.
void childLists(const Parents &stored)
{
    enum Side { bareSide, few, many, sides };
    const char *const names[sides] = {"bare window", "20 children", "20,000 children"};
    const QString parents[sides] = {QString(), stored.few, stored.many};
    bench::StorageWindow host;
    ScreenFactories screens;
    ScreenHooks hooks;
    installBrowserScreens(screens, hooks);
    QList<double> longest[sides];
    double scrolled[sides] = {}, kept[sides] = {};
    QString scrolledHeap[sides], keptHeap[sides];
    for (int round = 0; round < 5; ++round) {
        for (int k = 0; k < sides; ++k) {
            const Side side = Side((k + round) % sides);
            std::unique_ptr<BareWindow> bareWindow;
            std::unique_ptr<QScrollArea> page;
            const Longest opened = longestOf([&] {
                if (side == bareSide) {
                    bareWindow = std::make_unique<BareWindow>();
                    bareWindow->window.show();
                    bareWindow->window.grab();
                    return;
                }
                page = std::make_unique<QScrollArea>();
                auto *content = new QWidget;
                auto *column = new QVBoxLayout(content);
                column->addWidget(hooks.childNotesList(parents[side], host.env, nullptr));
                page->setWidget(content);
                page->setWidgetResizable(true);
                page->resize(500, 800);
                page->show();
                page->grab();
            });
            longest[side] << opened.ms;
            if (round < 4 || !page)
                continue;
            // Last round: scrolled through to the end a page at a time, as a
            // wheel does, then closed.
            const double before = bench::statusMegabytes("VmRSS");
            QScrollBar *bar = page->verticalScrollBar();
            const QAbstractItemModel *rows = page->widget()->findChild<NoteListView *>()->model();
            QElapsedTimer clock;
            clock.start();
            while ((bar->value() < bar->maximum() || rows->canFetchMore({})) && clock.elapsed() < 300000) {
                bar->setValue(bar->value() + page->viewport()->height());
                QCoreApplication::processEvents();
            }
            idle();
            scrolled[side] = bench::statusMegabytes("VmRSS") - before;
            scrolledHeap[side] = bench::heapBreakdown();
            page.reset();
            idle();
            kept[side] = bench::statusMegabytes("VmRSS") - before;
            keptHeap[side] = bench::heapBreakdown();
        }
    }
    std::printf("a note window's child list, the longest main-thread turn opening it, medians of 5 rounds (ms); "
                "the resident memory it added once scrolled through, and kept once closed (MB):\n");
    for (int side = 0; side < sides; ++side)
        std::printf("  %-16s %7.1f; scrolled through %+6.0f (%s), closed %+6.0f (%s)\n", names[side],
                    median(longest[side]), scrolled[side], qPrintable(scrolledHeap[side]), kept[side],
                    qPrintable(keptHeap[side]));
    std::fflush(stdout);
}

// A bare window: a QListView over `count` titles (the baseline of a list of
// so many rows).
struct BareList {
    QMainWindow window;
    QStandardItemModel model;
    QListView *list = new QListView;
    explicit BareList(int count)
    {
        model.setRowCount(count);
        for (int row = 0; row < count; ++row)
            model.setItem(row, new QStandardItem(QStringLiteral("Note %1 of the list").arg(row)));
        list->setModel(&model);
        window.setCentralWidget(list);
        window.resize(500, 800);
    }
};

// A wheel notch down over a widget.
void wheelDown(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent notch(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &notch);
}

// The note with 20 children and the one with 20,000 opened in the storage
// window of the running program (the click on its row that pushes its note
// screen), against a bare window with a QListView of as many rows, the sides
// taking turns: the longest main-thread turn (wall and CPU) from the click
// until the screen has painted and the window idled (the bare window: shown
// and painted); of ten wheel notches down the screen's page, the longest;
// of going back to the storage list (Alt+Left; the bare window closed); then
// the resident memory against before the click, and where the heap is. Goal: the
// note with 20,000 children as quick as the one with 20, and nothing kept.
void noteScreens(const Parents &stored)
{
    enum Side { bare20, few, bare20000, many, sides };
    const char *const names[sides] = {"bare list, 20 rows", "20 children", "bare list, 20,000 rows", "20,000 children"};
    const QString parents[sides] = {QString(), stored.few, QString(), stored.many};
    bench::RunningProgram program;
    MainGroupWindow *window = program.storage;
    NoteListView *storageList = window->findChild<StorageWithSearchScreen *>()->storageList();
    window->show();
    QApplication::setActiveWindow(window); // (Alt+Left goes back in the active window)
    idle();
    QList<double> opened[sides], openedCpu[sides], notch[sides], notchCpu[sides], goingBack[sides], kept[sides];
    QList<double> readRows[sides]; // the children read once the wheel turned
    QString keptHeap[sides];
    for (int round = 0; round < 5; ++round) {
        for (int k = 0; k < sides; ++k) {
            const Side side = Side((k + round) % sides);
            const double before = bench::statusMegabytes("VmRSS");
            std::unique_ptr<BareList> bareList;
            QWidget *page = nullptr; // what the wheel turns over
            Longest open;
            if (side == bare20 || side == bare20000) {
                open = longestOf([&] {
                    bareList = std::make_unique<BareList>(side == bare20 ? 20 : 20000);
                    bareList->window.show();
                    bareList->window.grab();
                });
                page = bareList->list->viewport();
            } else {
                // (the bare window, closed, took the activation: Alt+Left goes to the active window)
                window->activateWindow();
                QApplication::setActiveWindow(window);
                idle(50);
                storageList->scrollToKey(parents[side]);
                const QModelIndex row = storageList->indexOfKey(parents[side]);
                const QPoint at = storageList->controlRect(row, {RowControl::noteBlock, 0}).center();
                open = longestOf([&] {
                    QTest::mouseClick(storageList->viewport(), Qt::LeftButton, {}, at);
                    window->grab();
                });
                auto *screen = window->findChild<NoteViewerScreen *>();
                auto *scroll = screen ? screen->findChild<QScrollArea *>() : nullptr;
                if (!scroll) {
                    std::fprintf(stderr, "  %s: no note screen\n", names[side]);
                    return;
                }
                page = scroll->viewport();
            }
            opened[side] << open.ms;
            openedCpu[side] << open.cpuMs;
            Longest notches;
            for (int i = 0; i < 10; ++i)
                notches.take(longestOf([&] { wheelDown(page); }));
            notch[side] << notches.ms;
            notchCpu[side] << notches.cpuMs;
            if (!bareList)
                if (auto *children = window->findChild<QAbstractItemView *>(QStringLiteral("childNotesList")))
                    readRows[side] << children->model()->rowCount();
            const bool back = !bareList;
            goingBack[side] << longestOf([&] {
                                   if (back)
                                       QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
                                   bareList.reset();
                               }).ms;
            if (back && window->findChild<NoteViewerScreen *>()) {
                std::fprintf(stderr, "  %s: still on the note screen\n", names[side]);
                return;
            }
            kept[side] << bench::statusMegabytes("VmRSS") - before;
            keptHeap[side] = bench::heapBreakdown();
        }
    }
    std::printf("a note opened in the storage window, medians of 5 rounds: the longest main-thread turn of the click "
                "(most CPU), of ten wheel notches (most CPU), of going back (ms); the resident memory kept once back "
                "(MB):\n");
    for (int side = 0; side < sides; ++side)
        std::printf("  %-24s opening %6.1f (%6.1f), a wheel notch %6.1f (%6.1f), going back %6.1f; kept %+6.0f (%s); "
                    "children read %.0f\n",
                    names[side], median(opened[side]), median(openedCpu[side]), median(notch[side]),
                    median(notchCpu[side]), median(goingBack[side]), median(kept[side]), qPrintable(keptHeap[side]),
                    readRows[side].isEmpty() ? 0.0 : median(readRows[side]));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    keepLargeBuffersReturnable(); // as the program starts
    QTemporaryDir data;
    bench::useBenchProfile(data);
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_long_lists"));
    bench::signInForBenchmarks();
    benchmark::Initialize(&argc, argv);
    // TSY_BENCH_NOTES=10000 stops after the first size.
    const int last = qEnvironmentVariableIntValue("TSY_BENCH_NOTES");
    int stored = 0;
    for (const int notes : {10000, 100000}) {
        if (last > 0 && notes > last)
            break;
        addNotes(stored, notes);
        stored = notes;
        // TSY_BENCH_ONLY=end: only the keys that go to the end of the list;
        // =windows: only the three windows opened, typed into and scrolled;
        // =children: only the child lists (after the 10,000 notes);
        // =noteScreens: only the notes opened in the storage window.
        const QString only = qEnvironmentVariable("TSY_BENCH_ONLY");
        if (only.isEmpty() || only == QLatin1String("windows"))
            run(notes);
        if (only.isEmpty())
            nextBatch(notes);
        if (only.isEmpty() || only == QLatin1String("end"))
            toTheEnd(notes);
        if (only == QLatin1String("children") || only == QLatin1String("noteScreens")) {
            const Parents parents = storeParents();
            if (only == QLatin1String("children"))
                childLists(parents);
            noteScreens(parents);
            break;
        }
        if (only == QLatin1String("changes")) {
            manyChanged(notes);
            break;
        }
    }
    benchmark::Shutdown();
    return 0;
}
