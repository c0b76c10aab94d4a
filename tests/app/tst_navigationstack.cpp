// A window's navigation stack: the back control in the window's toolbar, the
// keys and the mouse button that go back, and screens that leave once.

#include "TestApplication.h"
#include "TestEnv.h"
#include "app/NavigationStack.h"
#include "app/Router.h"
#include "app/ScreenToolbar.h"

#include <QAccessible>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tsy;

namespace
{
// A screen with its own toolbar item and a button inside, counting the close
// events it gets.
class Screen : public QWidget
{
  public:
    Screen(const QString &name, QMainWindow *window, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(name);
        auto *bar = new ScreenToolbar(name, this, window);
        bar->setObjectName(name + QStringLiteral("Toolbar"));
        bar->addWidget(new QLabel(name));
        auto *layout = new QVBoxLayout(this);
        button = new QPushButton(name);
        layout->addWidget(button);
        if (!bar->inWindow())
            layout->addWidget(bar);
    }
    QPushButton *button;
    int closeEvents = 0;

  protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        QWidget::closeEvent(event);
    }
};

struct Window {
    QMainWindow window;
    Router router;
    NavigationStack *stack;

    Window()
    {
        auto *root = new Screen(QStringLiteral("root"), &window);
        stack = new NavigationStack(
            &router, root,
            [this](const Route &route, QWidget *parent) -> QWidget * {
                return new Screen(route.postId, &window, parent);
            },
            &window);
        window.setCentralWidget(stack);
        window.resize(600, 400);
        window.show();
    }
    Screen *top() const { return static_cast<Screen *>(stack->topScreen()); }
};

QToolBar *visibleBar(QMainWindow &window, const QString &name)
{
    auto *bar = window.findChild<QToolBar *>(name);
    return bar && bar->isVisible() ? bar : nullptr;
}
} // namespace

class TestNavigationStack : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_navigationstack"); }

    // "Back" shows only while a screen is pushed, first in the toolbar row,
    // named for assistive tools and reachable with Tab.
    void backControlLeadsTheToolbarWhilePushed()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(!visibleBar(w.window, QStringLiteral("navigationToolbar")));
        QVERIFY(!w.stack->backAction()->isEnabled());

        w.router.pushNoteViewer(QStringLiteral("first"));
        QToolBar *back = nullptr;
        QTRY_VERIFY((back = visibleBar(w.window, QStringLiteral("navigationToolbar"))));
        QToolBar *screenBar = nullptr;
        QTRY_VERIFY((screenBar = visibleBar(w.window, QStringLiteral("firstToolbar"))));
        QVERIFY(!visibleBar(w.window, QStringLiteral("rootToolbar")));
        QTRY_VERIFY(back->geometry().right() <= screenBar->geometry().left());
        QCOMPARE(back->y(), screenBar->y());
        auto *button = qobject_cast<QToolButton *>(w.stack->backBar()->widgetForAction(w.stack->backAction()));
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QCOMPARE(button->accessibleName(), QStringLiteral("Back"));
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->toolTip().startsWith(QStringLiteral("Back")));

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(w.router.isEmpty());
        QTRY_VERIFY(!visibleBar(w.window, QStringLiteral("navigationToolbar")));
        QTRY_VERIFY(visibleBar(w.window, QStringLiteral("rootToolbar")));
    }

    // A screen reader finds every control of the window's toolbars named,
    // the button for commands that do not fit ("More Commands") too.
    void everyToolbarControlHasAName()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.router.pushNoteViewer(QStringLiteral("first"));
        QTRY_VERIFY(visibleBar(w.window, QStringLiteral("navigationToolbar")));
        QStringList unnamed;
        int toolbars = 0;
        const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            for (int i = 0; node && i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (child && node->role() == QAccessible::ToolBar && child->text(QAccessible::Name).isEmpty())
                    unnamed << QString::fromLatin1(child->object()->metaObject()->className());
                toolbars += child && child->role() == QAccessible::ToolBar;
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(&w.window));
        QCOMPARE(toolbars, 3);
        QCOMPARE(unnamed, QStringList());
        for (QToolBar *bar : w.window.findChildren<QToolBar *>())
            QCOMPARE(bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))->accessibleName(),
                     QStringLiteral("More Commands"));
    }

    // Each way back takes one step, from any widget of the window; at the
    // root it does nothing.
    void eachWayBackPopsOneScreen_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Alt+Left") << "alt-left";
        QTest::newRow("Ctrl+[") << "ctrl-bracket";
        QTest::newRow("mouse back button") << "mouse";
    }
    void eachWayBackPopsOneScreen()
    {
        QFETCH(QString, way);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.router.setPath({Route::noteViewer(QStringLiteral("first")), Route::noteViewer(QStringLiteral("second"))});
        QCOMPARE(w.stack->depth(), 2);
        const auto goBack = [&] {
            QPushButton *target = w.top()->button;
            target->setFocus();
            if (way == QLatin1String("alt-left"))
                QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
            else if (way == QLatin1String("ctrl-bracket"))
                QTest::keyClick(target, Qt::Key_BracketLeft, Qt::ControlModifier);
            else
                QTest::mousePress(target, Qt::BackButton, {}, QPoint(5, 5));
        };
        QPointer<Screen> second = w.top();
        goBack();
        QCOMPARE(w.router.path(), QList<Route>{Route::noteViewer(QStringLiteral("first"))});
        QCOMPARE(w.top()->objectName(), QStringLiteral("first"));
        QTRY_VERIFY(!second);
        goBack();
        QVERIFY(w.router.isEmpty());
        goBack(); // at the root
        QVERIFY(w.router.isEmpty());
        QCOMPARE(w.top()->objectName(), QStringLiteral("root"));
    }

    // A screen taken off the path is closed before it goes (a close event it
    // can stop acting on), and asking it to leave again changes nothing.
    void aScreenLeavesOnce()
    {
        Window w;
        w.router.setPath({Route::noteViewer(QStringLiteral("first")), Route::noteViewer(QStringLiteral("second")),
                          Route::noteViewer(QStringLiteral("third"))});
        auto *first = static_cast<Screen *>(w.top()->parentWidget()->findChild<Screen *>(QStringLiteral("first")));
        auto *third = w.top();
        QCOMPARE(w.stack->depthOf(third), 3);
        QCOMPARE(NavigationStack::of(third), w.stack);
        QSignalSpy changed(&w.router, &Router::pathChanged);
        w.stack->pop(third);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(third->closeEvents, 1);
        QCOMPARE(w.stack->depthOf(third), -1);
        w.stack->pop(third); // already gone
        QCOMPARE(changed.size(), 1);
        QCOMPARE(w.router.path().size(), 2);
        // A screen lower down leaves with the screens above it.
        w.stack->pop(first);
        QVERIFY(w.router.isEmpty());
        w.stack->pop(w.stack->root()); // the root stays
        QCOMPARE(changed.size(), 2);
        QCOMPARE(w.top()->objectName(), QStringLiteral("root"));
    }
};

TSY_TEST_MAIN(TestNavigationStack)
#include "tst_navigationstack.moc"
