/*
 * Turns what was used on a row into calls on the window's NoteCommands. activateRowControl() maps
 * a hit control plus the keyboard modifiers; runRowCommand() maps a command from the row's menu.
 * Both first check that the postId is still stored and return silently if it is not, so a row left
 * over from an older store state does nothing. Commands that need the row's place receive a
 * NoteSite built from the RowSite: whether the row is a note window's main row, plus the row's
 * scroll-to-top callback.
 */
#include "NoteRowCommands.h"

#include "app/NoteCommands.h"
#include "app/Router.h"
#include "app/Shortcuts.h"

namespace tsy
{

ClickOpen clickOpenFor(Qt::KeyboardModifiers modifiers)
{
    // As in the action helpers, edit wins when both modifiers are held.
    if (modifiers & editNoteClickModifier)
        return ClickOpen::edit;
    if (modifiers & newWindowClickModifier)
        return ClickOpen::newWindow;
    return ClickOpen::inWindow;
}

namespace
{
NoteSite noteSite(const RowSite &site)
{
    // Only two things pass on: whether the list kind is note_main, and the scroll callback.
    return NoteSite{site.type == ItemNoteType::note_main, site.scrollToTop};
}
} // namespace

void activateRowControl(NoteCommands &commands, const RowSite &site, const QString &postId, const RowHit &hit,
                        Qt::KeyboardModifiers modifiers)
{
    if (!commands.isStored(postId))
        return;
    const Router *router = commands.env().router;
    switch (hit.control) {
    // A click on no control, or on the image strip, does nothing here.
    case RowControl::none:
    case RowControl::imageStrip:
        return;
    case RowControl::parentLine:
        commands.showParent(postId);
        return;
    case RowControl::noteBlock:
        if (site.type == ItemNoteType::note_main) {
            // The window's own note: Alt edits it, Ctrl opens it in a window
            // of its own once the window has moved on from it.
            if (modifiers & editNoteClickModifier)
                commands.editNote(postId, noteSite(site));
            else if ((modifiers & newWindowClickModifier) && router && !router->isEmpty())
                commands.openNoteWindow(postId);
            // On the main row, a plain click does nothing, and so does Ctrl while the router is
            // absent or empty.
            return;
        }
        // Any other row opens by modifier: Alt gives edit (even together with Ctrl), Ctrl alone a
        // new window, and no modifier shows the note in this window.
        switch (clickOpenFor(modifiers)) {
        case ClickOpen::edit:
            commands.editNote(postId, noteSite(site));
            return;
        case ClickOpen::newWindow:
            commands.openNoteWindow(postId);
            return;
        case ClickOpen::inWindow:
            commands.showNote(postId);
            return;
        }
        // Reached only if clickOpenFor() returns a value outside its three cases.
        return;
    case RowControl::deleteButton:
        commands.deleteNote(postId, noteSite(site));
        return;
    case RowControl::moveButton:
        commands.showMovePicker(postId);
        return;
    case RowControl::commentButton:
        commands.editPrivateComment(postId);
        return;
    case RowControl::editButton:
        commands.editNote(postId, noteSite(site));
        return;
    case RowControl::linkRow:
        // hit.index says which of the row's link rows was clicked.
        commands.openLinkOf(postId, hit.index);
        return;
    case RowControl::linksSummary:
        commands.showLinks(postId);
        return;
    case RowControl::filesSummary:
        commands.showFiles(postId);
        return;
    }
}

void runRowCommand(NoteCommands &commands, const RowSite &site, RowCommand command, const QString &postId)
{
    if (!commands.isStored(postId))
        return;
    switch (command) {
    case RowCommand::openInNewWindow:
        commands.openNoteWindow(postId);
        return;
    case RowCommand::addChildNote:
        commands.addNote(postId, noteSite(site));
        return;
    case RowCommand::storageLink:
        commands.toggleStorageLink(postId);
        return;
    case RowCommand::moveTo:
        commands.showMovePicker(postId);
        return;
    case RowCommand::privateComment:
        // Unlike the header's comment button, the menu's private-comment command also passes the
        // row's site.
        commands.editPrivateComment(postId, noteSite(site));
        return;
    case RowCommand::markInComment:
        commands.markInComment(postId);
        return;
    case RowCommand::movePinnedUp:
    case RowCommand::movePinnedDown:
        // Both pinned-move commands share one call; the flag is true for up and false for down.
        commands.movePinned(postId, command == RowCommand::movePinnedUp);
        return;
    case RowCommand::pin:
        commands.togglePin(postId);
        return;
    case RowCommand::exportShortcut:
        commands.exportShortcut(postId);
        return;
    case RowCommand::publicToggle:
        commands.togglePublic(postId);
        return;
    case RowCommand::copyNoteLink:
        commands.copyWebLink(postId);
        return;
    case RowCommand::deleteNote:
        commands.deleteNote(postId, noteSite(site));
        return;
    }
}

} // namespace tsy
