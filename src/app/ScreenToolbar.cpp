#include "ScreenToolbar.h"

#include <QEvent>
#include <QMainWindow>

namespace tsy
{

ScreenToolbar::ScreenToolbar(const QString &title, QWidget *screen, QMainWindow *window)
    : QToolBar(title), m_window(window)
{
    setMovable(false);
    setFloatable(false);
    toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    if (!window)
        return;
    window->addToolBar(Qt::TopToolBarArea, this);
    setVisible(false); // shown with the screen
    screen->installEventFilter(this);
    connect(screen, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
}

bool ScreenToolbar::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Show)
        setVisible(true);
    // A closing window hides its screens too: the bar stays for when the
    // window shows again.
    else if (event->type() == QEvent::Hide && m_window && !m_window->isHidden())
        setVisible(false);
    return false;
}

} // namespace tsy
