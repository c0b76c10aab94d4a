#pragma once

#include "Entities.h"
#include "NoteAttributes.h"
#include "StoreContext.h"

#include <QStringList>

// Pinning notes to the top of the storage screen. storagePosition 0 is not
// pinned, 1..n the place among the pinned notes (1 at the top). Every note
// whose position changes gets a SyncStoragePositionsUpdated marker.
namespace tsy
{

class PersistenceController;

// Pins the note at the top (the pinned notes follow as 2, 3, ...) or unpins
// it (the others keep their places). A postId without a note saves nothing.
void togglePining(PersistenceController &store, const QString &postId);
// Moves a pinned note one place up or down and renumbers the pinned notes 1..n.
void actionPinUpOrDown(PersistenceController &store, const QString &postId, bool up);
// The same for a screen: on the main thread, unless the rows the change
// rewrites hold long texts (over a megabyte: a note from the service may
// hold 25 MB); then on the background context, the screens following its
// save. A sync requested afterwards sends the change either way (it reads
// the markers on the background context, after this write). `written` gets
// the outcome once the write is over (writeNotesFromUi()).
// `shown`: what the lists show while the write waits (writeNotesFromUi()).
void togglePiningFromUi(PersistenceController &store, const QString &postId, const WriteDone &written = {},
                        const WaitingChanges &shown = {});
void actionPinUpOrDownFromUi(PersistenceController &store, const QString &postId, bool up,
                             const WriteDone &written = {});
// Unpins the row in `context` (with its marker) when it is pinned; the caller saves.
void unpinNote(StoreContext &context, Notes &note);

// Swap the first occurrence of `id` with its neighbour towards the front
// (up) or the back (down); nothing when absent or already at that end.
void moveIdUp(QStringList &ids, const QString &id);
void moveIdDown(QStringList &ids, const QString &id);

} // namespace tsy
