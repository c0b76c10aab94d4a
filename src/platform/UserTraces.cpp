/*
 * Removes a user id from the crash reporter and the analytics client: their in-memory id when it
 * matches, and every occurrence in their two JSON-lines files.
 */
#include "UserTraces.h"

#include "Analytics.h"
#include "CrashReporter.h"
#include "JsonLinesRewrite.h"

#include <QStandardPaths>

namespace tsy
{

QStringList reportFilePaths()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return {folder + QLatin1Char('/') + crashReportsFileName, folder + QLatin1Char('/') + analyticsFileName};
}

void forgetUserInReports(const QString &userId)
{
    // Only a matching id is cleared; a different current id is kept.
    if (CrashReporter::shared().userId() == userId)
        CrashReporter::shared().setUserId(QString());
    if (Analytics::shared().userId() == userId)
        Analytics::shared().setUserId(QString());
    for (const QString &path : reportFilePaths())
        removeTextFromJsonLines(path, userId);
}

} // namespace tsy
