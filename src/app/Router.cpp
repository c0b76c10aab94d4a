/*
 * Holds a window's navigation path and emits pathChanged after each real change.
 */
#include "Router.h"

namespace tsy
{

void Router::setPath(const QList<Route> &path)
{
    // An equal path is no change, so no signal is sent.
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT pathChanged();
}

void Router::push(const Route &route)
{
    m_path.append(route);
    Q_EMIT pathChanged();
}

void Router::routerPop()
{
    if (m_path.isEmpty())
        return;
    m_path.removeLast();
    Q_EMIT pathChanged();
}

} // namespace tsy
