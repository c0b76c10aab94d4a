/*
 * Turns a plain, non-repeated Return press on the focused, enabled button into a click, through an
 * application-wide event filter. Check boxes, radio buttons and default or auto-default push
 * buttons are left to Qt.
 */
#include "ReturnPressesButton.h"

#include "PlainKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace tsy
{

namespace
{
bool pressesItself(const QAbstractButton *button)
{
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button))
        return true; // not ours to press
    const auto *push = qobject_cast<const QPushButton *>(button);
    // A default or auto-default push button is left to Qt's own Return handling.
    return push && (push->autoDefault() || push->isDefault());
}
} // namespace

ReturnPressesButton::ReturnPressesButton(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool ReturnPressesButton::eventFilter(QObject *watched, QEvent *event)
{
    // Only a key press delivered to the focus widget itself counts, so the same press passed on to
    // its parents is not handled again.
    if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isReturnKey(*key) || heldModifiers(*key) != Qt::NoModifier || key->isAutoRepeat())
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !button->isEnabled() || pressesItself(button))
        return false;
    button->click();
    return true;
}

} // namespace tsy
