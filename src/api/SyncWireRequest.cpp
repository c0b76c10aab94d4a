/*
 * Sends the sync request and hands back its answer as a streamed SyncAnswer. requestSyncNotes
 * encodes the record, downloads the body to a file on the long time-out session and logs the
 * exchange, then reads the answer from that file. A read failure takes the place of the outcome's
 * error while the HTTP response stays.
 */
#include "SyncWireRequest.h"

#include "NetworkLogger.h"
#include "RequestConvention.h"
#include "platform/Log.h"

#include <QFile>

namespace tsy
{

namespace
{

// The answer's body for the response dump; read only when debug lines are kept.
std::optional<QByteArray> bodyForLog(const std::optional<DownloadedFile> &body)
{
    // Without a body or with debug lines off nothing is read, so a large answer is not loaded into
    // memory only to be dropped.
    if (!body || !lcMain().isDebugEnabled())
        return std::nullopt;
    QFile file(body->path());
    // A file that cannot be opened is logged as an empty body, not as no body.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

ApiOutcome<SyncAnswer> requestSyncNotes(const ReqSyncNotes &record, const QString &token)
{
    UrlRequest request = serviceRequest("POST", QStringLiteral("/api/sync_notes"), {}, bearer(token));
    if (auto failure = setJsonBody(request, record))
        return {std::nullopt, std::nullopt, std::move(failure)};
    DownloadOutcome sent = sessionLongTimeout().synchronousDownloadTask(request);
    NetworkLogger::logRequest(request);
    NetworkLogger::logResponse(sent.response, bodyForLog(sent.payload), sent.error);

    // The response and any transport error are carried over as they came; a payload comes only
    // from a read that passed.
    ApiOutcome<SyncAnswer> outcome{std::nullopt, std::move(sent.response), std::move(sent.error)};
    if (sent.payload) {
        JsonResult<SyncAnswer> read = SyncAnswer::read(std::move(*sent.payload));
        if (read.value)
            outcome.payload = std::move(read.value);
        else
            outcome.error = std::move(read.error);
    }
    return outcome;
}

} // namespace tsy
