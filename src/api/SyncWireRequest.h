#pragma once

#include "ApiOutcome.h"
#include "SyncWire.h"

namespace tsy
{

// POST "/api/sync_notes" with the request as its JSON body, bearer token, on
// the long time-out session; the answer is decoded whenever a body arrived
// (an empty one fails to decode). A request that cannot be encoded is not
// sent: the outcome is then (nothing, nothing, the encoding error).
ApiOutcome<RespSyncedNotes> requestSyncNotes(const ReqSyncNotes &request, const QString &token);

} // namespace tsy
