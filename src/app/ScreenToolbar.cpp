/*
 * Builds a fixed top toolbar for one screen of a main window. An event filter shows and hides the
 * bar with that screen, and the bar is deleted when the screen is. Its overflow button gets a
 * spoken name.
 */
#include "ScreenToolbar.h"

#include <QEvent>
#include <QMainWindow>
#include <QToolButton>

namespace tsy
{

void nameToolbarOverflowButton(QToolBar *bar)
{
    for (QToolButton *button : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"),
                                                                Qt::FindDirectChildrenOnly))
        button->setAccessibleName(QStringLiteral("More Commands"));
}

ScreenToolbar::ScreenToolbar(const QString &title, QWidget *screen, QMainWindow *window)
    : QToolBar(title), m_window(window)
{
    nameToolbarOverflowButton(this);
    setMovable(false);
    setFloatable(false);
    toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Without a window the bar is only set up: it is neither added nor tied to a screen.
    if (!window)
        return;
    window->addToolBar(Qt::TopToolBarArea, this);
    setVisible(false); // shown with the screen
    screen->installEventFilter(this);
    // The window owns the bar after addToolBar, not the screen, so the bar must be removed here
    // when the screen is destroyed.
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
