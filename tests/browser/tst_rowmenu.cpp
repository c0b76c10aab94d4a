/*
 * Tests the context menu of note rows. They check which entries rowMenuEntries offers for a
 * hand-built RowMenuContext, and where marking a comment stops. Through AlphaAndBeta, a running
 * window holding two stored notes with its sync requests recorded, they check that triggering menu
 * actions changes the store, raises toasts and records sync tags, and that this holds while the
 * store's write lock is held elsewhere. They also measure the highlighted entry's icon contrast
 * and open the menu by right click and by the menu key. Each test starts from an empty store and
 * ends with a cleared clipboard.
 */
#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "TestStore.h"
#include "app/ContrastRatio.h"
#include "app/NoteCommands.h"
#include "app/Router.h"
#include "app/Theme.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowMenu.h"
#include "browser/NoteRowsModel.h"
#include "browser/SelectParentNoteSheet.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QClipboard>
#include <QMenu>
#include <QScopeGuard>
#include <cmath>

using namespace tsy;

// QTest::addColumn and QFETCH need ItemNoteType registered as a metatype to carry it in data rows.
Q_DECLARE_METATYPE(tsy::ItemNoteType)

namespace
{

// Keeps menu order, so comparing the result checks both which entries appear and in what sequence.
QStringList texts(const QList<RowMenuEntry> &entries)
{
    QStringList list;
    for (const RowMenuEntry &entry : entries)
        list << entry.text;
    return list;
}

// Only the text before the first tab is compared, so "Open in New Window   \tCtrl + click" matches
// "Open in New Window   ". Gives nullptr when no entry matches.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
            return action;
    return nullptr;
}

// Alpha and Beta on the storage list of a running window; the sync requests
// are recorded.
struct AlphaAndBeta {
    const QString a = test::ownId("a");
    const QString b = test::ownId("b");
    // Members are initialised in declaration order, and the comma operator runs test::store here,
    // so both notes are stored before sync and f are constructed.
    const bool stored = (test::store({test::note(a, "Alpha", 200), test::note(b, "Beta", 100)}), true);
    test::SyncTags sync;
    test::BrowserApp f;
    NoteListView *list = f.screen->storageList();
    // Assumes the storage list's model is a NoteRowsModel.
    NoteRowsModel *rows = static_cast<NoteRowsModel *>(list->model());

    QMenu *menuFor(const QString &postId) const
    {
        // Opens the menu for the row whose key is postId, at a fixed point in the list, and
        // returns the QMenu the list shows.
        return list->openRowMenu(rows->index(rows->rowOf(postId), 0), QPoint(40, 40));
    }
};

// The notes a change marker of the sync names, in order.
template <class Marker> QStringList markedIds()
{
    // The ids come in fetch order. Callers take a count first and compare only what mid() leaves
    // after it, so markers from earlier writes don't count.
    const auto markers = PersistenceController::shared().viewContext().fetch<Marker>();
    QStringList ids;
    for (const Marker &marker : markers.value())
        ids << marker.postId;
    return ids;
}

} // namespace

// Each test builds its own window or context, and the per-test hooks reset store and clipboard
// between them.
class TestRowMenu : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_rowmenu"));
        test::signInForTests();
    }
    // Every test starts from an empty store, so notes from one test never show in the next.
    void init() { test::clearStore(); }
    // A link left on the clipboard could otherwise make a later endsWith check pass by itself.
    void cleanup() { QApplication::clipboard()->clear(); }

    // Each row is one context and the exact entry texts expected for it, trailing spaces included,
    // since QCOMPARE matches them character for character.
    void entriesFollowRowTypeStateAndOwner_data()
    {
        QTest::addColumn<ItemNoteType>("type");
        QTest::addColumn<QString>("postId");
        QTest::addColumn<qint16>("status");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<bool>("pathEmpty");
        QTest::addColumn<bool>("publishing");
        QTest::addColumn<int>("commentLength");
        QTest::addColumn<QStringList>("entries");
        const QString own = test::ownId("n");
        const QString other = test::otherId("n");
        // A note in the bin gets only five entries, with "Delete Forever" in place of "Delete To
        // Bin"; publishing allowed adds nothing here.
        QTest::newRow("note in the bin") << ItemNoteType::bin << own << PostStatus::inBin << "" << 0 << QStringList{}
                                         << true << true << 0
                                         << QStringList{"Open in New Window   ", "Move To ...", "Export Note Shortcut",
                                                        "Copy Note Link", "Delete Forever"};
        // At position 1 of two pinned ids the note can only move down; at position 2 it gets "Move
        // Pinned Up" instead.
        QTest::newRow("first of two pinned")
            << ItemNoteType::storage << own << PostStatus::active << "" << 1 << QStringList{own, "x"} << true << false
            << 0 << QStringList{"Open in New Window   ", "Add Child Note   ", "Move To ...", "Add Note Comment",
                                "Mark In Comment",       "Move Pinned Down",  "Unpin Note",  "Export Note Shortcut",
                                "Copy Note Link",        "Delete To Bin"};
        QTest::newRow("last of two pinned, public allowed")
            << ItemNoteType::storage << own << PostStatus::active << "" << 2 << QStringList{"x", own} << true << true
            << 0 << QStringList{"Open in New Window   ", "Add Child Note   ", "Move To ...",  "Add Note Comment",
                                "Mark In Comment",       "Move Pinned Up",    "Unpin Note",   "Export Note Shortcut",
                                "Make Public ",          "Copy Note Link",    "Delete To Bin"};
        // Another user's note at a window's root gets "Remove Link From Storage" and no "Open in
        // New Window   "; its 999-character comment gives "Edit Note Comment" without "Mark In
        // Comment".
        QTest::newRow("main row at the window's root, another user's child")
            << ItemNoteType::note_main << other << PostStatus::active << "p" << 0 << QStringList{} << true << true
            << 999 << QStringList{"Remove Link From Storage", "Move To ...",    "Edit Note Comment",
                                  "Export Note Shortcut",     "Copy Note Link", "Delete To Bin"};
        // At 998 characters "Mark In Comment" is still offered, the same bound
        // markedPrivateComment keeps below.
        QTest::newRow("search result with a 998-character comment")
            << ItemNoteType::search << own << PostStatus::active << "" << 3 << QStringList{} << false << false << 998
            << QStringList{"Open in New Window   ", "Add Child Note   ",    "Move To ...",    "Edit Note Comment",
                           "Mark In Comment",       "Export Note Shortcut", "Copy Note Link", "Delete To Bin"};
    }
    void entriesFollowRowTypeStateAndOwner()
    {
        QFETCH(ItemNoteType, type);
        QFETCH(QString, postId);
        QFETCH(qint16, status);
        QFETCH(QString, parent);
        QFETCH(int, position);
        QFETCH(QStringList, pinned);
        QFETCH(bool, pathEmpty);
        QFETCH(bool, publishing);
        QFETCH(int, commentLength);
        QFETCH(QStringList, entries);
        // The entries are computed from this context alone; no window or store is involved.
        RowMenuContext context;
        context.type = type;
        context.note = test::note(postId, "Title");
        context.note.idPostStatus = status;
        context.note.idParent = parent;
        context.note.storagePosition = position;
        context.note.privateComment = QString(commentLength, QLatin1Char('c'));
        context.pinnedOnStorage = pinned;
        context.pathEmpty = pathEmpty;
        context.uid = test::ownUid;
        context.publishingAllowed = publishing;
        QCOMPARE(texts(rowMenuEntries(context)), entries);
    }

    void markInCommentStopsAtAThousandCharacters()
    {
        // An empty comment becomes just the marker; 998 characters can still be marked, 999
        // cannot.
        QCOMPARE(markedPrivateComment(QString()), std::optional<QString>(QStringLiteral("⚠️ ")));
        QVERIFY(markedPrivateComment(QString(998, QLatin1Char('c'))).has_value());
        QVERIFY(!markedPrivateComment(QString(999, QLatin1Char('c'))).has_value());
    }

    void menuCommandsChangeTheStoreAndSay()
    {
        AlphaAndBeta window;
        // The binding names the fixture's members in their declaration order, so the names here
        // must follow AlphaAndBeta's fields.
        auto &[a, b, stored, sync, f, list, rows] = window;
        // Each toast raised is recorded; last().first() is the first argument of the latest one.
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        const auto menuFor = [&window](const QString &postId) { return window.menuFor(postId); };

        // Pin Beta: it heads the list.
        QMenu *menu = menuFor(b);
        QVERIFY(menu && menu->isVisible());
        actionNamed(menu, QStringLiteral("Pin Note On Top"))->trigger();
        // Without the write lock held, the pin is in the store as soon as trigger returns.
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), b)->storagePosition, qint64(1));
        QTRY_COMPARE(rows->keyAt(0), b);

        // Copy Alpha's web link.
        actionNamed(menuFor(a), QStringLiteral("Copy Note Link"))->trigger();
        QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("/note?id=") + a));
        QCOMPARE(toasts.last().first().value<WindowToast>(), WindowToast::noteLinkCopied(a));

        // Move To ... opens the picker.
        actionNamed(menuFor(a), QStringLiteral("Move To ..."))->trigger();
        QTRY_VERIFY(f.window->findChild<SelectParentNoteSheet *>());
        // The picker is deleted so later menus open on a window without it.
        delete f.window->findChild<SelectParentNoteSheet *>();

        // Delete To Bin, no question asked.
        actionNamed(menuFor(a), QStringLiteral("Delete To Bin"))->trigger();
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), a)->idPostStatus, PostStatus::inBin);
        QCOMPARE(toasts.last().first().value<WindowToast>().kind, WindowToast::Kind::noteMovedToBin);
        // Pin and delete each record one tag, in command order; copying a link and opening the
        // picker record none.
        QCOMPARE(sync.tags(), (QStringList{QStringLiteral("toogle_pin"), QStringLiteral("confirm_remove")}));
    }

    // A command given while the sync holds the store's write lock (its write
    // waits on the background context, behind the sync's slice) shows at
    // once: the pinned row's menu offers "Unpin Note", not a second "Pin
    // Note On Top"; a row deleted goes. Once the lock is let go, the store
    // and the sync agree with what was shown.
    void aCommandShowsWhileItsWriteWaits()
    {
        AlphaAndBeta window;
        auto &[a, b, stored, sync, f, list, rows] = window;
        const auto menuFor = [&window](const QString &postId) { return window.menuFor(postId); };
        PersistenceController &store = PersistenceController::shared();
        // Counts taken before the lock, so only markers written by this test's commands are
        // compared at the end.
        const qsizetype positionedBefore = markedIds<SyncStoragePositionsUpdated>().size();
        const qsizetype updatedBefore = markedIds<SyncUpdated>().size();
        // While this holds the store's write lock, the commands' writes cannot complete.
        WriteLockHolder lock(store.storePath());
        QVERIFY(lock.held());

        actionNamed(menuFor(b), QStringLiteral("Pin Note On Top"))->trigger();
        QMenu *menu = menuFor(b);
        QVERIFY(actionNamed(menu, QStringLiteral("Unpin Note")));
        QVERIFY(!actionNamed(menu, QStringLiteral("Pin Note On Top")));
        menu->close();
        // The model's copy of Beta is pinned though the store still has position 0.
        QVERIFY(isPinned(rows->index(rows->rowOf(b)).data(NoteRowsModel::NoteRole).value<Notes>()));
        actionNamed(menuFor(a), QStringLiteral("Delete To Bin"))->trigger();
        QTRY_COMPARE(rows->rowOf(a), -1);
        // (nothing of it is in the store yet)
        QCOMPARE(getNoteDataFromUi(store, b)->storagePosition, qint64(0));
        QCOMPARE(getNoteDataFromUi(store, a)->idPostStatus, PostStatus::active);
        QVERIFY(sync.tags().isEmpty());

        // Once the lock goes, the queued writes land and the sync tags arrive, hence the QTRY
        // checks that follow.
        QVERIFY(lock.release());
        QTRY_COMPARE(sync.tags(), (QStringList{QStringLiteral("toogle_pin"), QStringLiteral("confirm_remove")}));
        QCOMPARE(getNoteDataFromUi(store, b)->storagePosition, qint64(1));
        QCOMPARE(getNoteDataFromUi(store, a)->idPostStatus, PostStatus::inBin);
        // Exactly one new position marker, for Beta, and one new update marker, for Alpha.
        QCOMPARE(markedIds<SyncStoragePositionsUpdated>().mid(positionedBefore), QStringList{b});
        QCOMPARE(markedIds<SyncUpdated>().mid(updatedBefore), QStringList{a});
        QTRY_COMPARE(rows->keyAt(0), b);
        QCOMPARE(rows->rowOf(a), -1);
        menu = menuFor(b);
        QVERIFY(actionNamed(menu, QStringLiteral("Unpin Note")));
        menu->close();
    }

    void theHighlightedEntryKeepsItsIcon_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The entry under the pointer or the keyboard is drawn on the highlight
    // colour: its symbol stays visible on it (at least 3:1), as its text is.
    void theHighlightedEntryKeepsItsIcon()
    {
        QFETCH(bool, dark);
        setCurrentColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        // The scope guard puts the light scheme back even when a check returns early, so later
        // tests start light.
        const auto lightAgain = qScopeGuard([] { setCurrentColorScheme(ColorScheme::light); });
        test::store({test::note(test::ownId("a"), "Alpha", 200)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QMenu *menu = list->openRowMenu(list->model()->index(0, 0), QPoint(40, 40));
        QVERIFY(menu && menu->isVisible());
        QAction *entry = actionNamed(menu, QStringLiteral("Pin Note On Top"));
        QVERIFY(entry && !entry->icon().isNull());
        // Highlights the entry as the pointer or keyboard would, so the grab shows it on the
        // highlight colour.
        menu->setActiveAction(entry);
        const QImage drawn = menu->grab().toImage();
        const QRect row = menu->actionGeometry(entry);
        const QColor highlight = menu->palette().color(QPalette::Highlight);
        // The icon sits before the text, at the row's leading end.
        double best = 1;
        // Scans a square as wide as the row is tall at its leading end, inset 2 px; for a 24 px
        // row at x 0 that is x 2 to 25, and y from top+2 to bottom-2.
        for (int y = row.top() + 2; y < row.bottom() - 1; ++y)
            for (int x = row.left() + 2; x < row.left() + 2 + row.height(); ++x)
                best = std::max(best, contrastRatio(drawn.pixelColor(x, y), highlight));
        // On failure the message gives the best ratio found.
        QVERIFY2(best >= 3, qPrintable(QString::number(best)));
        menu->close();
    }

    void rightClickAndMenuKeyOpenTheMenu()
    {
        test::store({test::note(test::ownId("a"), "Alpha", 200)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // A mouse context event at the row's centre, with the global position mapped from the
        // viewport, as a real right click would give.
        QContextMenuEvent click(QContextMenuEvent::Mouse, row.center(), list->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(list->viewport(), &click);
        // The menu is found by its object name as a child of the list.
        QMenu *menu = list->findChild<QMenu *>(QStringLiteral("noteRowMenu"));
        QVERIFY(menu && menu->isVisible());
        QVERIFY(actionNamed(menu, QStringLiteral("Open in New Window   ")));
        // The full text carries the shortcut hint after a tab.
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Open in New Window   \tCtrl + click"));
        menu->close();
        // The closed menu is removed from the list, but not at once, hence QTRY.
        QTRY_VERIFY(!list->findChild<QMenu *>(QStringLiteral("noteRowMenu")));
        // A keyboard context event has no position, so the menu opens for the current row, which
        // is set first.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        list->setCurrentIndex(list->model()->index(0, 0));
        QApplication::sendEvent(list->viewport(), &key);
        QVERIFY(list->findChild<QMenu *>(QStringLiteral("noteRowMenu")));
    }
};

TSY_TEST_MAIN(TestRowMenu)
#include "tst_rowmenu.moc"
