#pragma once

#include "ApiOutcome.h"
#include "SyncWire.h"
#include "SyncWireAnswer.h"

namespace tsy
{

// POST "/api/sync_notes" with the request as its JSON body, bearer token, on
// the long time-out session; the answer is read whenever a body arrived (an
// empty one fails to read). The body goes to a file as it arrives, and is
// read from there as a stream (SyncWireAnswer.h), so a large first sync never
// holds its answer in memory. The exchange is logged as a data task's is.
// A request that cannot be encoded is not sent: the outcome is then
// (nothing, nothing, the encoding error).
ApiOutcome<SyncAnswer> requestSyncNotes(const ReqSyncNotes &request, const QString &token);

} // namespace tsy
