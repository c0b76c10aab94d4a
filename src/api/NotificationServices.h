#pragma once

#include <QString>

namespace tsy
{

class StoreContext;

// The events of the retry queue (`Queue` rows).
inline const QString eventInstallInit = QStringLiteral("analytics_install_init");
inline const QString eventInstallAuthorized = QStringLiteral("analytics_install_authorized");
inline const QString eventTsRateAsked = QStringLiteral("analytics_ts_rate_asked");

// One-way notifications to the service. Each sender first deletes the queued
// rows of its event, then sends; a failed exchange puts one row back (with
// the creation time it was given, so a notification keeps its first time and
// its place in the replay order). Blocking; meant for queueAnalytics().
void ServiceSendInstallInit(const QString &event, qint64 tsCreated);
// Needs a stored token and install id; without either the notification is
// reported and dropped.
void ServiceSendInstallAuthorized(const QString &event, qint64 isNew, qint64 tsCreated);
void ServiceSendTsRateAsked(const QString &event, const QString &data, qint64 tsCreated);

// The senders on queueAnalytics(); return at once.
void sendInstallInitAsync(qint64 tsCreated);
void sendInstallAuthorizedAsync(qint64 isNew, qint64 tsCreated);
void sendTsRateAskedAsync(const QString &data, qint64 tsCreated);

// The two retry-queue steps, run inside a block of the background context.
void QueueDeleteAllTasksForEvent(StoreContext &context, const QString &event);
void QueueInsertTaskIfNotExists(StoreContext &context, const QString &event, const QString &data, qint64 tsCreated);

} // namespace tsy
