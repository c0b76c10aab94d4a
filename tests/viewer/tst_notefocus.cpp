/*
 * Tests where the keyboard focus goes in the note viewer. It checks the note's own row after each
 * way of opening, and the Tab order through that row, its image tiles, "Add Note" and the child
 * list. It also covers the hand-over when the last child leaves and the return of focus to the
 * opener after a sheet closes. init() clears the store and refills it with storeTheNote(); each
 * test starts a fresh TsyApp through start(), and cleanup() destroys it so no window outlives a
 * test.
 */
#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "ViewerTestSupport.h"
#include "app/NavigationStack.h"
#include "app/NoteUrl.h"
#include "app/RootViews.h"
#include "app/Router.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "app/main/Screens.h"
#include "browser/NoteListView.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/LiveListModel.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "viewer/FilesSheet.h"
#include "viewer/ImagesContainer.h"
#include "viewer/ImagesSheet.h"
#include "viewer/LinksSheet.h"
#include "viewer/NoteViewerScreen.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

using namespace tsy;
using namespace tsy::viewertest;

namespace
{
// Ids made once per run; storeTheNote and every check use them.
const QString mainId = test::ownId("main");
const QString childId = test::ownId("child");

// The note window's note: two pictures, two other files and four links, with
// one child.
void storeTheNote()
{
    Notes main = test::note(mainId, "Trip plans", 500);
    Notes child = test::note(childId, "Tickets", 600);
    // The child points at the main note, and its first-level flag is cleared.
    child.idParent = mainId;
    child.isOnWorkroomFirstLevel = 0;
    QList<Links> links;
    for (int i = 0; i < 4; ++i)
        links << test::link(mainId, QStringLiteral("https://example.org/%1").arg(i), QStringLiteral("Site %1").arg(i),
                            100 + i);
    // Files with tsCreated from 300 down to 50; the two pictures become the tiles of the row's
    // image strip.
    test::store({main, child}, links,
                {test::file(mainId, "beach.png", 2000, 300), test::file(mainId, "dunes.jpg", 2000, 200),
                 test::file(mainId, "report.pdf", 2000, 100), test::file(mainId, "notes.txt", 10, 50)});
}

NoteViewerScreen *topViewer(MainGroupWindow *window)
{
    // Null when the top screen of the window's stack is not a NoteViewerScreen.
    return qobject_cast<NoteViewerScreen *>(window->rootView()->navigationStack()->topScreen());
}

// The note's own row in a viewer.
NoteListView *noteRowOf(NoteViewerScreen *viewer)
{
    // A null viewer gives null, so callers may pass topViewer's result straight in.
    return viewer ? viewer->findChild<NoteListView *>(QStringLiteral("noteRow")) : nullptr;
}

QString currentKey(QAbstractItemView *list)
{
    // The current row's key read through keyRole; with no current index this is an empty string.
    return list->currentIndex().data(LiveListModel::keyRole).toString();
}

// Tab through the focused list's row until the keyboard is on that control.
bool tabToControl(NoteListView *list, RowControl control)
{
    // Stops after 20 Tabs or once the list loses the focus, so a row without that control cannot
    // loop; the final check covers the state after the last Tab.
    for (int i = 0; i < 20 && list->hasFocus(); ++i) {
        if (list->focusHit().control == control)
            return true;
        QTest::keyClick(list, Qt::Key_Tab);
    }
    return list->hasFocus() && list->focusHit().control == control;
}
} // namespace

class TestNoteFocus : public QObject
{
    Q_OBJECT

    std::unique_ptr<TsyApp> m_app;
    std::unique_ptr<test::SyncTags> m_sync;

    // Builds and starts a new app with the screens registered and the given urls; assigning m_app
    // destroys any earlier app. The first main window is resized to 600x900.
    MainGroupWindow *start(const QStringList &urls = {})
    {
        TsyApp::Options options;
        registerScreens(options);
        m_app = std::make_unique<TsyApp>(std::move(options));
        m_app->start(urls);
        MainGroupWindow *window = m_app->windows().mainWindows().first();
        window->resize(600, 900);
        return window;
    }
    // Null until a window for the main note exists.
    MainGroupWindow *noteWindow() { return m_app->windows().mainWindowFor(NoteViewer{mainId}); }
    // Opens the note window as Ctrl+Return on the note's storage row does.
    MainGroupWindow *openNoteWindow()
    {
        MainGroupWindow *storage = start();
        // Any timeout gives null, so callers QVERIFY the result.
        if (!QTest::qWaitForWindowActive(storage))
            return nullptr;
        NoteListView *list = storage->findChild<StorageWithSearchScreen *>()->storageList();
        // Focus arrives as if by Tab, and the main note's row is made current before Ctrl+Return.
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->indexOfKey(mainId));
        QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
        if (!QTest::qWaitFor([this] { return noteWindow() && noteWindow()->isActiveWindow(); }, 5000))
            return nullptr;
        return noteWindow();
    }

  private Q_SLOTS:
    void initTestCase()
    {
        nameTestApplication("tst_notefocus");
        test::signInForTests();
        m_sync = std::make_unique<test::SyncTags>();
    }
    void init()
    {
        // Each test starts from the same note, child, links and files.
        test::clearStore();
        storeTheNote();
    }
    void cleanup() { m_app.reset(); }

    // However a note is opened, the keyboard lands on its row, which is
    // current in a list named apart from the list of its children.
    void openingANoteFocusesItsRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+Return on its row") << QStringLiteral("window");
        QTest::newRow("a tsy: link") << QStringLiteral("link");
        QTest::newRow("a tsy: link at start") << QStringLiteral("start");
        QTest::newRow("Return on its row: pushed") << QStringLiteral("push");
    }
    void openingANoteFocusesItsRow()
    {
        QFETCH(QString, how);
        MainGroupWindow *window = nullptr;
        if (how == QStringLiteral("window")) {
            window = openNoteWindow();
        } else if (how == QStringLiteral("start")) {
            // "start" passes the url to the app's start; "link" hands it over once the app is
            // running.
            window = start({noteUrlForPostId(mainId)});
        } else {
            MainGroupWindow *storage = start();
            QVERIFY(QTest::qWaitForWindowActive(storage));
            // Past the start-up's own hand-over of links.
            QTest::qWait(300);
            if (how == QStringLiteral("link")) {
                m_app->handleNoteUrl(noteUrlForPostId(mainId));
                QTRY_VERIFY(noteWindow());
                window = noteWindow();
            } else {
                NoteListView *list = storage->findChild<StorageWithSearchScreen *>()->storageList();
                list->setFocus(Qt::TabFocusReason);
                list->setCurrentIndex(list->indexOfKey(mainId));
                // Plain Return pushes the viewer onto the storage window's own stack instead of
                // opening a window.
                QTest::keyClick(list, Qt::Key_Return);
                QTRY_VERIFY(topViewer(storage));
                window = storage;
            }
        }
        QVERIFY(window);
        // Polls until the top screen is a viewer of the main note, whichever window holds it.
        QTRY_VERIFY(topViewer(window) && topViewer(window)->postId() == mainId);
        NoteListView *row = noteRowOf(topViewer(window));
        QVERIFY(row);
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTRY_COMPARE(QApplication::focusWidget(), row);
        QCOMPARE(currentKey(row), mainId);
        QCOMPARE(accessibleName(row), QStringLiteral("Note"));
        // The children are a separate NoteListView with an accessible name of their own.
        auto *children = topViewer(window)->findChild<NoteListView *>(QStringLiteral("childNotesList"));
        QVERIFY(children);
        QCOMPARE(accessibleName(children), QStringLiteral("Child notes"));
    }

    // Tab follows the page: the note's row (its controls inside it), its
    // pictures where they are drawn, "Add Note", then the children.
    void tabFollowsThePage()
    {
        MainGroupWindow *window = openNoteWindow();
        QVERIFY(window);
        NoteViewerScreen *viewer = topViewer(window);
        NoteListView *row = noteRowOf(viewer);
        QTRY_COMPARE(QApplication::focusWidget(), row);
        QTRY_COMPARE(row->findChildren<ImageStripTile *>().size(), 2);
        const QList<ImageStripTile *> tiles = row->findChild<ImagesContainer *>()->tiles();
        // tabStopsAround gives the widgets in Tab order; the five stops from the row on must be
        // exactly these.
        const QList<QWidget *> stops = test::tabStopsAround();
        QVERIFY(!stops.isEmpty()); // each named and on screen
        const qsizetype at = stops.indexOf(row);
        // There must be room for the row and four stops after it.
        QVERIFY(at >= 0 && at + 4 < stops.size());
        QCOMPARE(stops.mid(at, 5),
                 (QList<QWidget *>{row, tiles[0], tiles[1], viewer->addNoteButton(),
                                   viewer->findChild<NoteListView *>(QStringLiteral("childNotesList"))}));
        QCOMPARE(accessibleName(tiles[0]), QStringLiteral("Image beach.png"));
    }

    // The last child leaving the list that has the keys (moved elsewhere,
    // here by the user's write): the keys go to the note's own row, never
    // stay on the empty list, which leaves the Tab order.
    void theLastChildLeavingGivesTheKeysToTheNote()
    {
        MainGroupWindow *window = openNoteWindow();
        QVERIFY(window);
        NoteViewerScreen *viewer = topViewer(window);
        auto *children = viewer->findChild<NoteListView *>(QStringLiteral("childNotesList"));
        QVERIFY(children);
        QTRY_VERIFY(children->indexOfKey(childId).isValid());
        // Focus and current row go to the child before it leaves.
        children->setFocus(Qt::TabFocusReason);
        children->setCurrentIndex(children->indexOfKey(childId));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(children));
        // The user's write takes the child out of this note; the list model follows the store, so
        // its row count is polled until 0.
        saveNoteSettingsFromUi(PersistenceController::shared(), childId, QString(), 1);
        QTRY_COMPARE(children->model()->rowCount(), 0);
        NoteListView *row = noteRowOf(viewer);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(row));
        QCOMPARE(currentKey(row), mainId);
        // The empty list leaves the Tab chain by taking NoFocus.
        QCOMPARE(children->focusPolicy(), Qt::NoFocus);
        QVERIFY(!test::tabStopsAround().contains(children));
    }

    // A sheet or picker opened from a control of a row, or from a picture,
    // gives the keyboard back to that control when it closes, in its window,
    // active again.
    void closingASheetGivesTheFocusBack_data()
    {
        QTest::addColumn<bool>("noteWindow");
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("sheetClass");
        // control is a RowControl held as an int; sheetClass is the class name expected of the
        // modal sheet.
        QTest::newRow("Attachments ...") << true << int(RowControl::filesSummary) << QStringLiteral("tsy::FilesSheet");
        QTest::newRow("Move To ...") << true << int(RowControl::moveButton)
                                     << QStringLiteral("tsy::SelectParentNoteSheet");
        QTest::newRow("a picture") << true << int(RowControl::imageStrip) << QStringLiteral("tsy::ImagesSheet");
        QTest::newRow("Links ... in the storage")
            << false << int(RowControl::linksSummary) << QStringLiteral("tsy::LinksSheet");
    }
    void closingASheetGivesTheFocusBack()
    {
        QFETCH(bool, noteWindow);
        QFETCH(int, control);
        QFETCH(QString, sheetClass);
        MainGroupWindow *window = nullptr;
        NoteListView *list = nullptr;
        if (noteWindow) {
            window = openNoteWindow();
            QVERIFY(window);
            list = noteRowOf(topViewer(window));
        } else {
            window = start();
            QVERIFY(QTest::qWaitForWindowActive(window));
            // In the storage case there is no note window: the storage list is focused with the
            // main note's row current.
            list = window->findChild<StorageWithSearchScreen *>()->storageList();
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->indexOfKey(mainId));
        }
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QWidget *opener = list;
        if (RowControl(control) == RowControl::imageStrip) {
            QTRY_COMPARE(list->findChildren<ImageStripTile *>().size(), 2);
            // The second tile is the opener; Tab is pressed from whatever holds the focus until it
            // lands there, at most 20 times.
            opener = list->findChild<ImagesContainer *>()->tiles().at(1);
            for (int i = 0; i < 20 && QApplication::focusWidget() != opener; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), opener);
        } else {
            QVERIFY(tabToControl(list, RowControl(control)));
        }
        QTest::keyClick(opener, Qt::Key_Return);
        QPointer<QWidget> sheet;
        // A QPointer, so the wait below only passes once the sheet object has been deleted.
        QTRY_VERIFY((sheet = QApplication::activeModalWidget()) && sheet->isActiveWindow());
        QCOMPARE(QString::fromLatin1(sheet->metaObject()->className()), sheetClass);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTRY_COMPARE(QApplication::focusWidget(), opener);
        QCOMPARE(currentKey(list), mainId);
        // For a row control, the row's focusHit must be back on that same control.
        if (opener == list)
            QCOMPARE(int(list->focusHit().control), control);
    }
};

TSY_TEST_MAIN(TestNoteFocus)
#include "tst_notefocus.moc"
