/*
 * Tests moving a note by dropping it on another note's row. Each test seeds the store and builds a
 * BrowserApp, then makes the drag data through the same calls a row drag uses: beginNoteDrag
 * records the note in the shared dragging state, and noteDragMimeData wraps its payload. Enter,
 * move and drop events are sent straight to a list's viewport, with no real pointer. The outcome
 * is read back from the stored parent and first-level flag, the sync tags recorded and the toasts
 * each window raised. Refusals come from parent and child rules, from payloads not made by this
 * process or not well formed, and from bin rows.
 */
#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/GlobalViewModels.h"
#include "app/NoteDragDrop.h"
#include "app/RootViews.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QDrag>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

using namespace tsy;

namespace
{

// Shorthand for the shared controller that every read in these tests goes through.
PersistenceController &db()
{
    return PersistenceController::shared();
}

// A note that is not stored gives default Notes, so a check on a missing note compares empty
// fields instead of dereferencing nothing.
Notes stored(const QString &postId)
{
    const std::optional<Notes> note = getNoteDataFromUi(db(), postId);
    return note ? *note : Notes{};
}

// Alpha with its child Child and grandchild Grand, Beta, and Dee under Beta:
// every one linked to the storage, so every one has a row on the storage list.
void seedTree()
{
    // Child's parent is Alpha and Grand's is Child. Dee's parent is Beta. The third argument
    // orders them as Alpha 600, Beta 500, Child 400, Grand 300, Dee 100.
    Notes child = test::note(test::ownId("c"), "Child", 400);
    child.idParent = test::ownId("a");
    Notes grand = test::note(test::ownId("g"), "Grand", 300);
    grand.idParent = child.postId;
    Notes dee = test::note(test::ownId("d"), "Dee", 100);
    dee.idParent = test::ownId("b");
    test::store(
        {test::note(test::ownId("a"), "Alpha", 600), child, grand, test::note(test::ownId("b"), "Beta", 500), dee});
}

// Scans the rows in order for the KeyRole equal to postId. Returns an invalid index when the note
// has no row, which is how a note's leaving the list is checked.
QModelIndex rowOf(NoteListView *list, const QString &postId)
{
    QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(NoteRowsModel::KeyRole).toString() == postId)
            return model->index(row, 0);
    return {};
}

QPoint centreOf(NoteListView *list, const QString &postId)
{
    // scrollTo comes first so the row is inside the viewport. visualRect then gives its rectangle
    // in viewport coordinates, the same space the events below use.
    list->scrollTo(rowOf(list, postId));
    return list->visualRect(rowOf(list, postId)).center();
}

// A note's drag as this process makes it when a drag starts on its row.
QMimeData *dragOf(ViewModelGlobalDragging &state, const QString &postId)
{
    // Reads the note as stored, so the payload carries its current parent and first-level flag.
    const Notes note = stored(postId);
    // Puts the note into the shared dragging state before the data exists. The caller owns the
    // returned QMimeData.
    beginNoteDrag(state, note);
    return noteDragMimeData(NoteDragAnDrop::forNote(note));
}

// Moves a drag over the row: whether the list takes it there, and whether
// the row then draws its drop outline.
struct Hover {
    // Whether the viewport took the drag-move event.
    bool accepted = false;
    // Whether the delegate draws the outline on that row after the move.
    bool outline = false;
};
Hover hover(NoteListView *list, const QMimeData *data, const QString &postId)
{
    const QPoint at = centreOf(list, postId);
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    // A refused enter returns both flags false, and no move is sent, as no move would follow it in
    // a real drag.
    if (!enter.isAccepted())
        return {};
    QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    // The outline is read only after the move, because the enter alone is not what a row outline
    // is checked against here.
    return {move.isAccepted(), list->rowDelegate()->showsDropOutline(rowOf(list, postId))};
}

// A payload's JSON with the given values ("" leaves a key out).
QByteArray payloadJson(const QString &id, const QString &postId, const QJsonValue &level)
{
    // parentId is always present and empty. The other three keys are added only when given. For
    // example, payloadJson(someUuid, postId, QJsonValue::Undefined) leaves out
    // isOnWorkroomFirstLevel.
    QJsonObject object{{"parentId", ""}};
    if (!id.isEmpty())
        object.insert("id", id);
    if (!postId.isEmpty())
        object.insert("postId", postId);
    if (!level.isUndefined())
        object.insert("isOnWorkroomFirstLevel", level);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
// A well-formed UUID string, set against "x" in the test that requires the id to parse as one.
const QString someUuid = QStringLiteral("6f1c1bd2-3c43-4b4e-9a53-0b1f1c9c2f10");

// Drops there, after moving over the row as a real drag does.
void drop(NoteListView *list, const QMimeData *data, const QString &postId)
{
    // The hover's result is ignored here. It only brings the list into the state a real drag
    // leaves before its drop.
    hover(list, data, postId);
    // The drop lands on the same row centre the hover used.
    QDropEvent event(QPointF(centreOf(list, postId)), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
}

} // namespace

class TestDragDrop : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_dragdrop"));
        test::signInForTests();
    }
    // Runs before every test function and data row, so each starts from an empty store.
    void init() { test::clearStore(); }

    void payloadIsTheFourKeysAndOnlyThisProcessesPayloadCounts()
    {
        Notes top = test::note(test::ownId("t"), "Top");
        const NoteDragAnDrop payload = NoteDragAnDrop::forNote(top);
        const QJsonObject json = QJsonDocument::fromJson(payload.toJson()).object();
        // QJsonObject::keys() is sorted, so the comparison pins the exact set of four keys in that
        // order.
        QCOMPARE(json.keys(), (QStringList{"id", "isOnWorkroomFirstLevel", "parentId", "postId"}));
        QCOMPARE(json.value("parentId").toString(), QString());
        QCOMPARE(json.value("postId").toString(), top.postId);
        QCOMPARE(json.value("isOnWorkroomFirstLevel").toInt(), 1);
        // The id key holds the payload's UUID as text.
        QCOMPARE(QUuid(json.value("id").toString()), payload.id);
        // Each forNote call makes a new id, even for the same note.
        QVERIFY(NoteDragAnDrop::forNote(top).id != payload.id);

        std::unique_ptr<QMimeData> ours(noteDragMimeData(payload));
        QCOMPARE(noteDragFromThisProcess(ours.get())->postId, top.postId);
        // Missing keys or values of the wrong kind are no payload.
        QVERIFY(NoteDragAnDrop::fromJson(payloadJson(someUuid, top.postId, 1)));
        QVERIFY(!NoteDragAnDrop::fromJson(payloadJson(someUuid, top.postId, QJsonValue::Undefined)));
        QVERIFY(!NoteDragAnDrop::fromJson(payloadJson(someUuid, top.postId, "1")));
        QVERIFY(!NoteDragAnDrop::fromJson(payloadJson("x", top.postId, 1)));
    }

    // Beta (top level, linked) dropped on Alpha's row moves under Alpha and
    // leaves the storage list; Dee (nested, linked) stays linked. A note
    // holding over 1 MB of text is moved on the store's background context:
    // the sync and the toast follow the move all the same.
    void aDropOnAnotherRowMovesTheNote_data()
    {
        // 0 leaves the comment empty.
        QTest::addColumn<int>("commentBytes"); // of the dragged notes
        QTest::newRow("ordinary notes") << 0;
        // 2 MB is twice the 1 MB named above, so this row takes the background path.
        QTest::newRow("notes holding 2 MB of text") << 2 * 1024 * 1024;
    }
    void aDropOnAnotherRowMovesTheNote()
    {
        QFETCH(int, commentBytes);
        seedTree();
        for (const QString &postId : {test::ownId("b"), test::ownId("d")}) {
            Notes dragged = stored(postId);
            // QString(n, c) repeats the character n times, so the stored comment is exactly
            // commentBytes long.
            dragged.comment = QString(commentBytes, u'c');
            test::store({dragged});
        }
        test::SyncTags sync;
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        ViewModelGlobalDragging &state = f.app->vmGlobalDragging();
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        // Rows are read asynchronously, so the test waits until Beta is listed.
        QTRY_VERIFY(rowOf(list, test::ownId("b")).isValid());

        std::unique_ptr<QMimeData> beta(dragOf(state, test::ownId("b")));
        // The shared state names the dragged note from beginNoteDrag onward.
        QCOMPARE(state.draggingPostId(), test::ownId("b"));
        const Hover over = hover(list, beta.get(), test::ownId("a"));
        QVERIFY(over.accepted);
        QVERIFY(over.outline);
        drop(list, beta.get(), test::ownId("a"));
        // The drop clears the outline it drew during the hover.
        QVERIFY(!list->rowDelegate()->showsDropOutline(rowOf(list, test::ownId("a"))));

        // One "select_parent" sync per move, and it comes after the write.
        QTRY_COMPARE(sync.tags(), QStringList{"select_parent"});
        QCOMPARE(stored(test::ownId("b")).idParent, test::ownId("a"));
        // A top-level note moved under another loses its first-level flag, 1 to 0, which takes it
        // off the storage list.
        QCOMPARE(stored(test::ownId("b")).isOnWorkroomFirstLevel, qint16(0));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.last().first().value<WindowToast>(),
                 WindowToast::noteMovedToAnotherNote("Beta", "Alpha", test::ownId("a")));
        // Waited for, since the list updates after the stored change.
        QTRY_VERIFY(!rowOf(list, test::ownId("b")).isValid()); // no longer on the storage list

        std::unique_ptr<QMimeData> dee(dragOf(state, test::ownId("d")));
        // Dee, nested and linked, moves from Beta to Grand. Its flag stays 1, so it keeps its row.
        drop(list, dee.get(), test::ownId("g"));
        QTRY_COMPARE(sync.tags(), (QStringList{"select_parent", "select_parent"}));
        QCOMPARE(stored(test::ownId("d")).idParent, test::ownId("g"));
        QCOMPARE(stored(test::ownId("d")).isOnWorkroomFirstLevel, qint16(1));
        QCOMPARE(toasts.size(), 2);
        QTRY_VERIFY(rowOf(list, test::ownId("d")).isValid());
        // The moved note's text comes through whole, 0 or 2 MB.
        QCOMPARE(stored(test::ownId("d")).comment.size(), commentBytes);
    }

    void refusedDropsSayWhyAndMoveNothing_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("title");    // "" for no toast
        QTest::addColumn<QString>("subtitle"); // of the toast
        const QString swap = QStringLiteral("Parent and child notes cannot be swapped");
        const QString swapWhy = QStringLiteral("First you need to select a new parent note for the child note");
        // A drop on the dragged note itself moves nothing and raises no toast.
        QTest::newRow("onto itself") << test::ownId("a") << test::ownId("a") << QString() << QString();
        // Alpha dropped on Child or Grand would put Alpha under its own child or grandchild. Both
        // raise the same swap toast.
        QTest::newRow("parent onto its child") << test::ownId("a") << test::ownId("c") << swap << swapWhy;
        // Child already has Alpha as its parent, so this toast has a title and no subtitle.
        QTest::newRow("child onto its parent")
            << test::ownId("c") << test::ownId("a") << QStringLiteral("Note already in this note") << QString();
        QTest::newRow("onto a grandchild") << test::ownId("a") << test::ownId("g") << swap << swapWhy;
    }

    void refusedDropsSayWhyAndMoveNothing()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        seedTree();
        test::SyncTags sync;
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        QTRY_VERIFY(rowOf(list, target).isValid());
        const Notes before = stored(dragged);

        std::unique_ptr<QMimeData> data(dragOf(f.app->vmGlobalDragging(), dragged));
        const Hover over = hover(list, data.get(), target);
        // The list still takes the drag, so the drop reaches the handler that explains the
        // refusal. The missing outline is what marks the target as wrong.
        QVERIFY(over.accepted); // taken, then refused with a reason
        QVERIFY(!over.outline);
        drop(list, data.get(), target);

        QCOMPARE(stored(dragged).idParent, before.idParent);
        QCOMPARE(stored(dragged).isOnWorkroomFirstLevel, before.isOnWorkroomFirstLevel);
        // A refused drop writes nothing, so no sync is asked for.
        QVERIFY(sync.tags().isEmpty());
        if (title.isEmpty()) {
            QCOMPARE(toasts.size(), 0);
        } else {
            QCOMPARE(toasts.size(), 1);
            QCOMPARE(toasts.last().first().value<WindowToast>(), WindowToast::noteMovedError(title, subtitle));
        }
    }

    void dropsFromElsewhereAreRefused_data()
    {
        // The origin token travels under its own MIME type next to the payload.
        QTest::addColumn<QByteArray>("token"); // "" for none
        QTest::addColumn<QByteArray>("json");
        const QByteArray beta = payloadJson(someUuid, test::ownId("b"), 1);
        QTest::newRow("no token") << QByteArray() << beta;
        // A token of the right length but not this process's own.
        QTest::newRow("another process's token") << QByteArray("00112233445566778899aabbccddeeff") << beta;
        // Carries this process's token, but the postId is not a note id.
        QTest::newRow("our token, not an id")
            << noteDragProcessToken() << payloadJson(someUuid, QStringLiteral("x' OR 1=1 --"), 1);
        // Carries this process's token, but the payload is not JSON at all.
        QTest::newRow("our token, no JSON") << noteDragProcessToken() << QByteArray("not json");
    }

    void dropsFromElsewhereAreRefused()
    {
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, json);
        seedTree();
        test::SyncTags sync;
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        QTRY_VERIFY(rowOf(list, test::ownId("a")).isValid());
        QMimeData data;
        data.setData(QString::fromLatin1(noteDragMimeType), json);
        // With an empty token the origin type is left out of the data.
        if (!token.isEmpty())
            data.setData(QString::fromLatin1(noteDragOriginMimeType), token);

        // These drags are refused already on enter.
        QVERIFY(!hover(list, &data, test::ownId("a")).accepted);
        drop(list, &data, test::ownId("a"));
        // The handler is also called directly, past the view, and still refuses.
        QCOMPARE(performNoteDrop(f.window->rootView()->env(), &data, test::ownId("a")), NoteDropResult::refused);
        // Beta is top-level in seedTree, so an empty idParent means it was not moved.
        QCOMPARE(stored(test::ownId("b")).idParent, QString());
        QVERIFY(sync.tags().isEmpty());
        QCOMPARE(toasts.size(), 0);
    }

    // This process's own payload and token, replayed by another program
    // while no drag of ours is on, moves nothing: only a drop whose source
    // is a widget of this process (or while our drag is in flight) counts.
    void aReplayedPayloadWithoutOurDragIsRefused()
    {
        seedTree();
        test::SyncTags sync;
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        QTRY_VERIFY(rowOf(list, test::ownId("a")).isValid());
        std::unique_ptr<QMimeData> replayed(dragOf(f.app->vmGlobalDragging(), test::ownId("b")));
        // Clears the shared dragging state while the data object lives on.
        endNoteDrag(); // our drag ended; the data lives on elsewhere
        // Without a drag of ours in flight, the list does not take even a payload with a matching
        // token.
        QVERIFY(!hover(list, replayed.get(), test::ownId("a")).accepted);
        drop(list, replayed.get(), test::ownId("a"));
        QCOMPARE(stored(test::ownId("b")).idParent, QString());
        QVERIFY(sync.tags().isEmpty());
        QCOMPARE(toasts.size(), 0);
    }

    // Text or files are not taken; if such a drop reaches the drop handler
    // it only clears the drag state.
    void aDropWithoutANoteClearsTheDragState()
    {
        seedTree();
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QTRY_VERIFY(rowOf(list, test::ownId("a")).isValid());
        ViewModelGlobalDragging &state = f.app->vmGlobalDragging();
        // A note drag is on, and a plain text drop arrives meanwhile.
        std::unique_ptr<QMimeData> beta(dragOf(state, test::ownId("d")));
        QMimeData text;
        text.setText(test::ownId("b"));
        // Text is not taken by the list, and the refused hover leaves Dee's drag in the state.
        QVERIFY(!hover(list, &text, test::ownId("a")).accepted);
        QCOMPARE(state.draggingPostId(), test::ownId("d"));
        // The handler reports notANote and resets all three fields of the dragging state.
        QCOMPARE(performNoteDrop(f.window->rootView()->env(), &text, test::ownId("a")), NoteDropResult::notANote);
        QCOMPARE(state.draggingPostId(), QString());
        QCOMPARE(state.draggingParentId, QString());
        QCOMPARE(state.draggingIsOnWorkroomFirstLevel, qint16(0));
    }

    // A note dragged from one window onto a row of another moves, and the
    // toast shows in the window it was dropped in.
    void aDropInAnotherWindowMovesAndToastsThere()
    {
        seedTree();
        test::SyncTags sync;
        test::BrowserApp f;
        // A second storage window over the same store.
        MainGroupWindow *second = f.app->windows().newStorageWindow();
        QVERIFY(QTest::qWaitForWindowExposed(second));
        NoteListView *otherList = second->findChild<StorageWithSearchScreen *>()->storageList();
        QSignalSpy firstToasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        QSignalSpy secondToasts(second->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        // The second window reads its rows on its own, so the test waits for them.
        QTRY_VERIFY(rowOf(otherList, test::ownId("b")).isValid());

        std::unique_ptr<QMimeData> alpha(dragOf(f.app->vmGlobalDragging(), test::ownId("a")));
        // The drag was started from the first window's app state, and the other window's row still
        // draws the outline.
        QVERIFY(hover(otherList, alpha.get(), test::ownId("b")).outline);
        drop(otherList, alpha.get(), test::ownId("b"));
        QCOMPARE(stored(test::ownId("a")).idParent, test::ownId("b"));
        QCOMPARE(firstToasts.size(), 0);
        // The toast goes only to the window holding the list that took the drop.
        QCOMPARE(secondToasts.size(), 1);
        QCOMPARE(secondToasts.last().first().value<WindowToast>().kind, WindowToast::Kind::noteMovedToAnotherNote);
    }

    void aBinRowTakesNoDrop()
    {
        seedTree();
        // In the bin and off the first level, the note is listed only by the bin window.
        Notes binned = test::note(test::ownId("x"), "Binned", 50);
        binned.idPostStatus = PostStatus::inBin;
        binned.isOnWorkroomFirstLevel = 0;
        test::store({binned});
        test::SyncTags sync;
        test::BrowserApp f;
        f.app->windows().openBinWindow();
        QTRY_VERIFY(f.app->windows().binWindow());
        // Takes the bin window's first NoteListView.
        NoteListView *binList = f.app->windows().binWindow()->findChild<NoteListView *>();
        QVERIFY(binList);
        QTRY_VERIFY(rowOf(binList, binned.postId).isValid());
        std::unique_ptr<QMimeData> alpha(dragOf(f.app->vmGlobalDragging(), test::ownId("a")));
        const Hover over = hover(binList, alpha.get(), binned.postId);
        // A bin row takes neither the drag nor the outline.
        QVERIFY(!over.accepted);
        QVERIFY(!over.outline);
        drop(binList, alpha.get(), binned.postId);
        // Alpha keeps its empty parent, and no sync is recorded.
        QCOMPARE(stored(test::ownId("a")).idParent, QString());
        QVERIFY(sync.tags().isEmpty());
    }
};

// Builds main for the test class.
TSY_TEST_MAIN(TestDragDrop)
#include "tst_dragdrop.moc"
