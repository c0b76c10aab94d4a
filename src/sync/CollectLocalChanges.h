#pragma once

#include "api/SyncWire.h"
#include "store/Errors.h"

#include <QList>
#include <QString>
#include <optional>

// Turning the local change markers into the values of one sync request. Every
// read runs as a block on the background context while the sync queue waits.
namespace tsy
{

// The change-marker rows a run has read for its request. Once the service
// has answered, exactly these rows are settled and deleted; a marker written
// after them (a higher row id: markers are only ever deleted by the sync
// queue, so ids only grow between collecting and applying) belongs to a
// change the request did not carry and is kept for the next run.
struct MarkerSnapshot {
    QList<qint64> syncDeletedRows;
    QList<qint64> syncUpdatedRows;
    QList<qint64> storagePositionRows;
    // The highest row id read from each marker table (0 when none was read).
    qint64 syncDeletedMax = 0;
    qint64 syncUpdatedMax = 0;
    qint64 storagePositionMax = 0;
};

// The postIds of every SyncDeleted marker, ascending, joined with ","; ""
// when there is none. Records the rows read in `snapshot`. A failed read is
// reported and gives nothing.
std::optional<QString> collectDeletedPostIds(MarkerSnapshot &snapshot);

// One SyncNotes per note named by a SyncUpdated marker (once however many
// markers name it), each with its "links" and "files" lists (empty when it
// has none). `hasUnUploadedFiles` when an attachment of such a note is not on
// the service yet; `undefined` when a read fails (then no marker of this run
// is settled). Records the marker rows read in `snapshot`.
Result<QList<SyncNotes>> getSyncedNotesWithDataOnSync(MarkerSnapshot &snapshot);

// The pin position of every note named by a SyncStoragePositionsUpdated
// marker, or `undefined`. Records the marker rows read in `snapshot`.
Result<QList<SyncNoteStoragePosition>> getStoragePositionsUpdatedForSync(MarkerSnapshot &snapshot);

} // namespace tsy
