#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

namespace tsy
{

// Names the button a toolbar shows when its commands do not fit (Qt's
// extension button, a check box to screen readers) by what it does.
void nameToolbarOverflowButton(QToolBar *bar);

// A screen's items in its window's toolbar. In a window the bar is added to
// the window's top toolbar area and shows only while its screen shows, so a
// screen pushed over another brings its own items and hides the other's.
// Without a window (a screen shown on its own) it stays an ordinary widget
// for the screen to lay out. The bar goes when its screen goes.
class ScreenToolbar : public QToolBar
{
  public:
    ScreenToolbar(const QString &title, QWidget *screen, QMainWindow *window);

    bool inWindow() const { return m_window != nullptr; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // A QWidget: while the window is being destroyed it is no QMainWindow
    // any more, and it hides its screens then.
    QPointer<QWidget> m_window;
};

} // namespace tsy
