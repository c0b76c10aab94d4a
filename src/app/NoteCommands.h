#pragma once

#include "WindowEnv.h"
#include "store/Entities.h"
#include "store/NoteAttributes.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QDialog;
class QMimeData;

namespace tsy
{

enum class NoteDropResult;

// What the screen that asks for a command lends it.
struct NoteSite {
    // The note is the one the window shows (its root note, or the note of
    // the last step on its path): deleting it leaves that step.
    bool windowNote = false;
    // Scrolls the asking list or page so that the note is at its top.
    std::function<void()> scrollToTop;
};

// What the user asks of notes in one window, done in one place: the store
// write, the sync request that follows it (tagged with the action), the
// toast, the route or the sheet, and the question asked before anything is
// removed. Every screen of the window (the storage list, the bin, a note
// window's page and rows, the pickers) calls these; the screens decide
// nothing about what a command does.
//
// One per window content, made by the window's root view and handed down in
// WindowEnv::commands. Each command reads the note again from the store by
// its postId: nothing acts on a note value kept from an earlier store state.
class NoteCommands : public QObject
{
    Q_OBJECT
  public:
    NoteCommands(const WindowEnv &env, QObject *parent);

    // The window's environment, these commands in it.
    const WindowEnv &env() const { return m_env; }

    // What a screen shows before it asks: the note as the store has it now
    // (its texts cut, noteForCommand()), and the note with every note under
    // it (a drag's own subtree, on which it cannot be dropped).
    std::optional<Notes> note(const QString &postId) const;
    // Whether the note is stored now (read without its texts).
    bool isStored(const QString &postId) const;
    QStringList noteAndDescendants(const QString &postId) const;

    // Opening.
    void showNote(const QString &postId);       // a step on this window's path
    void openNoteWindow(const QString &postId); // a window of its own
    void showParent(const QString &postId);     // the parent of the note, as a step
    void showLinks(const QString &postId);      // the links sheet
    void showFiles(const QString &postId);      // the files sheet (attachments other than images)
    // Opens the note's link at `index` (newest first) in the browser: only
    // http and https links. True when a link was opened.
    bool openLinkOf(const QString &postId, int index);

    // Editing. The editors open only for the user's own active note; they
    // scroll the asker to the note first. True when the sheet was asked for.
    bool editNote(const QString &postId, const NoteSite &site = {});
    bool editPrivateComment(const QString &postId, const NoteSite &site = {});
    // The note edit sheet for a new note: under `parentId`, or on the storage
    // list when it is "" (logged as "click_create_note"). A child goes only
    // under the user's own active note. The open sheet.
    QDialog *addNote(const QString &parentId = {}, const NoteSite &site = {});
    // Puts "⚠️ " in front of the private comment (nothing when that would
    // pass its limit).
    void markInComment(const QString &postId);

    // Moving.
    // "Move To ...": the picker of a new parent.
    void showMovePicker(const QString &postId);
    // Adds the child note's link to the storage list or removes it; a first-
    // level note asks where to go instead.
    void toggleStorageLink(const QString &postId);
    // The picker's choices: under `parentId` (with the toast "Note Moved
    // ..."), or at the top of the storage list (which also restores a note
    // from the bin). Refused for a cycle.
    void moveUnder(const QString &postId, const QString &parentId);
    void moveToStorage(const QString &postId);
    // A dragged note dropped on the note `targetPostId` (NoteDragDrop.h).
    NoteDropResult drop(const QMimeData *data, const QString &targetPostId);
    void movePinned(const QString &postId, bool up);
    void togglePin(const QString &postId); // notes on the storage list only

    // Sharing.
    void togglePublic(const QString &postId);
    void copyWebLink(const QString &postId);
    void exportShortcut(const QString &postId);

    // Removing. deleteNote() moves an active note to the bin at once and asks
    // "Confirm Deletion Forever?" for a note in the bin; askToDeleteNote()
    // asks first either way ("Confirm Note Deletion" for an active note).
    // The window's note leaves its step (or closes the window at its root).
    void deleteNote(const QString &postId, const NoteSite &site = {});
    void askToDeleteNote(const QString &postId, const NoteSite &site = {});
    // "Confirm Emptying Bin", then every note in the bin is deleted for good.
    void askToEmptyBin();
    // The question open in this window, if any (one at a time).
    QMessageBox *confirmation() const { return m_confirmation; }

  private:
    bool isAsking() const;
    void present(const ActiveSheetOnItem &request);
    void deleteNow(const QString &postId, bool windowNote);
    // After a committed delete: the window leaves its own note, else the
    // toast "Note Moved To Bin" (for a note now in the bin).
    void showDeleted(const QString &postId, bool windowNote);
    // The completion of a write this window started (afterUserWrite()):
    // `committed` runs after a committed write while this object lives.
    WriteDone afterWrite(const char *syncTag, std::function<void()> committed = {});
    void confirm(const QString &objectName, const QString &title, std::function<void()> onConfirm);
    QDialog *guarded(QDialog *sheet) const;
    QWidget *parentWindow() const;

    WindowEnv m_env;
    QPointer<QMessageBox> m_confirmation;
};

// The note as the store has it now, its texts cut to their first 2,000
// characters (what a command shows of them: a name in a toast or a menu);
// none without such a note or after a failed read (reported). A command
// never reads a note's whole texts unless it needs them.
std::optional<Notes> noteForCommand(PersistenceController &store, const QString &postId);
// Whether a text of noteForCommand()'s note is the whole stored text.
bool isWholeInCommand(const QString &text);

// The private comment with the warning sign in front; nullopt when that
// would pass 1000 characters.
std::optional<QString> markedPrivateComment(const QString &privateComment);

} // namespace tsy
