/*
 * Keeps every failure key in one process-wide set behind a mutex, so all threads share one answer.
 */
#include "ReportOnce.h"

#include "platform/Log.h"

#include <QMutex>
#include <QSet>
#include <utility>

namespace tsy
{

bool firstReportOf(const QString &key)
{
    static QMutex mutex;
    static QSet<QString> seen;
    const QMutexLocker lock(&mutex);
    if (seen.contains(key))
        return false;
    if (seen.size() >= maxRememberedReports) {
        // The overflow warning is logged once per process; told is read and set under the same
        // lock.
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcMain, "too many distinct failures: further ones are not reported");
        return false;
    }
    seen.insert(key);
    return true;
}

} // namespace tsy
