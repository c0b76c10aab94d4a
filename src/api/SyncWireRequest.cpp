#include "SyncWireRequest.h"

#include "RequestConvention.h"

namespace tsy
{

ApiOutcome<RespSyncedNotes> requestSyncNotes(const ReqSyncNotes &record, const QString &token)
{
    UrlRequest request = serviceRequest("POST", QStringLiteral("/api/sync_notes"), {}, bearer(token));
    if (auto failure = setJsonBody(request, record))
        return {std::nullopt, std::nullopt, std::move(failure)};
    return sendDecoding<RespSyncedNotes>(sessionLongTimeout(), request, DecodeWhen::anyBody);
}

} // namespace tsy
