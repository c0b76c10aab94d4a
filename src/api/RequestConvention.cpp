/*
 * Builds the common request for the service and sends requests whose answers are read as text.
 * serviceRequest sets the URL, the method, a 60-second time-out and the fixed headers. The path
 * overload first forms the URL with serviceUrl. sendForText runs a blocking data task on the given
 * session and converts the body it receives.
 */
#include "RequestConvention.h"

#include "store/AppInfo.h"
#include "store/StorageUser.h"

namespace tsy
{

UrlRequest serviceRequest(const QByteArray &method, const QUrl &url, const std::optional<QString> &authorization)
{
    UrlRequest request;
    request.url = url;
    request.method = method;
    request.timeout = std::chrono::seconds(60);
    // Authorization is added before the fixed headers, and only when a value is given.
    if (authorization)
        request.addHeader("Authorization", authorization->toUtf8());
    request.addHeader("Platform", "3");
    request.addHeader("AppVersion", appVersion().toUtf8());
    request.addHeader("InstallID", readDefaultString(keyInstallId, QString()).toUtf8());
    return request;
}

UrlRequest serviceRequest(const QByteArray &method, const QString &path, const QList<QueryItem> &query,
                          const std::optional<QString> &authorization)
{
    return serviceRequest(method, serviceUrl(path, query), authorization);
}

QString bearer(const QString &token)
{
    return QStringLiteral("Bearer ") + token;
}

TextOutcome sendForText(UrlSession &session, const UrlRequest &request)
{
    DataOutcome sent = session.synchronousDataTask(request);
    TextOutcome outcome{std::nullopt, std::move(sent.response), std::move(sent.error)};
    // A body that is not valid UTF-8 leaves the payload absent, while the response and error still
    // come from the send.
    if (sent.payload)
        outcome.payload = decodeUtf8Strict(*sent.payload);
    return outcome;
}

} // namespace tsy
