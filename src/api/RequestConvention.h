#pragma once

#include "ApiOutcome.h"
#include "JsonWriter.h"
#include "ServiceUrl.h"
#include "UrlSession.h"
#include "Utf8.h"

#include <optional>

namespace tsy
{

// The request every endpoint builder starts from: the service URL with its
// query items in order, a 60-second time-out, the method, and the headers in
// this order: "Authorization" (only when `authorization` is given, as the
// whole header value), "Platform" = "3", "AppVersion" = appVersion(),
// "InstallID" = the stored install id (sent even when empty).
UrlRequest serviceRequest(const QByteArray &method, const QString &path, const QList<QueryItem> &query,
                          const std::optional<QString> &authorization);
// The same for a URL formed elsewhere (the avatar path).
UrlRequest serviceRequest(const QByteArray &method, const QUrl &url, const std::optional<QString> &authorization);

// "Bearer " followed by the token (the check for an empty token is the caller's).
QString bearer(const QString &token);

// When a decoding builder decodes the answer: for any body that arrived
// (an empty one too, which then fails to decode), or only for one of at
// least one byte.
enum class DecodeWhen { anyBody, nonEmptyBody };

// Puts a record on the request as its JSON body (no "Content-Type" header).
// On an encoding failure nothing is set and the error is returned: the
// builder must then not send.
template <class Record> std::optional<NetError> setJsonBody(UrlRequest &request, const Record &record)
{
    JsonResult<QByteArray> encoded = encodeJson(record);
    if (!encoded.value)
        return encoded.error;
    request.body = std::move(*encoded.value);
    return std::nullopt;
}

// Sends on `session` and decodes the answer into Response:
// (record, response, the send's error) on success; (nothing, response, the
// decoding error) when the body does not decode; (nothing, response, the
// send's error) when no body (or, for nonEmptyBody, zero bytes) arrived.
template <class Response>
ApiOutcome<Response> sendDecoding(UrlSession &session, const UrlRequest &request, DecodeWhen when)
{
    DataOutcome sent = session.synchronousDataTask(request);
    ApiOutcome<Response> outcome{std::nullopt, std::move(sent.response), std::move(sent.error)};
    if (sent.payload && (when == DecodeWhen::anyBody || !sent.payload->isEmpty())) {
        JsonResult<Response> decoded = decodeJson<Response>(*sent.payload);
        if (decoded.value)
            outcome.payload = std::move(decoded.value);
        else
            outcome.error = std::move(decoded.error);
    }
    return outcome;
}

// Sends on `session`; the payload is the body as UTF-8 text (absent when no
// body arrived or it is not valid UTF-8).
TextOutcome sendForText(UrlSession &session, const UrlRequest &request);

} // namespace tsy
