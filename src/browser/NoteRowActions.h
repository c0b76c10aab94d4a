#pragma once

#include "app/ScreenHooks.h"
#include "app/WindowEnv.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// What a note row does when it is used. Each action reads the note again
// from the store by its postId: a row never acts on a note value it kept from
// an earlier store state.
namespace tsy
{

// How a click on a row (other than a note window's main row) opens the
// note: Alt asks for the editor, Ctrl opens the note's own window, a plain
// click shows the note in this window.
enum class ClickOpen { inWindow, newWindow, edit };
ClickOpen clickOpenFor(Qt::KeyboardModifiers modifiers);

// Shows the note in the row's window (a step on the window's path).
void showNoteInWindow(const WindowEnv &env, const QString &postId);
// Opens the note in a window of its own.
void openNoteWindow(const WindowEnv &env, const QString &postId);

// The note as the store has it now, its texts cut to their first 2,000
// characters (what a command shows of them: a name in a toast or a dialog);
// none without such a note or after a failed read (reported). A click never
// reads a note's whole texts unless its command needs them.
std::optional<Notes> noteForRowCommand(PersistenceController &store, const QString &postId);
// Whether a text of noteForRowCommand()'s note is the whole stored text.
bool isWholeInRowCommand(const QString &text);

// The values the note edit sheet starts from for a stored note: its place,
// its texts as `note` holds them (the editor reads them itself), its links
// and attachments, newest first.
NoteEditValues editValuesForNote(PersistenceController &store, const Notes &note);

// The edit request: for the user's own active note, scrolls its row to the
// top and opens the note edit sheet; for any other note nothing happens.
// True when the sheet was asked for.
bool requestNoteEdit(const WindowEnv &env, const QString &postId, QWidget *parentWindow,
                     const std::function<void()> &scrollToTop);

// The private-comment sheet of the note, when the editor provides it.
bool requestPrivateCommentEdit(const WindowEnv &env, const QString &postId, QWidget *parentWindow);

// Presents a per-note sheet over the window: through the window's sheet
// router when there is one, else the move-to picker directly.
void presentNoteSheet(const WindowEnv &env, const ActiveSheetOnItem &request, QWidget *parentWindow);

// Deletes the note of a row: an active note goes to the bin (with the toast
// "Note Moved To Bin"), a note in the bin is deleted for good; a sync tagged
// "confirm_remove" follows either way. On a note window's main row the
// window closes (path empty) or goes back one step.
void deleteNoteOfRow(const WindowEnv &env, const QString &postId, ItemNoteType type,
                     const std::function<void()> &needToCloseWindow = {});

// "Confirm Deletion Forever?" over the window; true on "Confirm".
bool confirmDeleteForever(QWidget *parentWindow);

// Opens a link of a note in the browser: only http and https links; any
// other text opens nothing. True when a link was opened.
bool openNoteLink(const QString &linkUrl);

} // namespace tsy
