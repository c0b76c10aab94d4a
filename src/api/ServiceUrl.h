#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

namespace tsy
{

using QueryItem = std::pair<QString, QString>;

// "https://<TSY_SERVICE_HOST>", or the scheme, host and port of the
// environment variable TSY_SERVICE_URL when it holds a usable http(s) URL.
// Read at every call, so a test can point the client at its own service.
QUrl serviceBaseUrl();

// The base URL with this path and these query items, in order; the values
// are percent-encoded by QUrlQuery.
QUrl serviceUrl(const QString &path, const QList<QueryItem> &query = {});

// The gateway's URL: as serviceUrl, with the scheme "wss" ("ws" for an http base).
QUrl serviceGatewayUrl(const QString &path);

} // namespace tsy
