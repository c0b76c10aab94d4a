#pragma once

#include "NoteAttributes.h"
#include "Records.h"

#include <QStringList>

// Deleting notes: an active note goes to the bin with its whole subtree; a
// note in the bin is deleted for good with its subtree, links, attachment
// rows and staged copies, and the user's own attachments are queued for
// deletion on the service. Every step leaves the markers the next sync sends.
// Main thread; a deletion for good reads and writes on the background
// context. Callers request a sync once the write is over.
namespace tsy
{

class PersistenceController;
class StoreContext;

// Deletes one note: to the bin when active, for good when already in the
// bin; logs "click_delete_note" with "isFromBin" and saves. `written` gets
// the outcome once the write is over (writeNotesFromUi()).
// While the write waits, the lists show the note gone (writeNotesFromUi()).
void deleteNoteFromUi(PersistenceController &store, const QString &postId, const WriteDone &written = {});
// Deletes every note in the bin for good (at every level, no subtree walk);
// logs "click_confirm_empty_bin" and saves. `written` gets the outcome once
// the write is over.
void emptyBinFromUi(PersistenceController &store, const WriteDone &written = {});

// The note's id followed by its descendants' ids, breadth first, each once
// (cycles in idParent end the walk). With skipActive, an active descendant and
// everything under it are left out.
QStringList getNoteAndTreeAttachedFromUi(PersistenceController &store, const QString &postId, bool skipActive);
// The same through `context` (the background context from inside a block).
QStringList getNoteAndTreeAttached(StoreContext &context, const QString &postId, bool skipActive);

// The attachments of all the given notes.
QList<FileUiTemp> getFilesIdsToDeleteUi(PersistenceController &store, const QStringList &postIds);
// The attachments of one note whose fileId is not in keptFileIds.
QList<FileUiTemp> getNotesFilesToDeleteFromUi(PersistenceController &store, const QString &postId,
                                              const QStringList &keptFileIds);
// Every attachment of one note.
QList<FileUiTemp> getNotesFilesFromUi(PersistenceController &store, const QString &postId);

enum class AttachedEntity { Links, Files };
// Deletes the Links or Files rows of the given notes, then saves.
void deleteAttachedRowsFromUi(PersistenceController &store, const QStringList &postIds, AttachedEntity entity);
// Deletes the Notes rows of the given notes, then saves.
void deleteNotesFromUi(PersistenceController &store, const QStringList &postIds);

} // namespace tsy
