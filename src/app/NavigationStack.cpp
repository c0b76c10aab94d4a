#include "NavigationStack.h"

#include "ScreenToolbar.h"
#include "Shortcuts.h"
#include "Theme.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace tsy
{

NavigationStack::NavigationStack(Router *router, QWidget *root, Destination destination, QMainWindow *window,
                                 QWidget *parent)
    : QWidget(parent), m_router(router), m_root(root), m_destination(std::move(destination)),
      m_stack(new QStackedWidget(this))
{
    m_back = new QAction(symbolIcon(QStringLiteral("chevron.left"), QStringLiteral("icColorMain")),
                         QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("navigateBack"));
    QList<QKeySequence> keys{shortcutKeys(Shortcut::navigateBack)};
    keys += QKeySequence::keyBindings(QKeySequence::Back);
    if (!keys.contains(QKeySequence(Qt::ALT | Qt::Key_Left)))
        keys << QKeySequence(Qt::ALT | Qt::Key_Left);
    m_back->setShortcuts(keys);
    m_back->setShortcutContext(Qt::WindowShortcut);
    m_back->setToolTip(QStringLiteral("Back (%1)").arg(shortcutText(keys.first())));
    m_back->setEnabled(false);
    connect(m_back, &QAction::triggered, this, &NavigationStack::goBack);
    addAction(m_back);

    m_backBar = new QToolBar(QStringLiteral("Navigation"));
    m_backBar->setObjectName(QStringLiteral("navigationToolbar"));
    nameToolbarOverflowButton(m_backBar);
    m_backBar->setMovable(false);
    m_backBar->setFloatable(false);
    m_backBar->toggleViewAction()->setEnabled(false);
    m_backBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_backBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_backBar->addAction(m_back);
    if (QWidget *button = m_backBar->widgetForAction(m_back)) {
        button->setObjectName(QStringLiteral("backButton"));
        button->setAccessibleName(QStringLiteral("Back"));
        button->setFocusPolicy(Qt::StrongFocus);
    }
    m_backBar->setVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack);
    m_stack->addWidget(root);
    placeBackBar(window);
    connect(router, &Router::pathChanged, this, &NavigationStack::sync);
    // The mouse's back button, wherever in this window it is pressed.
    qApp->installEventFilter(this);
    sync();
}

QWidget *NavigationStack::topScreen() const
{
    return m_stack->currentWidget();
}
int NavigationStack::depth() const
{
    return m_stack->count() - 1;
}

NavigationStack *NavigationStack::of(const QWidget *screen)
{
    for (QWidget *w = screen ? screen->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *stack = qobject_cast<NavigationStack *>(w))
            return stack;
    return nullptr;
}

int NavigationStack::depthOf(const QWidget *screen) const
{
    return m_stack->indexOf(const_cast<QWidget *>(screen));
}

void NavigationStack::pop(const QWidget *screen)
{
    const int at = depthOf(screen);
    if (at <= 0 || !m_router)
        return;
    m_router->setPath(m_router->path().mid(0, at - 1));
}

void NavigationStack::goBack()
{
    if (m_router && !m_router->isEmpty())
        m_router->routerPop();
}

// The bar goes first in the window's toolbar area, before the screens'
// own bars; a stack outside a main window shows it above its screens.
void NavigationStack::placeBackBar(QMainWindow *window)
{
    if (!window) {
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_backBar);
        return;
    }
    QToolBar *first = nullptr;
    for (QToolBar *bar : window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        if (window->toolBarArea(bar) == Qt::TopToolBarArea) {
            first = bar;
            break;
        }
    if (first)
        window->insertToolBar(first, m_backBar);
    else
        window->addToolBar(Qt::TopToolBarArea, m_backBar);
    connect(this, &QObject::destroyed, m_backBar, &QObject::deleteLater);
}

bool NavigationStack::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::BackButton && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() == window()) {
            if (type == QEvent::MouseButtonPress && m_back->isEnabled())
                goBack();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NavigationStack::sync()
{
    if (!m_router)
        return;
    const QList<Route> &path = m_router->path();
    // Keep the screens of the common prefix; rebuild the rest.
    qsizetype common = 0;
    while (common < path.size() && common < m_shown.size() && path[common] == m_shown[common])
        ++common;
    // A popped screen that holds the keys gives them back to the control
    // the screen left on top last had them on, before it is hidden: hidden
    // with the focus, it would pass them to the next control in the window
    // first, and a screen reader would hear that one on the way.
    if (m_stack->count() - 1 > common) {
        QWidget *beneath = m_stack->widget(int(common));
        QWidget *focused = window()->focusWidget();
        if (focused && !beneath->isAncestorOf(focused) && m_stack->isAncestorOf(focused) && beneath->focusWidget())
            beneath->focusWidget()->setFocus(Qt::OtherFocusReason);
        m_stack->setCurrentIndex(int(common));
    }
    while (m_stack->count() - 1 > common) {
        QWidget *screen = m_stack->widget(m_stack->count() - 1);
        m_stack->removeWidget(screen);
        // Closed first: a popped screen still alive until the event loop
        // deletes it no longer acts (on store changes, say).
        screen->close();
        screen->deleteLater();
    }
    m_shown = path.mid(0, common);
    for (qsizetype i = common; i < path.size(); ++i) {
        m_stack->addWidget(m_destination(path[i], m_stack));
        m_shown.append(path[i]);
    }
    m_stack->setCurrentIndex(m_stack->count() - 1);
    const bool pushed = m_stack->count() > 1;
    m_back->setEnabled(pushed);
    m_backBar->setVisible(pushed);
}

} // namespace tsy
