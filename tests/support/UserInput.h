#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace tsy::test
{

// A left click in the middle of a widget, as a user makes it.
void tap(QWidget *widget);

// `text` typed with one key, as a keyboard layout or a character picker
// delivers a character no key is named for (an emoji).
void typeCharacter(QWidget *widget, const QString &text);

// The controls Tab stops at, once around the window from the focused one
// (a list that steps through its current row's controls counts once). Empty,
// with a warning saying why, when a stop is off screen or has no name a screen
// reader can read, or when Tab never comes back.
QList<QWidget *> tabStopsAround();

} // namespace tsy::test
