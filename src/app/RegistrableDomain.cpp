/*
 * Parses the link strictly and keeps only its host's last two dot-separated labels.
 */
#include "RegistrableDomain.h"

#include <QStringList>
#include <QUrl>

namespace tsy
{

QString registrableDomain(const QString &linkUrl)
{
    const QUrl url(linkUrl, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString host = url.host();
    if (host.isEmpty())
        return {};
    const QStringList labels = host.split(QLatin1Char('.'));
    // For the labels a, b, example and com, mid(2) keeps example and com.
    if (labels.size() >= 2)
        return labels.mid(labels.size() - 2).join(QLatin1Char('.'));
    return host;
}

} // namespace tsy
