// Notes opened from the storage window and left again: every way back lands
// on the list the user came from, on the opened note's row, with the focus
// there, and never on the search page.

#include "JourneyApp.h"
#include "TestEnv.h"
#include "UserInput.h"
#include "app/NavigationStack.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/StorageWithSearchScreen.h"
#include "viewer/NoteViewerScreen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

using namespace tsy;
using namespace tsy::journey;
using tsy::test::tabStopsAround;

namespace
{
QModelIndex rowTitled(QAbstractItemView *list, const QString &title)
{
    QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(Qt::AccessibleTextRole).toString().section(QLatin1String(", "), 0, 0) == title)
            return model->index(row, 0);
    return {};
}

void clickRowTitled(QAbstractItemView *list, const QString &title)
{
    const QModelIndex row = rowTitled(list, title);
    QVERIFY(row.isValid());
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).topLeft() + QPoint(40, 20));
}
} // namespace

class TestBackToStorage : public QObject
{
    Q_OBJECT

    JourneyService m_service;

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_service.signInApp();
        for (int i = 0; i < 12; ++i)
            QVERIFY(m_service.service.model().putNote(
                m_service.userId,
                noteRecord(m_service.userId + QStringLiteral("_back%1").arg(i, 6, 10, QLatin1Char('0')),
                           QStringLiteral("Trip day %1").arg(i))));
        QJsonObject child = noteRecord(m_service.userId + QStringLiteral("_backkid001"), QStringLiteral("Packing"));
        child.insert(QStringLiteral("id_parent"), m_service.userId + QStringLiteral("_back000002"));
        child.insert(QStringLiteral("is_on_workroom_1st_lvl"), 0);
        QVERIFY(m_service.service.model().putNote(m_service.userId, child));
    }

    void openBackOpenBack()
    {
        JourneyApp run(m_service);
        MainGroupWindow *window = run.storageWindow();
        QVERIFY(window);
        QVERIFY(run.settle());
        auto *screen = window->findChild<StorageWithSearchScreen *>();
        QVERIFY(screen);
        NavigationStack *stack = window->rootView()->navigationStack();
        QAbstractItemView *list = screen->storageList();
        QTRY_VERIFY(rowTitled(list, QStringLiteral("Trip day 0")).isValid());

        int round = 0;
        for (const QString &title : {QStringLiteral("Trip day 9"), QStringLiteral("Trip day 2")}) {
            clickRowTitled(list, title);
            QTRY_VERIFY(qobject_cast<NoteViewerScreen *>(stack->topScreen()));
            QTRY_VERIFY(window->findChild<QToolBar *>(QStringLiteral("navigationToolbar"))->isVisible());
            // In the note: Tab meets only what shows, the note's row before
            // "Add Note" and that before the child notes.
            auto *viewer = qobject_cast<NoteViewerScreen *>(stack->topScreen());
            auto *noteRow = viewer->findChild<QWidget *>(QStringLiteral("noteRow"));
            QTRY_VERIFY(noteRow && noteRow->isVisible());
            noteRow->setFocus(Qt::TabFocusReason);
            const QList<QWidget *> noteStops = tabStopsAround();
            QVERIFY(noteStops.size() > 2);
            QCOMPARE(noteStops[1], static_cast<QWidget *>(viewer->addNoteButton()));
            auto *children = viewer->findChild<QWidget *>(QStringLiteral("childNotesList"));
            QCOMPARE(noteStops.contains(children), title == QStringLiteral("Trip day 2"));
            if (title == QStringLiteral("Trip day 2"))
                QCOMPARE(noteStops[2], children);
            // Back: the toolbar's button the first time, Alt+Left the second.
            if (round++ == 0)
                QTest::mouseClick(stack->backBar()->widgetForAction(stack->backAction()), Qt::LeftButton);
            else
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Left,
                                Qt::AltModifier);
            QTRY_COMPARE(stack->depth(), 0);
            QTRY_VERIFY(list->hasFocus());
            QVERIFY(!screen->isSearching());
            QCOMPARE(screen->currentContent(), list);
            QCOMPARE(list->currentIndex().data(Qt::AccessibleTextRole).toString().section(QLatin1String(", "), 0, 0),
                     title);
            QVERIFY(!screen->searchField()->hasFocus());
            QVERIFY(!window->findChild<QToolBar *>(QStringLiteral("navigationToolbar"))->isVisible());
            // Typing now does not go into the search.
            QTest::keyClick(list, Qt::Key_Down);
            QVERIFY(!screen->isSearching());
        }
        // Tab goes once around the window and back to the list: every stop
        // is a control the user can see, the search field among them, and
        // reaching it does not start the search.
        const QList<QWidget *> stops = tabStopsAround();
        QVERIFY(stops.contains(screen->searchField()));
        QVERIFY(!screen->isSearching());
        QCOMPARE(screen->currentContent(), list);
    }
};

TSY_TEST_MAIN(TestBackToStorage)
#include "tst_backtostorage.moc"
