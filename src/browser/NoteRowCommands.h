#pragma once

#include "NoteRowLayout.h"
#include "NoteRowMenu.h"

#include <QString>
#include <Qt>
#include <functional>

namespace tsy
{

class NoteCommands;

// Where a row's request comes from: the kind of list and what the list
// lends the command (scrolling its row to the top).
struct RowSite {
    ItemNoteType type = ItemNoteType::storage;
    std::function<void()> scrollToTop;
};

// How a click on a row (other than a note window's main row) opens the
// note: Alt asks for the editor, Ctrl opens the note's own window, a plain
// click shows the note in this window.
enum class ClickOpen { inWindow, newWindow, edit };
ClickOpen clickOpenFor(Qt::KeyboardModifiers modifiers);

// What the user asked of a row, handed to the window's note commands: the
// rows only say what was used (a control, by a click with these modifiers
// or a key; a command of the row's menu), the commands decide what it does.
void activateRowControl(NoteCommands &commands, const RowSite &site, const QString &postId, const RowHit &hit,
                        Qt::KeyboardModifiers modifiers);
void runRowCommand(NoteCommands &commands, const RowSite &site, RowCommand command, const QString &postId);

} // namespace tsy
