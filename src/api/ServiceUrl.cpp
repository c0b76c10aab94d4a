/*
 * Forms the service's URLs. The base comes from an environment override or the built-in host;
 * serviceUrl adds a path and query items, and serviceGatewayUrl switches the scheme to a WebSocket
 * one.
 */
#include "ServiceUrl.h"

#include "platform/Log.h"
#include "store/ValidText.h"

#include <QUrlQuery>

namespace tsy
{

QUrl serviceBaseUrl()
{
    const QString overridden = qEnvironmentVariable("TSY_SERVICE_URL");
    if (!overridden.isEmpty()) {
        const QUrl url(overridden, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() &&
            (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
            QUrl base;
            base.setScheme(scheme);
            base.setHost(url.host());
            base.setPort(url.port());
            return base;
        }
        qCWarning(lcMain, "TSY_SERVICE_URL is not an http(s) URL with a host; using the built-in host");
    }
    QUrl base;
    base.setScheme(QStringLiteral("https"));
    base.setHost(QStringLiteral(TSY_SERVICE_HOST));
    return base;
}

QUrl serviceUrl(const QString &path, const QList<QueryItem> &query)
{
    QUrl url = serviceBaseUrl();
    url.setPath(path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto &[key, value] : query)
            items.addQueryItem(key, validText(value));
        url.setQuery(items);
    }
    return url;
}

QUrl serviceGatewayUrl(const QString &path)
{
    QUrl url = serviceUrl(path);
    // Any base other than "http", including an overridden "https", gets "wss".
    url.setScheme(url.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    return url;
}

} // namespace tsy
