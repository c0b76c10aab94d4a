#pragma once

#include "Router.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QMainWindow;
class QStackedWidget;
class QToolBar;

namespace tsy
{

// A window's navigation stack bound to its Router: the root screen, and over
// it one screen per step of the path (the top one shown). Screens of steps
// that stay on the path are kept; a popped one is closed (it gets a close
// event and stops acting) and then destroyed.
//
// The stack carries the way back for every window: while a screen is pushed,
// a "Back" button leads its window's toolbar, and Ctrl+[, Alt+Left (the
// desktop's back key) and the mouse's back button pop the top screen.
class NavigationStack : public QWidget
{
    Q_OBJECT
  public:
    using Destination = std::function<QWidget *(const Route &route, QWidget *parent)>;

    // `window`: the main window whose toolbar area takes the back button;
    // without one the button shows above the screens.
    NavigationStack(Router *router, QWidget *root, Destination destination, QMainWindow *window,
                    QWidget *parent = nullptr);

    QWidget *root() const { return m_root; }
    QWidget *topScreen() const;
    int depth() const; // screens above the root
    // Pops the top screen; enabled while one is pushed.
    QAction *backAction() const { return m_back; }
    // The bar holding the back button (in the window's toolbar area, or
    // above the screens when the stack is not in a main window).
    QToolBar *backBar() const { return m_backBar; }

    // The stack that holds `screen`, if any.
    static NavigationStack *of(const QWidget *screen);
    // 0 for the root, n for the n-th screen pushed over it, -1 for a screen
    // not (or no longer) on this stack.
    int depthOf(const QWidget *screen) const;
    // Takes the screen's step and every step above it off the path: a screen
    // leaves once, whoever asks; the root and a popped screen stay as they are.
    void pop(const QWidget *screen);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void sync();
    void goBack();
    void placeBackBar(QMainWindow *window);

    QPointer<Router> m_router;
    QWidget *m_root;
    Destination m_destination;
    QStackedWidget *m_stack;
    QList<Route> m_shown;
    QAction *m_back;
    QToolBar *m_backBar;
};

} // namespace tsy
