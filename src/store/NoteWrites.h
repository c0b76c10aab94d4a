#pragma once

#include "Records.h"

#include <QList>
#include <QString>

// The store mutations the screens run when the user saves a note, edits its
// private comment, puts it on or takes it off the storage list, makes it
// public or private, or moves it under another note. Main thread, view
// context; each call ends with one saveContextUi() and leaves the change
// markers the next sync sends. Requesting that sync is the caller's job:
// no store function requests one.
namespace tsy
{

class PersistenceController;

// A note as the user saves it from the editor.
struct NoteDraft {
    QString postId;
    QString title;
    QString comment;
    QString idParent; // "" at the top level
    qint16 idPostStatus = 1;
    qint16 isOnWorkroomFirstLevel = 0;
    qint64 tsCreated = 0; // both positive: a new note
    qint64 tsSaved = 0;
    QList<LinkLite> links;
    QList<FileUiTemp> files;
};

// Creates the note when tsCreated and tsSaved are both positive; otherwise
// updates its title and comment only. Either way its links and attachments
// become exactly the given lists (stored under this postId), and one
// SyncUpdated marker is added.
void saveNoteDataFromUi(PersistenceController &store, const NoteDraft &draft);

// Sets the private comment; adds a SyncUpdated marker (also without a note).
void savePrivateCommentFromUi(PersistenceController &store, const QString &postId, const QString &privateComment);

// Puts the note on the storage list or takes it off (unpinning it). A note in
// the bin is restored: active at the top level, with its bin descendants
// (not those under an active descendant).
void togglePinOnTheFirstScreenFromUi(PersistenceController &store, const QString &postId);

// Makes the user's own active note public or private. Nothing happens for a
// user outside publicToggleAllowedUserIds(), a note in the bin or someone
// else's note.
void toggleIsPublicFromUi(PersistenceController &store, const QString &postId);

// Moves a note: active, under `idParent` ("" = top level), on the storage list
// or not (unpinned when not), saved now; its bin descendants are reactivated.
void saveNoteSettingsFromUi(PersistenceController &store, const QString &postId, const QString &idParent,
                            qint16 isOnWorkroomFirstLevel);

// Moves a note under a new parent picked by the user and logs
// "click_save_location_note". False (nothing written) when the new parent is
// the note itself or one of its descendants; the caller requests the
// "select_parent" sync after a move.
bool selectParentForNote(PersistenceController &store, const QString &postId, const QString &currentIdParent,
                         qint16 currentIsOnWorkroomFirstLevel, const QString &newParentId);

} // namespace tsy
