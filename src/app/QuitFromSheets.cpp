/*
 * Filters every key press in the application. When the quit shortcut is typed in a window that is
 * a dialog, it calls askToQuit and consumes the key.
 */
#include "QuitFromSheets.h"

#include "Shortcuts.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

namespace tsy
{

QuitFromSheets::QuitFromSheets(std::function<void()> askToQuit, QObject *parent)
    : QObject(parent), m_askToQuit(std::move(askToQuit))
{
    qApp->installEventFilter(this);
}

bool QuitFromSheets::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // Once, where the key arrives, not again on its way up to the window.
    auto *receiver = static_cast<QWidget *>(watched);
    // With no focus widget, the key lands on the active window, so that is the receiver accepted.
    QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (receiver != keys || !qobject_cast<QDialog *>(receiver->window()))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (QKeySequence(key->keyCombination()) != shortcutKeys(Shortcut::quit))
        return false;
    m_askToQuit();
    // Returning true consumes the key, so neither the dialog nor any widget after this filter acts
    // on it as well.
    return true;
}

} // namespace tsy
