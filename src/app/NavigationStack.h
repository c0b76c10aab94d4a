#pragma once

#include "Router.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedWidget;

namespace tsy
{

// A window's navigation stack bound to its Router: the root screen, and over
// it one screen per step of the path (the top one shown). Screens of steps
// that stay on the path are kept; popped ones are destroyed.
class NavigationStack : public QWidget
{
    Q_OBJECT
  public:
    using Destination = std::function<QWidget *(const Route &route, QWidget *parent)>;

    NavigationStack(Router *router, QWidget *root, Destination destination, QWidget *parent = nullptr);

    QWidget *root() const { return m_root; }
    QWidget *topScreen() const;
    int depth() const; // screens above the root

  private:
    void sync();

    QPointer<Router> m_router;
    QWidget *m_root;
    Destination m_destination;
    QStackedWidget *m_stack;
    QList<Route> m_shown;
};

} // namespace tsy
