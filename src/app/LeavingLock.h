#pragma once

#include <QString>

class QMainWindow;

namespace tsy
{

// While the account is being left (its sign-out or deletion confirmed, until
// the application quits or the deletion fails), a window accepts no new note
// and no edit: whatever was made then would be wiped unseen. Its contents,
// toolbars, menus and open sheets are disabled, and its status bar says why
// (`status`, e.g. "Signing out ..."). An empty status gives back exactly what
// the lock took. Calling it again with the same status changes nothing.
void lockWindowWhileLeaving(QMainWindow *window, const QString &status);

} // namespace tsy
