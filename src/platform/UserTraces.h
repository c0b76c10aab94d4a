#pragma once

#include <QString>
#include <QStringList>

namespace tsy
{

// The files, in the application's data folder, of the crash reporter and
// of the analytics client.
inline const QString crashReportsFileName = QStringLiteral("crash-reports.jsonl");
inline const QString analyticsFileName = QStringLiteral("analytics.jsonl");
QStringList reportFilePaths();

// After a sign-out: the crash reporter and the analytics client carry no
// user id any more, and no record in their files names `userId`.
void forgetUserInReports(const QString &userId);

} // namespace tsy
