#pragma once

#include "store/Errors.h"
#include "store/SyncRequest.h"

#include <QString>

// The note synchronisation run: pending server-file deletions and uploads
// first, then the local changes up and the service's changes down, the pin
// positions and the authors, the new sync time, and finally the thumbnail and
// avatar downloads. Requested through syncNotesAsync() (store/SyncRequest.h).
namespace tsy
{

// Installs the real runner behind syncNotesAsync(): every run goes on the
// serial queue "app.tessary.sync_notes", so runs never overlap and run in the
// order requested; each completion is called on that queue. The app calls
// this once at start-up, before anything requests a run.
void startSyncEngine();

// One run, blocking its thread (the sync queue) until it is over; the
// completion is called exactly once with the packed result: 0, or
// undefined / unauthorized / noInternet / s3NotEnoughSpace /
// hasUnUploadedFiles as the failing step says. `actionTag` names what asked
// for the run; it is logged and handed to the thumbnail downloads.
void ServiceSyncNotes(const QString &actionTag, const SyncCompletion &completion);

// Records a run's outcome in lastSyncNotesError: 13 after s3NotEnoughSpace,
// unchanged after noInternet, 1 otherwise. Returns the result unchanged.
PackedResult setLastSyncNotesError(PackedResult result);

} // namespace tsy
