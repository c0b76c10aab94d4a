#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "ViewerTestSupport.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "app/main/Screens.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/NoteRowExtras.h"
#include "store/PersistenceController.h"
#include "viewer/ImagesContainer.h"
#include "viewer/NoteViewerScreen.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace tsy;
using namespace tsy::viewertest;

namespace
{
const QString parentId = test::ownId("parent");

QString childId(int i)
{
    return test::ownId(QStringLiteral("c%1").arg(i));
}

// `count` notes, the newest first, every fourth with a picture (and some
// with a file that is none); under `parent`, or on the first level.
void storeNotes(int count, const QString &parent)
{
    QList<Notes> notes;
    QList<Files> files;
    if (!parent.isEmpty())
        notes << test::note(parent, "Parent of many", 900000);
    for (int i = 0; i < count; ++i) {
        Notes note = test::note(childId(i), QStringLiteral("Note %1").arg(i), 500000 - i);
        if (!parent.isEmpty()) {
            note.idParent = parent;
            note.isOnWorkroomFirstLevel = 0;
        }
        notes << note;
        if (i % 4 == 1)
            files << test::file(childId(i), QStringLiteral("photo%1.jpg").arg(i), 1024, 10 + i);
        if (i % 6 == 3)
            files << test::file(childId(i), QStringLiteral("report%1.pdf").arg(i), 1024, 10 + i);
    }
    test::store(notes, {}, files);
}

// The part of a list its window shows (a list fitted into a scrolling page
// shows a part of itself), in its viewport's coordinates.
QRect shownPart(NoteListView *list)
{
    return list->viewport()->visibleRegion().boundingRect();
}

// Every row with pictures that shows has its image strip, shown in the
// strip's place of the row and listed to a screen reader among the row's
// parts; no row far from what shows (over two screens away) has one.
bool stripsFollowTheScreen(NoteListView *list)
{
    const QRect shown = shownPart(list);
    if (shown.isEmpty()) {
        qWarning() << "the list does not show";
        return false;
    }
    QAccessibleInterface *listReader = QAccessible::queryAccessibleInterface(list);
    int withStrips = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (!NoteRowsModel::isNoteRow(index))
            continue;
        const bool pictures = !imageFiles(index.data(NoteRowsModel::ExtrasRole).value<NoteRowExtras>().files).isEmpty();
        const QRect rect = list->visualRect(index);
        QWidget *strip = list->indexWidget(index);
        if (!pictures && strip) {
            qWarning() << "row" << row << "has a strip but no picture";
            return false;
        }
        if (strip)
            ++withStrips;
        if (pictures && rect.intersects(shown)) {
            if (!strip || !strip->isVisible() ||
                strip->geometry() != list->controlRect(index, {RowControl::imageStrip, 0})) {
                qWarning() << "row" << row << "shows at" << rect << "in" << shown << "without its strip in place"
                           << (strip ? strip->geometry() : QRect());
                return false;
            }
            QAccessibleInterface *rowReader = listReader->child(row);
            if (!rowReader || rowReader->indexOfChild(QAccessible::queryAccessibleInterface(strip)) < 0) {
                qWarning() << "row" << row << "does not list its strip to a reader";
                return false;
            }
        }
        const int screen = shown.height();
        if (strip && (rect.bottom() < shown.top() - 2 * screen || rect.top() > shown.bottom() + 2 * screen)) {
            qWarning() << "row" << row << "at" << rect << "far from" << shown << "keeps its strip";
            return false;
        }
    }
    return withStrips > 0;
}

void wheel(QWidget *widget, int notches)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}
} // namespace

// Rows show their pictures' strips while they are on screen, however long
// the list: a note's children in its screen and the storage list, scrolled
// by the wheel and by keys, and after a row's files change.
class TestStripsOnScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TsyApp> m_app;
    MainGroupWindow *m_window = nullptr;

    // The program's storage window, 600 x 900.
    bool start()
    {
        TsyApp::Options options;
        registerScreens(options);
        m_app = std::make_unique<TsyApp>(std::move(options));
        m_app->start();
        m_window = m_app->windows().mainWindows().first();
        m_window->resize(600, 900);
        return QTest::qWaitForWindowActive(m_window);
    }
    NoteListView *storageList() { return m_window->findChild<StorageWithSearchScreen *>()->storageList(); }
    NoteViewerScreen *noteScreen() { return m_window->findChild<NoteViewerScreen *>(); }
    // The parent's note screen, opened by a click on its row.
    NoteListView *openTheParent()
    {
        NoteListView *list = storageList();
        const QModelIndex row = list->indexOfKey(parentId);
        if (!row.isValid())
            return nullptr;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->controlRect(row, {RowControl::noteBlock, 0}).center());
        if (!QTest::qWaitFor([this] { return noteScreen() && noteScreen()->isVisible(); }, 5000))
            return nullptr;
        return noteScreen()->findChild<NoteListView *>(QStringLiteral("childNotesList"));
    }
    QScrollBar *pageBar() { return noteScreen()->findChild<QScrollArea *>()->verticalScrollBar(); }

  private Q_SLOTS:
    void initTestCase()
    {
        nameTestApplication("tst_stripsonscreen");
        test::signInForTests();
    }
    void init() { test::clearStore(); }
    void cleanup() { m_app.reset(); }

    // A note with many children, scrolled to the end of them (all read as
    // the page nears the end) and back, by the wheel or by the keys that go
    // to the shortcut hints and back to the note.
    void aNoteScreenShowsTheStripsOfTheChildrenOnScreen_data()
    {
        QTest::addColumn<bool>("keys");
        QTest::newRow("the wheel") << false;
        QTest::newRow("Ctrl+Down, Ctrl+Up") << true;
    }
    void aNoteScreenShowsTheStripsOfTheChildrenOnScreen()
    {
        QFETCH(bool, keys);
        constexpr int count = 260;
        storeNotes(count, parentId);
        QVERIFY(start());
        NoteListView *children = openTheParent();
        QVERIFY(children);
        QTRY_VERIFY(stripsFollowTheScreen(children));
        QScrollBar *bar = pageBar();
        QWidget *page = noteScreen()->findChild<QScrollArea *>()->viewport();
        const auto atTheEnd = [&] { return !children->model()->canFetchMore({}) && bar->value() == bar->maximum(); };
        for (int step = 0; step < 400 && !atTheEnd(); ++step) {
            if (keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
            else
                wheel(page, 3);
            QTRY_VERIFY2(stripsFollowTheScreen(children), qPrintable(QStringLiteral("step %1").arg(step)));
            // At the end of the rows read: the next ones come (read in the background).
            QTRY_VERIFY(bar->value() < bar->maximum() || atTheEnd());
        }
        QVERIFY(atTheEnd());
        QCOMPARE(children->model()->rowCount(), count);
        QTRY_VERIFY(stripsFollowTheScreen(children));
        // And back to the top.
        for (int step = 0; step < 400 && bar->value() > 0; ++step) {
            if (keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
            else
                wheel(page, -3);
            QTRY_VERIFY2(stripsFollowTheScreen(children), qPrintable(QStringLiteral("back, step %1").arg(step)));
        }
        QCOMPARE(bar->value(), 0);
    }

    // A note with many children reads them as its page comes to them: as
    // it opens, those its screen shows and a screen more; not the rest,
    // however long it stays open.
    void aNoteScreenReadsItsChildrenAsThePageComesToThem()
    {
        constexpr int count = 1000;
        storeNotes(count, parentId);
        QVERIFY(start());
        NoteListView *children = openTheParent();
        QVERIFY(children);
        QTRY_VERIFY(stripsFollowTheScreen(children));
        const auto readRows = [children] { return children->model()->rowCount(); };
        QTRY_VERIFY(children->height() > 2 * pageBar()->pageStep());
        QTest::qWait(1000);
        const int read = readRows();
        QVERIFY2(read < 300, qPrintable(QStringLiteral("%1 children read").arg(read)));
        // A few screens down: still only as far as the page went, and a bit.
        for (int i = 0; i < 10; ++i)
            wheel(noteScreen()->findChild<QScrollArea *>()->viewport(), 3);
        QTest::qWait(1000);
        QVERIFY2(readRows() < 300, qPrintable(QStringLiteral("%1 children read").arg(readRows())));
        QVERIFY(children->model()->canFetchMore({}));
    }

    // By keys alone: Down from child to child reads on as the current row
    // nears the end of the children read, the page following it.
    void theKeysReachChildrenNotReadYet()
    {
        constexpr int count = 600;
        storeNotes(count, parentId);
        QVERIFY(start());
        NoteListView *children = openTheParent();
        QVERIFY(children);
        QTest::qWait(500);
        const int readFirst = children->model()->rowCount();
        QVERIFY(readFirst < count);
        children->setFocus();
        children->setCurrentIndex(children->model()->index(0, 0));
        for (int i = 0; i < readFirst + 40; ++i) {
            // (the next row is there, read on by itself, when the key comes)
            QTRY_VERIFY(children->model()->rowCount() > i + 1);
            QTest::keyClick(children, Qt::Key_Down);
            QCOMPARE(children->currentIndex().row(), i + 1);
        }
        QVERIFY(children->model()->rowCount() > readFirst);
        QCOMPARE(children->currentIndex().data(NoteRowsModel::KeyRole).toString(), childId(readFirst + 40));
        QVERIFY(QApplication::focusWidget() == children);
    }

    // A window made narrower or wider: the rows on screen, laid out anew,
    // show their strips in their new places.
    void aResizedNoteScreenShowsTheStripsOfTheChildrenOnScreen()
    {
        storeNotes(120, parentId);
        QVERIFY(start());
        NoteListView *children = openTheParent();
        QVERIFY(children);
        QTRY_VERIFY(stripsFollowTheScreen(children));
        pageBar()->setValue(pageBar()->maximum() / 2);
        QTRY_VERIFY(stripsFollowTheScreen(children));
        for (const QSize size : {QSize(420, 700), QSize(900, 1000), QSize(600, 500)}) {
            m_window->resize(size);
            QTRY_VERIFY2(stripsFollowTheScreen(children),
                         qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        }
    }

    // The storage list over many notes: to its end (End reads it all) and
    // back by keys, then down and up by the wheel.
    void theStorageListShowsTheStripsOfItsRowsOnScreen()
    {
        constexpr int count = 500;
        storeNotes(count, QString());
        QVERIFY(start());
        NoteListView *list = storageList();
        QTRY_VERIFY(stripsFollowTheScreen(list));
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_End);
        QTRY_VERIFY(!list->model()->canFetchMore({}) &&
                    list->visualRect(list->indexOfKey(childId(count - 1))).intersects(list->viewport()->rect()));
        QTRY_VERIFY(stripsFollowTheScreen(list));
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(list, Qt::Key_PageUp);
            QTRY_VERIFY(stripsFollowTheScreen(list));
        }
        QTest::keyClick(list, Qt::Key_Home);
        QTRY_VERIFY(stripsFollowTheScreen(list));
        for (int i = 0; i < 20; ++i) {
            wheel(list->viewport(), 3);
            QTRY_VERIFY(stripsFollowTheScreen(list));
        }
        for (int i = 0; i < 20; ++i) {
            wheel(list->viewport(), -3);
            QTRY_VERIFY(stripsFollowTheScreen(list));
        }
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    }

    // A row's files change: a child on screen that gets a picture shows its
    // strip, one whose pictures go loses it, and a child far down that gets
    // one shows it once scrolled to.
    void aChildsFilesChanging_data()
    {
        QTest::addColumn<int>("child");
        QTest::addColumn<bool>("added"); // a picture added, or its pictures removed
        QTest::newRow("a picture for a child on screen") << 2 << true;
        QTest::newRow("the picture of a child on screen removed") << 1 << false;
        QTest::newRow("a picture for a child far down") << 150 << true;
        QTest::newRow("the picture of a child far down removed") << 149 << false;
    }
    void aChildsFilesChanging()
    {
        QFETCH(int, child);
        QFETCH(bool, added);
        storeNotes(200, parentId);
        QVERIFY(start());
        NoteListView *children = openTheParent();
        QVERIFY(children);
        QTRY_VERIFY(stripsFollowTheScreen(children));
        // (all the children read)
        QScrollBar *bar = pageBar();
        QTRY_VERIFY((bar->setValue(bar->maximum()), !children->model()->canFetchMore({})));
        bar->setValue(0);
        QTRY_VERIFY(stripsFollowTheScreen(children));
        const QString key = childId(child);
        if (added)
            test::store({}, {}, {test::file(key, QStringLiteral("new%1.png").arg(child), 1024, 5000)});
        else
            PersistenceController::shared().viewContext().removeWhere<Files>(Predicate::equals("postId", key));
        PersistenceController::shared().saveContextUi();
        const auto hasPictures = [&] {
            return !imageFiles(children->indexOfKey(key).data(NoteRowsModel::ExtrasRole).value<NoteRowExtras>().files)
                        .isEmpty();
        };
        QTRY_COMPARE(hasPictures(), added);
        QTRY_VERIFY(stripsFollowTheScreen(children));
        QCOMPARE(bool(children->indexWidget(children->indexOfKey(key))), added && child < 10);
        // Scrolled to it.
        const int rowTop = children->visualRect(children->indexOfKey(key)).top();
        bar->setValue(children->mapTo(noteScreen()->findChild<QScrollArea *>()->widget(), QPoint(0, rowTop)).y());
        QTRY_VERIFY(stripsFollowTheScreen(children));
        QTRY_COMPARE(bool(children->indexWidget(children->indexOfKey(key))), added);
    }
};

TSY_TEST_MAIN(TestStripsOnScreen)
#include "tst_stripsonscreen.moc"
