/*
 * Drives note windows of a whole TsyApp against the shared store: each test seeds rows, opens a
 * note window, sends keys, taps and mouse buttons to the viewer on top of the window's navigation
 * stack, then checks the router's path, the window title, the hints and the stored rows.
 * initTestCase builds one app whose editor and private-comment hooks only record what they are
 * asked into m_editRequests and m_commentRequests, so tests read those lists instead of finding
 * sheets. init resets the store to one main note with three children and clears both lists;
 * cleanup closes every window, so no test sees another's windows or rows.
 */
#include "TestEnv.h"
#include "ViewerTestSupport.h"
#include "app/GlobalViewModels.h"
#include "app/NavigationStack.h"
#include "app/Router.h"
#include "app/TsyApp.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"
#include "store/Predicate.h"
#include "store/StorageUser.h"
#include "viewer/NoteViewerScreen.h"
#include "viewer/ViewerScreens.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

using namespace tsy;
using namespace tsy::viewertest;

namespace
{
// The uid set in initTestCase; notes whose ids start with it are the user's own, while
// anotherUsersNoteIsReadOnly uses a different prefix and gets the read-only behaviour.
const QString me = QStringLiteral("user000001");
const QString mainId = me + QStringLiteral("_main000001");

// Builds a minimal note row: tsCreated copies tsSaved, and status defaults to active. The tsSaved
// values given to the children decide their order in the viewer's list.
Notes note(const QString &postId, const QString &parent, const QString &title, qint64 tsSaved,
           qint16 status = PostStatus::active)
{
    Notes n;
    n.postId = postId;
    n.idParent = parent;
    n.title = title;
    n.tsSaved = tsSaved;
    n.tsCreated = tsSaved;
    n.idPostStatus = status;
    return n;
}

// QVERIFY inside this void helper returns only from put, not from the calling test, so a failed
// insert still fails the test but the caller's next lines run.
void put(Notes n)
{
    StoreContext &context = PersistenceController::shared().viewContext();
    // Removing any row with the same postId first makes put act as an update, so stored() never
    // has to choose between duplicates after a test re-puts an edited copy.
    context.removeWhere<Notes>(Predicate::equals("postId", n.postId));
    QVERIFY(context.insert(n));
    // Tests that edit while a window is open wait afterwards with QTRY_* for the viewer to show
    // the saved change.
    PersistenceController::shared().saveContextUi();
}

// Yields the first matching row, or nullopt when the fetch fails or finds nothing; callers
// dereference it where the row must exist, and binNoteIsDeletedForGood checks it is empty after a
// permanent delete.
std::optional<Notes> stored(const QString &postId)
{
    const auto rows = PersistenceController::shared().viewContext().fetch<Notes>(Predicate::equals("postId", postId));
    return rows && !rows.value().isEmpty() ? std::optional<Notes>(rows.value().first()) : std::nullopt;
}

// Taps every button whose text matches exactly; with no match nothing happens, the dialog stays
// open and the test's later checks fail instead.
void press(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            tap(button);
}

// Hint labels, in the order the viewer lists them, for a note the user owns and can edit; compared
// with QCOMPARE, so order counts.
const QStringList allHints = {QStringLiteral("Edit Main Note"),     QStringLiteral("Edit Main Note Comment"),
                              QStringLiteral("Delete Main Note"),   QStringLiteral("Edit Note"),
                              QStringLiteral("Add Child Note"),     QStringLiteral("Open Note by list position"),
                              QStringLiteral("Open in New Window"), QStringLiteral("Scroll to top / bottom")};
// Hints for a note that can't be edited: one in the bin, another user's note, or a note that isn't
// in the store.
const QStringList readOnlyHints = {QStringLiteral("Delete Main Note"), QStringLiteral("Open Note by list position"),
                                   QStringLiteral("Open in New Window"), QStringLiteral("Scroll to top / bottom")};
} // namespace

// Each slot runs on a fresh store from init and with no windows left open, thanks to cleanup.
class TestNoteViewer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TsyApp> m_app;
    // Every NoteEditValues the viewer passed to the editor hook since init, in call order.
    QList<NoteEditValues> m_editRequests;
    // The postIds passed to the private-comment hook since init.
    QStringList m_commentRequests;

    // The note window of postId and its root viewer.
    std::pair<MainGroupWindow *, NoteViewerScreen *> openNote(const QString &postId)
    {
        // Looks the window up by NoteViewer{postId} after asking to open it; returns a pair of
        // nulls when no window was made, and a null viewer when the window holds no
        // NoteViewerScreen.
        m_app->windows().openNoteWindow(postId);
        MainGroupWindow *window = m_app->windows().mainWindowFor(NoteViewer{postId});
        if (!window)
            return {};
        auto *viewer = window->findChild<NoteViewerScreen *>();
        if (viewer) {
            (void)QTest::qWaitForWindowExposed(window);
            // Focus is set after the window is exposed so the first key click reaches the viewer
            // rather than whatever held focus.
            viewer->setFocus();
        }
        return {window, viewer};
    }
    // The viewer on top of the window's stack.
    static NoteViewerScreen *top(MainGroupWindow *window)
    {
        // Null when the top screen isn't a NoteViewerScreen; with nothing pushed, the top is the
        // root viewer that openNote returned.
        return qobject_cast<NoteViewerScreen *>(window->rootView()->navigationStack()->topScreen());
    }
    // Control is the default modifier, so key(viewer, Qt::Key_2) sends Ctrl+2. Focus is set again
    // each time because a pushed screen or dialog may have taken it.
    static void key(NoteViewerScreen *viewer, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        viewer->setFocus();
        QTest::keyClick(viewer, key, modifiers);
    }

  private Q_SLOTS:
    void initTestCase()
    {
        nameTestApplication("tst_noteviewer");
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9"); // nothing listens there
        // Set before the app is built so it already knows which notes belong to the user.
        StorageUser().setUid(me);
        TsyApp::Options options;
        registerViewerScreens(options.hooks, options.screens);
        // Returning nullptr means no sheet widget is made: the request is only recorded, and the
        // viewer stays on top for the next key.
        options.hooks.noteEditSheet = [this](const NoteEditValues &values, const WindowEnv &, QWidget *) {
            m_editRequests << values;
            return nullptr;
        };
        options.hooks.privateCommentSheet = [this](const QString &postId, const WindowEnv &, QWidget *) {
            m_commentRequests << postId;
            return nullptr;
        };
        m_app = std::make_unique<TsyApp>(std::move(options));
    }
    void init()
    {
        StoreContext &context = PersistenceController::shared().viewContext();
        // An empty Predicate clears every row here, so nothing a previous test stored is left
        // over.
        context.removeWhere<Notes>(Predicate());
        context.removeWhere<Links>(Predicate());
        context.removeWhere<Files>(Predicate());
        PersistenceController::shared().saveContextUi();
        put(note(mainId, QString(), QStringLiteral("Trip plans"), 100));
        // The children go in out of time order, so the list order must come from tsSaved, newest
        // first: Ctrl+1 opens _kid0000002 (400), Ctrl+2 _kid0000003 (300), Ctrl+3 _kid0000001
        // (200).
        put(note(me + QStringLiteral("_kid0000001"), mainId, QStringLiteral("Oldest child"), 200));
        put(note(me + QStringLiteral("_kid0000002"), mainId, QStringLiteral("Newest child"), 400));
        put(note(me + QStringLiteral("_kid0000003"), mainId, QStringLiteral("Middle child"), 300));
        m_editRequests.clear();
        m_commentRequests.clear();
    }
    void cleanup() { m_app->windows().closeAll(); }

    // Checks the owned main note's window: title, main row, the "NOTES" label, both add buttons,
    // the child order, the full hints, a live title update and the two edit requests.
    void showsTheNoteItsChildrenAndHints()
    {
        auto [window, viewer] = openNote(mainId);
        QVERIFY(viewer);
        QCOMPARE(window->windowTitle(), QStringLiteral("Trip plans"));
        // QTRY because the main row may appear only after the note has loaded.
        QTRY_VERIFY(viewer->mainRow() && viewer->mainRow()->isVisible());
        QVERIFY(viewer->notesLabel()->isVisible());
        QCOMPARE(viewer->notesLabel()->text(), QStringLiteral("NOTES"));
        QVERIFY(viewer->addNoteButton()->isVisible());
        QVERIFY(viewer->addButton()->isVisible());
        QStringList order;
        for (const QString &childId : viewer->childIds())
            order << stored(childId)->title;
        QCOMPARE(order, (QStringList{QStringLiteral("Newest child"), QStringLiteral("Middle child"),
                                     QStringLiteral("Oldest child")}));
        QCOMPARE(viewer->hintLabels(), allHints);

        // An edit made elsewhere reaches the title.
        Notes edited = *stored(mainId);
        edited.title = QStringLiteral("Trip plans for the whole of next summer");
        put(edited);
        // The window title keeps the first 30 characters, "Trip plans for the whole of ne", and
        // adds "...".
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Trip plans for the whole of ne..."));

        // "Add Note" asks for a new note under this one.
        tap(viewer->addNoteButton());
        QCOMPARE(m_editRequests.size(), 1);
        // An empty postId asks for a new note; parentId places it under the shown note.
        QCOMPARE(m_editRequests[0].postId, QString());
        QCOMPARE(m_editRequests[0].parentId, mainId);
        // Ctrl+E instead asks to edit the shown note itself.
        key(viewer, Qt::Key_E);
        QCOMPARE(m_editRequests.size(), 2);
        QCOMPARE(m_editRequests[1].postId, mainId);
        QCOMPARE(m_editRequests[1].parentId, QString()); // the editor reads the texts itself
    }

    // Ctrl+digit pushes the child at that list position onto the router; Ctrl+[ pops one step and
    // does nothing at the root.
    void digitsPushBracketPops()
    {
        auto [window, viewer] = openNote(mainId);
        QVERIFY(viewer);
        Router *router = window->rootView()->router();
        key(viewer, Qt::Key_2);
        // Ctrl+2 picks the second child by tsSaved, "Middle child" (_kid0000003), and the router's
        // path holds just that one route.
        QCOMPARE(router->path(), QList<Route>{Route::noteViewer(me + QStringLiteral("_kid0000003"))});
        NoteViewerScreen *pushed = top(window);
        QVERIFY(pushed && pushed != viewer);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Middle child"));
        // Only a pushed viewer offers "Navigate Back" among its hints.
        QVERIFY(pushed->hintLabels().contains(QStringLiteral("Navigate Back")));
        key(pushed, Qt::Key_BracketLeft);
        QVERIFY(router->isEmpty());
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Trip plans"));
        key(viewer, Qt::Key_4); // three children
        QVERIFY(router->isEmpty());
        // Ctrl+3 picks the last, oldest child, _kid0000001.
        key(viewer, Qt::Key_3);
        QCOMPARE(router->path().last().postId, me + QStringLiteral("_kid0000001"));
        // This pop returns to the root; the next Ctrl+[ at the root leaves the path empty and the
        // window open.
        key(top(window), Qt::Key_BracketLeft);
        key(viewer, Qt::Key_BracketLeft); // at the root: nothing
        QVERIFY(router->isEmpty());
        QVERIFY(window->isVisible());
    }

    // A note window with a note pushed shows "Back" in its toolbar; it, Alt+Left
    // and the mouse's back button each go back one step, as Ctrl+[ does.
    void backControlOfTheNoteWindow()
    {
        // Covers the toolbar's Back button, Alt+Left and the mouse's back button, each popping one
        // pushed note.
        auto [window, viewer] = openNote(mainId);
        QVERIFY(viewer);
        Router *router = window->rootView()->router();
        NavigationStack *stack = window->rootView()->navigationStack();
        auto *bar = window->findChild<QToolBar *>(QStringLiteral("navigationToolbar"));
        QVERIFY(bar);
        // The navigation toolbar stays hidden while nothing is pushed.
        QVERIFY(!bar->isVisible());

        key(viewer, Qt::Key_1);
        QTRY_VERIFY(bar->isVisible());
        // The button the toolbar made for the stack's back action, found through that action.
        QWidget *back = bar->widgetForAction(stack->backAction());
        QVERIFY(back && back->isVisible());
        tap(back);
        QVERIFY(router->isEmpty());
        QTRY_VERIFY(!bar->isVisible());
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Trip plans"));

        key(viewer, Qt::Key_2);
        key(top(window), Qt::Key_1); // the child has none: stays
        QCOMPARE(router->path().size(), 1);
        // Alt+Left pops like Ctrl+[, sent to the pushed viewer.
        key(top(window), Qt::Key_Left, Qt::AltModifier);
        QVERIFY(router->isEmpty());

        key(viewer, Qt::Key_3);
        QCOMPARE(router->path().size(), 1);
        // A press of the mouse's back button on the top viewer also pops.
        QTest::mousePress(top(window), Qt::BackButton, {}, QPoint(20, 20));
        QVERIFY(router->isEmpty());
        // Popping puts the root viewer from openNote back on top, not a new one.
        QCOMPARE(top(window), viewer);
    }

    // The keys of the hints act wherever the focus is in the window: on the
    // toolbar's "Add" and "Back" too. Ctrl+Backspace waits while a popover
    // (an editor sheet) is open anywhere.
    void keysActFromTheToolbar_data()
    {
        QTest::addColumn<bool>("pushed"); // focus on "Back" of a pushed note, else on "Add"
        QTest::newRow("Add") << false;
        QTest::newRow("Back") << true;
    }
    // The shortcuts must work from a toolbar control, and act on the note on top, not the root.
    void keysActFromTheToolbar()
    {
        QFETCH(bool, pushed);
        auto [window, viewer] = openNote(mainId);
        QVERIFY(viewer);
        NavigationStack *stack = window->rootView()->navigationStack();
        QString shown = mainId;
        if (pushed) {
            key(viewer, Qt::Key_1);
            // After a push, requests must name the pushed note, so shown follows the top screen's
            // postId.
            QTRY_VERIFY(top(window) != viewer && top(window)->isVisible());
            shown = top(window)->postId();
        }
        auto *bar = window->findChild<QToolBar *>(QStringLiteral("navigationToolbar"));
        QWidget *control = pushed ? bar->widgetForAction(stack->backAction()) : top(window)->addButton();
        QVERIFY(control && control->isVisible());
        // Focus only lands on a control in the active window, so the window is activated and
        // awaited before QTRY waits for focus.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());

        // The key goes to the control, not to the viewer, so the viewer's shortcut has to reach
        // across the whole window.
        QTest::keyClick(control, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(m_editRequests.size(), 1);
        QCOMPARE(m_editRequests.first().postId, shown);
        // Ctrl+Shift+E asks for the private comment of the shown note.
        QTest::keyClick(control, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_commentRequests, QStringList{shown});

        ViewModelGlobal &global = m_app->vmGlobal();
        // While the global model counts a popover as shown, Ctrl+Backspace makes no confirmation;
        // after popoverHidden it does.
        global.popoverShown();
        QTest::keyClick(control, Qt::Key_Backspace, Qt::ControlModifier);
        QVERIFY(!top(window)->deleteConfirmation());
        global.popoverHidden();
        QTest::keyClick(control, Qt::Key_Backspace, Qt::ControlModifier);
        QTRY_VERIFY(top(window)->deleteConfirmation());
        // Cancelling leaves the note's status active.
        press(top(window)->deleteConfirmation(), QStringLiteral("Cancel"));
        QCOMPARE(stored(shown)->idPostStatus, PostStatus::active);
    }

    // Ctrl+E hands the editor what the storage list's rows hand it: the
    // note's place, its links and its attachments, newest first.
    void editKeyHandsTheEditorTheNotesLinksAndFiles()
    {
        // Ctrl+E on a child must pass its parent, its first-level flag, its links in order and its
        // files.
        Notes child = *stored(me + QStringLiteral("_kid0000001"));
        // A flag value other than the default, so the editor values show it was really read from
        // the row.
        child.isOnWorkroomFirstLevel = 1;
        put(child);
        StoreContext &context = PersistenceController::shared().viewContext();
        // The last field, 10 here and 20 for l2, sets the order: values.links must list l2 (20)
        // before l1 (10).
        Links older{
            0, QStringLiteral("l1"), QStringLiteral("https://a.example"), child.postId, QStringLiteral("A"), 10};
        Links newer{0, QStringLiteral("l2"), QStringLiteral("https://b.example"), child.postId, QString(), 20};
        Files file;
        file.fileId = me + QStringLiteral("_file000001");
        file.fileName = QStringLiteral("plan.pdf");
        file.fileSize = 1234;
        file.postId = child.postId;
        file.tsCreated = 30;
        file.storageId = QStringLiteral("s3");
        QVERIFY(context.insert(older) && context.insert(newer) && context.insert(file));
        PersistenceController::shared().saveContextUi();

        auto [window, viewer] = openNote(child.postId);
        QVERIFY(viewer);
        key(viewer, Qt::Key_E);
        QCOMPARE(m_editRequests.size(), 1);
        const NoteEditValues &values = m_editRequests.first();
        QCOMPARE(values.postId, child.postId);
        // parentId is the child's idParent, the main note.
        QCOMPARE(values.parentId, mainId);
        QCOMPARE(values.isOnWorkroomFirstLevel, qint16(1));
        QCOMPARE(values.links, (QList<LinkLite>{{QStringLiteral("l2"), QStringLiteral("https://b.example"),
                                                 child.postId, QString(), 20},
                                                {QStringLiteral("l1"), QStringLiteral("https://a.example"),
                                                 child.postId, QStringLiteral("A"), 10}}));
        // The file reaches the editor in its FileUiTemp form, compared whole.
        QCOMPARE(values.files, QList<FileUiTemp>{file.toFileUiTemp()});
        QCOMPARE(values.files.first().fileName, QStringLiteral("plan.pdf"));
    }

    // Ctrl+Backspace on the root asks "Confirm Note Deletion"; Cancel keeps the note, Confirm bins
    // it and the window goes away.
    void deletingTheRootNoteClosesTheWindow()
    {
        auto [window, viewer] = openNote(mainId);
        key(viewer, Qt::Key_Backspace);
        QVERIFY(viewer->deleteConfirmation());
        QCOMPARE(viewer->deleteConfirmation()->text(), QStringLiteral("Confirm Note Deletion"));
        press(viewer->deleteConfirmation(), QStringLiteral("Cancel"));
        QCOMPARE(stored(mainId)->idPostStatus, PostStatus::active);
        ViewModelWindowAlertToast *toasts = window->rootView()->toasts();
        // QPointer guards let the checks run even if closing deletes the window and its toasts
        // model.
        QPointer<ViewModelWindowAlertToast> toastsAlive(toasts);
        QPointer<MainGroupWindow> guard(window);
        QSignalSpy raised(toasts, &ViewModelWindowAlertToast::raised);
        key(viewer, Qt::Key_Backspace);
        press(viewer->deleteConfirmation(), QStringLiteral("Confirm"));
        // Deleting an active note only moves it to the bin; the row stays with status inBin.
        QTRY_COMPARE(stored(mainId)->idPostStatus, PostStatus::inBin);
        QTRY_VERIFY(!guard || !guard->isVisible());
        // If the toasts model still exists, closing the root must not have raised a toast.
        QVERIFY(!toastsAlive || raised.isEmpty());
    }

    // Deleting a pushed note bins it, pops back to the root, keeps the window and raises one
    // toast.
    void deletingAPushedNotePopsWithTheToast()
    {
        auto [window, viewer] = openNote(mainId);
        key(viewer, Qt::Key_1);
        NoteViewerScreen *pushed = top(window);
        QVERIFY(pushed && pushed != viewer);
        ViewModelWindowAlertToast *toasts = window->rootView()->toasts();
        QSignalSpy raised(toasts, &ViewModelWindowAlertToast::raised);
        key(pushed, Qt::Key_Backspace);
        press(pushed->deleteConfirmation(), QStringLiteral("Confirm"));
        QTRY_VERIFY(window->rootView()->router()->isEmpty());
        QCOMPARE(raised.size(), 1);
        // The first argument of raised holds the WindowToast; its subtitle is the binned note's
        // title, "Newest child" for Ctrl+1.
        const auto toast = raised.at(0).at(0).value<WindowToast>();
        QVERIFY(toast.kind == WindowToast::Kind::noteMovedToBin);
        QCOMPARE(toast.subtitle, QStringLiteral("Newest child"));
        QCOMPARE(stored(me + QStringLiteral("_kid0000002"))->idPostStatus, PostStatus::inBin);
        QVERIFY(window->isVisible());
    }

    // A note already in the bin is read-only: no add buttons, no edit, and deleting it asks
    // "Confirm Deletion Forever?" and removes the row.
    void binNoteIsDeletedForGood()
    {
        // A root note stored straight into the bin.
        put(note(me + QStringLiteral("_bin0000001"), QString(), QStringLiteral("Old"), 50, PostStatus::inBin));
        auto [window, viewer] = openNote(me + QStringLiteral("_bin0000001"));
        QVERIFY(!viewer->addButton()->isVisible() && !viewer->addNoteButton()->isVisible());
        QCOMPARE(viewer->hintLabels(), readOnlyHints);
        QVERIFY(!viewer->notesLabel()->isVisible()); // read-only, no children
        key(viewer, Qt::Key_E);
        QVERIFY(m_editRequests.isEmpty());
        key(viewer, Qt::Key_Backspace);
        QCOMPARE(viewer->deleteConfirmation()->text(), QStringLiteral("Confirm Deletion Forever?"));
        QPointer<MainGroupWindow> guard(window);
        press(viewer->deleteConfirmation(), QStringLiteral("Confirm"));
        // The row is gone from the store, not just binned.
        QTRY_VERIFY(!stored(me + QStringLiteral("_bin0000001")));
        QTRY_VERIFY(!guard || !guard->isVisible());
    }

    // A note under another user's prefix is read-only even though it is active and has a child.
    void anotherUsersNoteIsReadOnly()
    {
        const QString theirs = QStringLiteral("user000002_note000001");
        put(note(theirs, QString(), QStringLiteral("Shared with me"), 10));
        put(note(QStringLiteral("user000002_note000002"), theirs, QStringLiteral("Their child"), 20));
        auto [window, viewer] = openNote(theirs);
        QVERIFY(viewer->mainRow());
        QVERIFY(!viewer->addButton()->isVisible() && !viewer->addNoteButton()->isVisible());
        // Read-only still lists children; the label follows having a child.
        QVERIFY(viewer->notesLabel()->isVisible()); // it has a child
        QCOMPARE(viewer->hintLabels(), readOnlyHints);
        key(viewer, Qt::Key_E);
        // Neither Ctrl+E nor Ctrl+Shift+N yields an edit request.
        key(viewer, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(m_editRequests.isEmpty());
    }

    // A note far past a note's limits (from the service): the row shows the
    // start of each text with an ellipsis; the editor is asked for that note
    // (it reads the texts itself, as far as it takes them).
    void longTextsShowTheirStartAndEditWhole()
    {
        // Texts far past the limits the row shows: it must cut them, not fail, and Ctrl+E must
        // still ask for the note.
        Notes giant = *stored(mainId);
        giant.title = QStringLiteral("title words ").repeated(5000);     // 60,000 characters
        giant.comment = QStringLiteral("comment words ").repeated(10000); // 140,000
        put(giant);
        auto [window, viewer] = openNote(mainId);
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->mainRow() && viewer->mainRow()->isVisible());
        const QList<QLabel *> labels = viewer->mainRow()->findChildren<QLabel *>();
        // The main row has just two labels, title then comment.
        QCOMPARE(labels.size(), 2);
        // Each text is cut to its first 40000 characters plus "…": 60,000 of the title, 140,000 of
        // the comment.
        QCOMPARE(labels[0]->text(), giant.title.left(40000) + QStringLiteral("…"));
        QCOMPARE(labels[1]->text(), giant.comment.left(40000) + QStringLiteral("…"));
        // The window title keeps 30 characters: "title words " twice (24) plus "title " (6), then
        // "...".
        QCOMPARE(window->windowTitle(), QStringLiteral("title words title words title ..."));
        key(viewer, Qt::Key_E);
        QCOMPARE(m_editRequests.size(), 1);
        QCOMPARE(m_editRequests[0].postId, mainId);
    }

    // A postId with no stored row still gets a window: "..." as title, no main row, read-only
    // hints and no delete.
    void missingNoteShowsDotsAndStays()
    {
        auto [window, viewer] = openNote(me + QStringLiteral("_gone000001"));
        QVERIFY(viewer);
        QCOMPARE(window->windowTitle(), QStringLiteral("..."));
        QVERIFY(!viewer->mainRow());
        QVERIFY(!viewer->notesLabel()->isVisible());
        QCOMPARE(viewer->hintLabels(), readOnlyHints);
        key(viewer, Qt::Key_Backspace);
        // With no note, Ctrl+Backspace opens no confirmation and the window stays.
        QVERIFY(!viewer->deleteConfirmation());
        QVERIFY(window->isVisible());
    }

    // While an editor sheet is open anywhere, Ctrl+Backspace does nothing;
    // the other keys still work.
    void openEditorSheetDisablesDeletion()
    {
        auto [window, viewer] = openNote(mainId);
        // The global model reached through the window's env, on which popoverShown blocks
        // deletion.
        ViewModelGlobal *global = window->rootView()->env().vmGlobal;
        QVERIFY(global);
        global->popoverShown();
        key(viewer, Qt::Key_Backspace);
        QVERIFY(!viewer->deleteConfirmation());
        // Navigation keys still work while the popover is counted: Ctrl+1 pushes a child.
        key(viewer, Qt::Key_1);
        QCOMPARE(window->rootView()->router()->path().size(), 1);
        global->popoverHidden();
        // After popoverHidden, deletion works again, here on the pushed viewer.
        key(top(window), Qt::Key_Backspace);
        QVERIFY(top(window)->deleteConfirmation());
        press(top(window)->deleteConfirmation(), QStringLiteral("Cancel"));
    }

    // A pushed viewer leaves when its note goes to the bin through a
    // synchronisation, or comes back from it, or is deleted for good.
    void storeChangesPopAPushedViewer_data()
    {
        // Each row gives the child's status before the push and its change while pushed.
        QTest::addColumn<qint16>("startStatus");
        QTest::addColumn<qint16>("change"); // new status, 0 deleted for good
        QTest::newRow("binned by a sync") << PostStatus::active << PostStatus::inBin;
        QTest::newRow("restored") << PostStatus::inBin << PostStatus::active;
        QTest::newRow("deleted for good") << PostStatus::active << qint16(0);
    }
    // A store change that takes a pushed note out of its current state pops its viewer.
    void storeChangesPopAPushedViewer()
    {
        QFETCH(qint16, startStatus);
        QFETCH(qint16, change);
        const QString kid = me + QStringLiteral("_kid0000002");
        Notes child = *stored(kid);
        child.idPostStatus = startStatus;
        put(child);
        auto [window, viewer] = openNote(mainId);
        key(viewer, Qt::Key_1);
        QCOMPARE(window->rootView()->router()->path().size(), 1);
        // A change of 0 removes the row rather than setting a status.
        if (change == 0) {
            PersistenceController::shared().viewContext().removeWhere<Notes>(Predicate::equals("postId", kid));
            PersistenceController::shared().saveContextUi();
        } else {
            child.idPostStatus = change;
            put(child);
        }
        // The router empties once the store change is saved; QTRY because the viewer reacts after
        // the save.
        QTRY_VERIFY(window->rootView()->router()->isEmpty());
        // The root viewer of that note would stay.
        QVERIFY(window->isVisible());
    }
};

TSY_TEST_MAIN(TestNoteViewer)
#include "tst_noteviewer.moc"
