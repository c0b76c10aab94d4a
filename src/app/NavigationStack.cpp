#include "NavigationStack.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace tsy
{

NavigationStack::NavigationStack(Router *router, QWidget *root, Destination destination, QWidget *parent)
    : QWidget(parent), m_router(router), m_root(root), m_destination(std::move(destination)),
      m_stack(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->addWidget(root);
    connect(router, &Router::pathChanged, this, &NavigationStack::sync);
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

void NavigationStack::sync()
{
    if (!m_router)
        return;
    const QList<Route> &path = m_router->path();
    // Keep the screens of the common prefix; rebuild the rest.
    qsizetype common = 0;
    while (common < path.size() && common < m_shown.size() && path[common] == m_shown[common])
        ++common;
    while (m_stack->count() - 1 > common) {
        QWidget *screen = m_stack->widget(m_stack->count() - 1);
        m_stack->removeWidget(screen);
        screen->deleteLater();
    }
    m_shown = path.mid(0, common);
    for (qsizetype i = common; i < path.size(); ++i) {
        m_stack->addWidget(m_destination(path[i], m_stack));
        m_shown.append(path[i]);
    }
    m_stack->setCurrentIndex(m_stack->count() - 1);
}

} // namespace tsy
