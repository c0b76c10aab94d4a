#pragma once

#include "WindowEnv.h"

#include <QString>

class QFileDialog;
class QWidget;

namespace tsy
{

// The file name the save dialog proposes for a note shortcut: the title with
// each of / : * ? " < > | replaced by "_" and "_" put before a leading dot
// (no hidden file), then ".inetloc".
QString proposedShortcutFileName(const QString &title);

// Writes the note's shortcut file to `path`, replacing it atomically. On
// failure (an id not of the note id form, a folder that cannot be written)
// returns false and says why in `error`.
bool writeNoteShortcut(const QString &postId, const QString &path, QString *error);

// "Export Note Shortcut": asks where to save with the save dialog "Save Note
// Shortcut" (window-modal, the proposed name from `title`), writes the file
// there and then shows the window's toast "Shortcut exported..." (or, when
// the file could not be written, "Shortcut Not Exported" with the reason).
// Cancelling does nothing. Returns the open dialog (deleted when it closes),
// or nullptr when the note id is refused.
QFileDialog *saveNoteShortcut(const WindowEnv &env, const QString &postId, const QString &title, QWidget *parent);

} // namespace tsy
