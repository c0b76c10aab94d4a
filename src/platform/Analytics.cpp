/*
 * Records analytics events as JSON lines in a file and reads them back. The one process-wide
 * instance from shared() holds the user id under a mutex, and each logged event copies the id that
 * is current at that moment.
 */
#include "Analytics.h"

#include "UserTraces.h"

#include <QJsonObject>

namespace tsy
{

Analytics::Analytics() : m_file(analyticsFileName) {}

Analytics &Analytics::shared()
{
    static Analytics instance;
    return instance;
}

void Analytics::configure() {}

void Analytics::logEvent(const QString &name, const QVariantMap &parameters)
{
    m_file.append({{QStringLiteral("event"), name},
                   {QStringLiteral("parameters"), QJsonObject::fromVariantMap(parameters)},
                   {QStringLiteral("userId"), userId()}});
}

void Analytics::setUserId(const QString &userId)
{
    QMutexLocker lock(&m_mutex);
    m_userId = userId;
}

QString Analytics::userId() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId;
}

QList<QJsonObject> Analytics::loggedEvents() const
{
    return m_file.readAll();
}

} // namespace tsy
