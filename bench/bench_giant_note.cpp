// A note from the service with a 5 MB title and a 20 MB comment, among 2,000
// realistic notes (the shared maker in BenchText), in the running program's
// windows: the main thread's longest stall (goal < 100 ms) while
// - it comes into the open storage list, as a sync writes it, and is drawn;
// - a sync changes its comment;
// - the user pins it (the store write the row's command makes);
// - a Ctrl+click on its row opens it in a note window, which is drawn;
// - the user deletes it forever from the bin (its move to the bin not timed);
// - Ctrl+1 in the note window of its parent (20 children) opens it;
// - in its note window, Ctrl+E brings the question (the giant note is over
//   the editor's limits) or the edit sheet, "Edit Shortened" the sheet, a
//   key typed in the comment, Ctrl+S stores the edit;
// - "Mark In Comment" marks its private comment (the store write the row's
//   command makes).
// Each step beside the same step with an ordinary note (1-4 KB texts), the
// two alternating in one run; medians of the longest stalls and their ratio.

#include "BenchMedian.h"
#include "BenchProfile.h"
#include "BenchStorageWindow.h"
#include "BenchText.h"
#include "app/NavigationStack.h"
#include "app/NoteCommands.h"
#include "app/NoteViewer.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "app/main/Screens.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "editor/NoteEditSheet.h"
#include "store/DeleteNoteManager.h"
#include "store/LiveListModel.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "store/Pinning.h"
#include "store/StorageUser.h"
#include "store/StoreChanges.h"
#include "store/SyncedRows.h"
#include "viewer/NoteViewerScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

using namespace tsy;
using bench::median;

namespace
{

const QString uid = QStringLiteral("u1abcdefgh");

StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}

void addNotes(int count)
{
    QRandomGenerator rng(20240601);
    for (int i = 0; i < count; ++i) {
        Notes note = bench::randomNote(rng, i);
        viewContext().insert(note);
    }
    PersistenceController::shared().saveContextUi();
}

// Seconds on the monotonic clock, the clock `perf record -k CLOCK_MONOTONIC`
// stamps its samples with.
double monotonicSeconds()
{
    return QDeadlineTimer::current().deadlineNSecs() / 1e9;
}

// The longest gap between the main thread's turns while it runs. With
// TSY_BENCH_MARKS set, each timed step prints when it started and stopped
// and when its longest gap ended, to find the step's samples in a profile.
class StallProbe
{
  public:
    StallProbe()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double gap = m_tick.nsecsElapsed() / 1e6;
            if (gap > m_longest) {
                m_longest = gap;
                m_longestEnd = monotonicSeconds();
            }
            m_tick.start();
        });
    }
    void start()
    {
        if (m_marks)
            std::printf("[step started at %.6f s]\n", monotonicSeconds());
        m_longest = 0;
        m_tick.start();
        m_timer.start(1);
    }
    double stop()
    {
        m_timer.stop();
        const double last = m_tick.nsecsElapsed() / 1e6;
        if (last > m_longest) {
            m_longest = last;
            m_longestEnd = monotonicSeconds();
        }
        if (m_marks)
            std::printf("[step stopped at %.6f s; longest gap %.1f ms, ended at %.6f s]\n", monotonicSeconds(),
                        m_longest, m_longestEnd);
        return m_longest;
    }

  private:
    QTimer m_timer;
    QElapsedTimer m_tick;
    double m_longest = 0;
    double m_longestEnd = 0;
    const bool m_marks = qEnvironmentVariableIsSet("TSY_BENCH_MARKS");
};

// Runs the event loop until `done` holds and the store's background context
// has nothing left to do (a giant note's search index is made there), then
// 300 ms more (late notices, extras, paints); false when `done` never held
// within `limitMs` (10 minutes unless told).
bool settle(const std::function<bool()> &done, qint64 limitMs = 600000)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool reached = done();
    // Idle: two empty blocks in a row come back from it within 50 ms.
    for (int quick = 0; quick < 2 && limit.elapsed() < 600000;) {
        auto back = std::make_shared<QAtomicInt>(0);
        QElapsedTimer roundTrip;
        roundTrip.start();
        PersistenceController::shared().perform([back](StoreContext &) { back->storeRelease(1); });
        while (!back->loadAcquire())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        quick = roundTrip.elapsed() < 50 ? quick + 1 : 0;
    }
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return reached;
}

// Written as the sync engine writes a service answer: on the background
// context, while the feed says an answer is applied.
void writeAsSync(const Notes &note)
{
    PersistenceController::shared().perform([note](StoreContext &background) {
        const ApplyingChanges applying(PersistenceController::shared().changes());
        upsertSyncedNotes(background, {note});
        PersistenceController::shared().saveContextBackground();
    });
}

struct Figures {
    QList<double> listed, synced, pinned, opened, deleted;
    QList<double> asked, agreed, typed, saved, marked;
};

// The visible top-level widget of type T (a dialog or a sheet), or null.
template <class T> T *shownTop()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(top); found && found->isVisible())
            return found;
    return nullptr;
}

// The start (16 characters) of one stored text of the note, read on the
// store's background context: reaching any text of the giant note walks
// megabytes of its row, which the main thread, whose stalls are timed, must
// not do for the benchmark's own checks.
class StoredTextCheck
{
  public:
    StoredTextCheck(const QString &id, const char *column) : m_id(id), m_column(QString::fromLatin1(column)) {}

    // The latest answer of the store; asks again when it has answered.
    QString latest()
    {
        if (!m_state->pending.loadAcquire()) {
            m_state->pending.storeRelease(1);
            PersistenceController::shared().perform([state = m_state, id = m_id, column = m_column](StoreContext &bg) {
                const auto found = bg.fetch<Notes>(Predicate::equals("postId", id), {}, 1, TextCut{{column}, 16});
                QString value;
                if (found && !found.value().isEmpty()) {
                    const Notes &note = found.value().first();
                    value = column == QLatin1String("comment") ? note.comment : note.privateComment;
                }
                const QMutexLocker lock(&state->mutex);
                state->value = value;
                ++state->answers;
                state->pending.storeRelease(0);
            });
        }
        const QMutexLocker lock(&m_state->mutex);
        return m_state->value;
    }
    // The current stored value, waited for (outside the timed steps).
    QString now()
    {
        const int before = answers();
        // The second answer from now was read after this call.
        while (answers() < before + 2) {
            latest();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return latest();
    }

  private:
    int answers()
    {
        const QMutexLocker lock(&m_state->mutex);
        return m_state->answers;
    }
    struct State {
        QMutex mutex;
        QString value;
        int answers = 0;
        QAtomicInt pending = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    QString m_id;
    QString m_column;
};

// In the note's window, as the user edits it: Ctrl+E (the question over a
// note past the editor's limits, then "Edit Shortened"), a key typed at the
// start of the comment, Ctrl+S; then "Mark In Comment" on its private
// comment. Each stall until what the user waits for is shown or stored.
void editRound(MainGroupWindow *window, const QString &id, Figures &out)
{
    StallProbe probe;
    window->activateWindow();
    QCoreApplication::processEvents();
    probe.start();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_E, Qt::ControlModifier);
    // How long the user waits for it (a long note is read off the main thread).
    QElapsedTimer waited;
    waited.start();
    qint64 cameAfter = -1;
    settle([&] {
        const bool came = shownTop<QMessageBox>() || shownTop<NoteEditSheet>();
        if (came && cameAfter < 0)
            cameAfter = waited.elapsed();
        return came;
    });
    out.asked << probe.stop();
    std::printf("(the question or the sheet came %lld ms after Ctrl+E)\n", cameAfter);
    if (QMessageBox *question = shownTop<QMessageBox>()) {
        QAbstractButton *agree = nullptr;
        for (QAbstractButton *button : question->buttons())
            if (button->text() == QStringLiteral("Edit Shortened"))
                agree = button;
        probe.start();
        if (agree)
            agree->click();
        settle([] { return shownTop<NoteEditSheet>() != nullptr; });
        out.agreed << probe.stop();
    }
    NoteEditSheet *sheet = shownTop<NoteEditSheet>();
    if (!sheet) {
        std::printf("(no edit sheet came)\n");
        return;
    }
    QTextEdit *editor = sheet->textEditor();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QCoreApplication::processEvents();
    probe.start();
    QTest::keyClick(editor, Qt::Key_X);
    settle([] { return true; });
    out.typed << probe.stop();

    probe.start();
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    StoredTextCheck comment(id, "comment");
    const bool saved = settle([&] { return comment.latest().startsWith(QLatin1Char('x')); });
    out.saved << probe.stop();

    StoredTextCheck privateComment(id, "privateComment");
    const QString before = privateComment.now();
    probe.start();
    if (const std::optional<QString> marked = markedPrivateComment(before))
        savePrivateCommentFromUi(PersistenceController::shared(), id, *marked, {});
    const bool marked = settle([&] { return privateComment.latest() != before; });
    out.marked << probe.stop();
    if (!saved || !marked)
        std::printf("(an edit step did not finish: saved %d, marked %d)\n", saved, marked);
}

// One round over `note`: listed, changed by a sync, pinned, opened in a
// note window, moved to the bin and deleted forever from there.
void oneRound(TsyApp &app, StorageWithSearchScreen *screen, const Notes &note, Figures &out)
{
    MainGroupWindow *storage = app.windows().mainWindows().value(0);
    NoteRowsModel *rows = screen->storageModel();
    StallProbe probe;
    const QString id = note.postId;
    const auto shownNote = [rows, id] {
        const int row = rows->rowOf(id);
        return row < 0 ? Notes() : rows->index(row).data(NoteRowsModel::NoteRole).value<Notes>();
    };

    QElapsedTimer clock;
    clock.start();
    probe.start();
    writeAsSync(note);
    const bool listed = settle([&] { return rows->rowOf(id) >= 0; });
    screen->storageList()->scrollToKey(id);
    storage->grab();
    QCoreApplication::processEvents();
    out.listed << probe.stop();
    std::printf("(listed after %.0f ms)\n", clock.nsecsElapsed() / 1e6);
    clock.start();

    Notes changed = note;
    changed.comment.append(QStringLiteral(" changed"));
    changed.tsSaved += 1;
    probe.start();
    writeAsSync(changed);
    const bool synced = settle([&] { return shownNote().tsSaved == changed.tsSaved; });
    storage->grab();
    QCoreApplication::processEvents();
    out.synced << probe.stop();
    std::printf("(synced after %.0f ms)\n", clock.nsecsElapsed() / 1e6);

    probe.start();
    clock.start();
    togglePiningFromUi(PersistenceController::shared(), id); // as the row's "Pin Note On Top" does
    std::printf("(the pin command returned after %.0f ms)\n", clock.nsecsElapsed() / 1e6);
    const bool pinned = settle([&] { return shownNote().storagePosition != 0; });
    screen->storageList()->scrollToKey(id);
    storage->grab();
    QCoreApplication::processEvents();
    out.pinned << probe.stop();

    // Ctrl+click on its text, as the user opens a note in a window of its own.
    NoteListView *list = screen->storageList();
    const QModelIndex index = rows->index(rows->rowOf(id));
    const QRect block = list->rowDelegate()->layoutFor(index).noteBlock;
    const QPoint at = list->visualRect(index).topLeft() + QPoint(block.left() + 24, block.top() + 56);
    probe.start();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    MainGroupWindow *window = nullptr;
    const bool opened = settle([&] {
        window = app.windows().mainWindowFor(NoteViewer{id});
        return window && window->isVisible();
    });
    if (window)
        window->grab();
    QCoreApplication::processEvents();
    out.opened << probe.stop();
    if (window)
        editRound(window, id, out);

    if (window)
        window->close();
    // As the row's "Delete To Bin", then the bin's "Delete Forever", do.
    PersistenceController &store = PersistenceController::shared();
    deleteNoteFromUi(store, id);
    const auto stored = [id] {
        const StoreResult<qint64> found = viewContext().count<Notes>(Predicate::equals("postId", id));
        return found ? found.value() : qint64(-1);
    };
    const auto status = [id] {
        qint64 found = -1;
        viewContext().select(QStringLiteral("SELECT idPostStatus FROM Notes WHERE postId = ?"), {id},
                             [&found](const QSqlQuery &q) { found = q.value(0).toLongLong(); });
        return found;
    };
    const bool binned = settle([&] { return rows->rowOf(id) < 0 && status() == 3; });
    probe.start();
    deleteNoteFromUi(store, id);
    const bool deleted = settle([&] { return stored() == 0; });
    out.deleted << probe.stop();

    if (!listed || !synced || !pinned || !opened || !binned || !deleted)
        std::printf("(a step did not finish within 10 minutes: listed %d, synced %d, pinned %d, opened %d, binned %d, "
                    "deleted %d)\n",
                    listed, synced, pinned, opened, binned, deleted);
}

// Ctrl+1 in the note window of `parentId`, whose newest child is `first`:
// the longest stall until the child's viewer is shown; back with Alt+Left.
double openFirstChildByKey(TsyApp &app, const QString &parentId, const QString &first)
{
    MainGroupWindow *window = app.windows().mainWindowFor(NoteViewer{parentId});
    auto *root = window ? window->findChild<NoteViewerScreen *>() : nullptr;
    NavigationStack *stack = root ? NavigationStack::of(root) : nullptr;
    if (!stack)
        return -1;
    const auto shown = [stack, first] {
        auto *top = qobject_cast<NoteViewerScreen *>(stack->topScreen());
        return top && top->postId() == first && top->isVisible();
    };
    StallProbe probe;
    probe.start();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root, Qt::Key_1, Qt::ControlModifier);
    const bool opened = settle(shown);
    window->grab();
    QCoreApplication::processEvents();
    const double stall = probe.stop();
    stack->pop(stack->topScreen());
    settle([stack] { return stack->depth() == 0; });
    return opened ? stall : -1;
}

void printLine(const char *step, const QList<double> &giant, const QList<double> &ordinary)
{
    std::printf("%-44s giant note median %7.1f ms (max %7.1f), ordinary note %5.1f ms: %5.1fx (goal: giant < 100 ms)\n",
                step, median(giant), *std::max_element(giant.cbegin(), giant.cend()), median(ordinary),
                median(giant) / std::max(0.1, median(ordinary)));
}

void giantNoteStalls()
{
    bench::RunningProgram program;
    TsyApp &app = program.app;
    MainGroupWindow *storage = program.storage;
    auto *screen = storage->findChild<StorageWithSearchScreen *>();

    QRandomGenerator rng(30);
    Notes giant;
    giant.postId = uid + QStringLiteral("_giant");
    giant.title = bench::randomText(rng, 5 * 1024 * 1024);
    giant.comment = bench::randomText(rng, 20 * 1024 * 1024);
    giant.idPostStatus = 1;
    giant.isOnWorkroomFirstLevel = 1;
    giant.tsCreated = giant.tsSaved = 1900000000000;
    Notes ordinary = bench::randomNote(rng, 0);
    ordinary.postId = uid + QStringLiteral("_ordinary");
    ordinary.tsCreated = ordinary.tsSaved = 1900000000000;

    Figures big, small;
    // TSY_BENCH_ROUNDS=1 for a quicker run under a profiler (TSY_BENCH_MARKS: StallProbe).
    const int rounds =
        qEnvironmentVariableIsSet("TSY_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("TSY_BENCH_ROUNDS") : 3;
    for (int round = 0; round < std::max(1, rounds); ++round) {
        oneRound(app, screen, giant, big);
        oneRound(app, screen, ordinary, small);
        std::printf("(round %d: giant note listed %.0f / synced %.0f / pinned %.0f / opened %.0f / deleted %.0f ms; "
                    "Ctrl+E %.0f / agreed %.0f / typed %.0f / saved %.0f / marked %.0f ms)\n",
                    round + 1, big.listed.last(), big.synced.last(), big.pinned.last(), big.opened.last(),
                    big.deleted.last(), big.asked.value(round, -1), big.agreed.value(round, -1),
                    big.typed.value(round, -1), big.saved.value(round, -1), big.marked.value(round, -1));
    }
    printLine("listed (written by a sync) and drawn:", big.listed, small.listed);
    printLine("its comment changed by a sync:", big.synced, small.synced);
    printLine("pinned by the user:", big.pinned, small.pinned);
    printLine("opened in a note window (Ctrl+click):", big.opened, small.opened);
    printLine("deleted forever from the bin:", big.deleted, small.deleted);
    printLine("Ctrl+E: the question (giant) or the sheet:", big.asked, small.asked);
    printLine("\"Edit Shortened\": the sheet (giant), Ctrl+E:", big.agreed, small.asked);
    printLine("a key typed in the comment:", big.typed, small.typed);
    printLine("Ctrl+S: the edit stored:", big.saved, small.saved);
    printLine("\"Mark In Comment\" stored:", big.marked, small.marked);

    // A note with 20 children, the newest of them the giant note (or the
    // ordinary one), in a note window of its own.
    QList<double> keyGiant, keyOrdinary;
    Notes parent = bench::randomNote(rng, 1);
    parent.postId = uid + QStringLiteral("_parent");
    writeAsSync(parent);
    for (int i = 0; i < 19; ++i) {
        Notes child = bench::randomNote(rng, 100 + i);
        child.postId = uid + QStringLiteral("_child%1").arg(i, 4, 10, QLatin1Char('0'));
        child.idParent = parent.postId;
        child.isOnWorkroomFirstLevel = 0;
        writeAsSync(child);
    }
    app.windows().openNoteWindow(parent.postId);
    settle([&] {
        MainGroupWindow *window = app.windows().mainWindowFor(NoteViewer{parent.postId});
        return window && window->isVisible();
    });
    for (int round = 0; round < std::max(1, rounds); ++round) {
        for (const Notes &source : {giant, ordinary}) {
            Notes child = source;
            child.idParent = parent.postId;
            child.isOnWorkroomFirstLevel = 0;
            child.tsSaved = 2000000000000 + round; // the newest child: Ctrl+1
            writeAsSync(child);
            settle([] { return true; });
            (source.postId == giant.postId ? keyGiant : keyOrdinary)
                << openFirstChildByKey(app, parent.postId, child.postId);
            deleteNoteFromUi(PersistenceController::shared(), child.postId);
            deleteNoteFromUi(PersistenceController::shared(), child.postId);
            settle([] { return true; });
        }
    }
    printLine("Ctrl+1 opens it from its parent's window:", keyGiant, keyOrdinary);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    bench::useBenchProfile(data);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_giant_note"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    StorageUser user;
    user.setAppToken(QStringLiteral("token-for-benchmarks"));
    user.setUid(uid);
    user.setTsRateAsked(QDateTime::currentMSecsSinceEpoch()); // no rating prompt over the windows
    benchmark::Initialize(&argc, argv);
    addNotes(2000);
    giantNoteStalls();
    benchmark::Shutdown();
    return 0;
}
