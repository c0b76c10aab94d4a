#pragma once

#include <QKeySequence>
#include <QList>

class QObject;
class QWidget;

namespace tsy
{

// Keys typed right after a shortcut that opens a window-modal sheet belong to
// that sheet. On X11 the server sends them to the window the sheet blocks
// until the sheet has the input focus, and Qt drops key events that reach a
// blocked window. So from the shortcut's key press until the sheet it opened
// has the focus (at most 2 s of waiting), the keys sent to that window are
// held, then given to the sheet in the order they were typed; when the
// shortcut opened no sheet, they go on to their window. No other key is held.
// `shortcuts`: single chords of a letter or digit with modifiers. Nothing
// happens on other platforms than X11. The filter lives as long as `owner`.
void installSheetShortcutKeys(const QList<QKeySequence> &shortcuts, QObject *owner);

// The same hold for a sheet opened over `window` by other means (a menu's
// command): the keys sent to `window` from now on, until the sheet has the
// focus, are given to the sheet. Nothing happens without the filter above.
void holdKeysForSheetOver(QWidget *window);

} // namespace tsy
