/*
 * Records non-fatal error reports as JSON lines in a file and reads them back. Each report carries
 * a snapshot of the current user id and custom keys, which the setters change under one mutex.
 */
#include "CrashReporter.h"

#include "UserTraces.h"

namespace tsy
{

CrashReporter::CrashReporter() : m_file(crashReportsFileName) {}

CrashReporter &CrashReporter::shared()
{
    static CrashReporter instance;
    return instance;
}

void CrashReporter::configure() {}

void CrashReporter::recordError(const QString &description, const QString &context)
{
    // The record is built under the lock, so the id and keys come from one consistent moment; the
    // file write happens after the lock is released.
    QJsonObject record;
    {
        QMutexLocker lock(&m_mutex);
        record = {{QStringLiteral("kind"), QStringLiteral("error")},
                  {QStringLiteral("description"), description},
                  {QStringLiteral("context"), context},
                  {QStringLiteral("userId"), m_userId},
                  {QStringLiteral("keys"), m_keys}};
    }
    m_file.append(record);
}

void CrashReporter::setCustomValue(const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_keys.insert(key, value);
}

void CrashReporter::setUserId(const QString &userId)
{
    QMutexLocker lock(&m_mutex);
    m_userId = userId;
}

QString CrashReporter::userId() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId;
}

QString CrashReporter::customValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    // A key that was never set gives an empty string.
    return m_keys.value(key).toString();
}

QList<QJsonObject> CrashReporter::recordedErrors() const
{
    return m_file.readAll();
}

} // namespace tsy
