// A note opened inside the storage window: its own toolbar replaces the
// storage's, and the keys both screens know act on the note on top.

#include "JourneyApp.h"
#include "TestEnv.h"
#include "app/NavigationStack.h"
#include "app/Windows.h"
#include "viewer/NoteViewerScreen.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QToolBar>

using namespace tsy;
using namespace tsy::journey;

namespace
{
// Returns the first visible item view whose accessible name is "Notes", so a list hidden under a
// pushed note is skipped; null when none shows.
QAbstractItemView *storageList(QWidget *window)
{
    for (auto *view : window->findChildren<QAbstractItemView *>())
        if (view->isVisible() && view->accessibleName() == QStringLiteral("Notes"))
            return view;
    return nullptr;
}

// Scans column 0 row by row for an exact display-text match and returns the first one, or an
// invalid index when no row carries the title, which callers check with isValid().
QModelIndex rowTitled(QAbstractItemView *list, const QString &title)
{
    QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(Qt::DisplayRole).toString() == title)
            return model->index(row, 0);
    return {};
}

// Null whenever the top screen is not a note viewer, as when the storage itself is on top.
NoteViewerScreen *topViewer(MainGroupWindow *window)
{
    return qobject_cast<NoteViewerScreen *>(window->rootView()->navigationStack()->topScreen());
}

// A toolbar missing from the window counts as not shown, just like a hidden one.
bool toolbarShown(QWidget *window, const char *name)
{
    auto *bar = window->findChild<QToolBar *>(QLatin1String(name));
    return bar && bar->isVisible();
}
} // namespace

class TestNotePushedOverStorage : public QObject
{
    Q_OBJECT

    JourneyService m_service;

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_service.signInApp(); // makes the account
        // On the service, Tickets is a child of Trip (not first-level), while Other stays a
        // first-level row, so Ctrl+1 on Trip has a child other than the storage's first row.
        const QString trip = m_service.userId + QStringLiteral("_trip000001");
        QJsonObject tickets = noteRecord(m_service.userId + QStringLiteral("_tickets001"), QStringLiteral("Tickets"));
        tickets[QStringLiteral("id_parent")] = trip;
        tickets[QStringLiteral("is_on_workroom_1st_lvl")] = 0;
        QVERIFY(m_service.service.model().putNote(m_service.userId, noteRecord(trip, QStringLiteral("Trip"))));
        QVERIFY(m_service.service.model().putNote(m_service.userId, tickets));
        QVERIFY(m_service.service.model().putNote(
            m_service.userId, noteRecord(m_service.userId + QStringLiteral("_other00001"), QStringLiteral("Other"))));
    }

    void noteToolbarAndKeysFollowTheScreenOnTop()
    {
        JourneyApp run(m_service);
        MainGroupWindow *window = run.storageWindow();
        QVERIFY(window);
        QVERIFY(run.settle());
        QAbstractItemView *list = nullptr;
        // The assignment inside the retry keeps the found list; it polls until the list shows and
        // the Trip row has arrived.
        QTRY_VERIFY((list = storageList(window)) && rowTitled(list, QStringLiteral("Trip")).isValid());
        QVERIFY(toolbarShown(window, "storageToolbar"));

        // A plain click shows the note in this window, with its own toolbar.
        const QModelIndex trip = rowTitled(list, QStringLiteral("Trip"));
        list->scrollTo(trip);
        // Scrolling first keeps the row's rect inside the viewport; the click lands (40, 60) from
        // its top-left corner.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(trip).topLeft() + QPoint(40, 60));
        QTRY_VERIFY(topViewer(window) && topViewer(window)->postId().endsWith(QStringLiteral("_trip000001")));
        NoteViewerScreen *viewer = topViewer(window);
        QTRY_VERIFY(toolbarShown(window, "noteToolbar"));
        QVERIFY(!toolbarShown(window, "storageToolbar"));
        QVERIFY(viewer->addButton()->isVisible());

        // Ctrl+1 opens the note's first child, not the storage's first row.
        viewer->setFocus();
        QTest::keyClick(viewer, Qt::Key_1, Qt::ControlModifier);
        // Waiting only for the top to change, then checking its id, yields a clear failure if the
        // wrong note opens.
        QTRY_VERIFY(topViewer(window) != viewer);
        QVERIFY(topViewer(window)->postId().endsWith(QStringLiteral("_tickets001")));
        QCOMPARE(window->rootView()->navigationStack()->depth(), 2);

        // Back to the storage: its toolbar returns, the notes' go.
        for (int depth = 2; depth > 0; --depth) {
            topViewer(window)->setFocus();
            QTest::keyClick(topViewer(window), Qt::Key_BracketLeft, Qt::ControlModifier);
            QTRY_COMPARE(window->rootView()->navigationStack()->depth(), depth - 1);
        }
        QTRY_VERIFY(toolbarShown(window, "storageToolbar"));
        QVERIFY(!toolbarShown(window, "noteToolbar"));
    }
};

TSY_TEST_MAIN(TestNotePushedOverStorage)
#include "tst_notepushedoverstorage.moc"
