#pragma once

#include "NoteAttributes.h"
#include "NoteFacts.h"
#include "Records.h"

#include <QList>
#include <QString>
#include <functional>

// The store mutations the screens run when the user saves a note, edits its
// private comment, puts it on or takes it off the storage list, makes it
// public or private, or moves it under another note. Main thread, view
// context; each call ends with one saveContextUi() and leaves the change
// markers the next sync sends. Each tells `written` (when given) the outcome
// once the write is over: committed, or refused with everything of it rolled
// back. Requesting that sync is the caller's job: no store function requests
// one.
namespace tsy
{

class PersistenceController;

// A note as the user saves it from the editor.
struct NoteDraft {
    QString postId;
    QString title;
    QString comment;
    QString idParent; // "" at the top level
    qint16 idPostStatus = PostStatus::active;
    qint16 isOnWorkroomFirstLevel = 0;
    qint64 tsCreated = 0; // both positive: a new note
    qint64 tsSaved = 0;
    QList<LinkLite> links;
    QList<FileUiTemp> files;
    // An update that leaves the stored title / comment as it is (the editor
    // held only the start of a long text, and the user left it unchanged).
    bool keepStoredTitle = false;
    bool keepStoredComment = false;
};

// Creates the note when tsCreated and tsSaved are both positive; otherwise
// updates its title and comment only (those not kept). Either way its links
// and attachments become exactly the given lists (stored under this postId),
// and one SyncUpdated marker is added. Written as writeNotesFromUi() says
// (an update of a note holding over 1 MB of texts, or any save while another
// connection holds the write lock, on the background context); `written`
// runs once the write is over.
void saveNoteDataFromUi(PersistenceController &store, const NoteDraft &draft, const WriteDone &written = {});

// Sets the private comment; adds a SyncUpdated marker (also without a note).
// Written like an update by saveNoteDataFromUi(), `written` likewise.
void savePrivateCommentFromUi(PersistenceController &store, const QString &postId, const QString &privateComment,
                              const WriteDone &written = {});

// `shown` (below): what the lists show while the write waits
// (writeNotesFromUi()).

// Puts the note on the storage list or takes it off (unpinning it). A note in
// the bin is restored: active at the top level, with its bin descendants
// (not those under an active descendant).
void togglePinOnTheFirstScreenFromUi(PersistenceController &store, const QString &postId, const WriteDone &written = {},
                                     const WaitingChanges &shown = {});

// Makes the user's own active note public or private. Nothing happens for a
// user outside publicToggleAllowedUserIds(), a note in the bin or someone
// else's note (then `written` is told of a write with nothing to commit).
void toggleIsPublicFromUi(PersistenceController &store, const QString &postId, const WriteDone &written = {},
                          const WaitingChanges &shown = {});

// Moves a note: active, under `idParent` ("" = top level), on the storage list
// or not (unpinned when not), saved now; its bin descendants are reactivated.
// `written` runs once the write is over (writeNotesFromUi()).
void saveNoteSettingsFromUi(PersistenceController &store, const QString &postId, const QString &idParent,
                            qint16 isOnWorkroomFirstLevel, const WriteDone &written = {});

// Moves a note under a new parent picked by the user and logs
// "click_save_location_note". False (nothing written, `written` not run) when
// the new parent is the note itself or one of its descendants; the caller
// requests the "select_parent" sync after a move.
bool selectParentForNote(PersistenceController &store, const QString &postId, const QString &currentIdParent,
                         qint16 currentIsOnWorkroomFirstLevel, const QString &newParentId,
                         const WriteDone &written = {});

} // namespace tsy
