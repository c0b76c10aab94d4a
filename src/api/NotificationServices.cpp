/*
 * Sends three one-way notifications to the service, each blocking on its thread, and keeps a retry
 * queue of Queue rows in the store for those that fail. A sender logs its start, deletes every
 * queued row of its event, sends, and hands the outcome to judge(), whose Next value tells
 * finish() whether to put one row back and whether to log the done line. The async wrappers only
 * move a sender onto queueAnalytics(). The two queue steps run inside blocking performAndWait
 * blocks of the shared PersistenceController, and each ends by asking for a background save.
 */
#include "NotificationServices.h"

#include "RequestBuilders.h"
#include "ServiceSupport.h"
#include "platform/Log.h"
#include "store/AppInfo.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"

namespace tsy
{

namespace
{

void deleteQueuedRows(const QString &event)
{
    // Capturing by reference is enough because performAndWait returns only after the block has
    // run, while event is still alive.
    PersistenceController::shared().performAndWait(
        [&](StoreContext &context) { QueueDeleteAllTasksForEvent(context, event); });
}

void requeue(const QString &event, const QString &data, qint64 tsCreated)
{
    // Goes through QueueInsertTaskIfNotExists, so a failure whose (event, data) pair is already
    // queued adds no second row.
    PersistenceController::shared().performAndWait(
        [&](StoreContext &context) { QueueInsertTaskIfNotExists(context, event, data, tsCreated); });
}

// What the judgement of an exchange asks the sender to do next.
enum class Next { done, requeueAndDone, requeueAndStop, stop };

struct Sender {
    // Used as the context of every report and, through fromLatin1, inside the transport error's
    // text.
    const char *signature;
    QString logName;
    bool silent401;     // 401: re-queued without a report and without the DONE line
    QString errorExtra; // appended to the transport error's report
};

// The checks run in a fixed order: a transport error, then a missing response, then a 401 when
// silent401 is set, then any status outside 200–299. Only a 2xx answer gives done. A transport
// error or a missing response is reported and re-queued without the done line, while a bad status
// is reported, re-queued and still logged as done. Example: a 503 reports badStatusCode with "503"
// and gives requeueAndDone, and a 401 for ServiceSendInstallInit (silent401 false) takes that same
// path.
Next judge(const TextOutcome &outcome, const Sender &sender)
{
    const char *signature = sender.signature;
    if (outcome.error) {
        // The text joins the error description, the sender's signature, the source line of this
        // call and errorExtra, so reports from different senders differ.
        reportError(AppErrors::crashlyticsError(QStringLiteral("ошибка: ") + outcome.error->description +
                                                QStringLiteral(". ") + QString::fromLatin1(signature) +
                                                QStringLiteral(": ") + QString::number(__LINE__) + sender.errorExtra));
        return Next::requeueAndStop;
    }
    if (!outcome.response) {
        reportService(signature, ServiceReport::badAnswer);
        return Next::requeueAndStop;
    }
    const int status = outcome.response->statusCode;
    if (status == 401 && sender.silent401)
        return Next::requeueAndStop;
    if (status < 200 || status > 299) {
        reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
        return Next::requeueAndDone;
    }
    return Next::done;
}

void finish(Next next, const Sender &sender, const QString &event, const QString &data, qint64 tsCreated)
{
    // The row is put back before the done line is written; done and requeueAndDone log done,
    // requeueAndStop only re-queues, and stop does neither.
    if (next == Next::requeueAndDone || next == Next::requeueAndStop)
        requeue(event, data, tsCreated);
    if (next == Next::done || next == Next::requeueAndDone)
        logServiceDone(sender.logName);
}

// The token and install id the signed-in notifications need; nullopt (after
// the report) when either is missing.
std::optional<std::pair<QString, QString>> credentials(const char *signature)
{
    // An empty token ends the lookup here without a report of its own.
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return std::nullopt;
    }
    // The install id is read only after a token was found, so a missing token never adds the
    // installIdNotFound report.
    const QString installId = readDefaultString(keyInstallId, QString());
    if (installId.isEmpty()) {
        reportService(signature, ServiceReport::installIdNotFound);
        return std::nullopt;
    }
    return std::make_pair(token, installId);
}

} // namespace

// Needs no token: the request carries the stored install id, device model and app version, each a
// default empty string when the settings hold none. On failure the row is put back with empty
// data.
void ServiceSendInstallInit(const QString &event, qint64 tsCreated)
{
    const ReqInstallInit request{readDefaultString(keyInstallId, QString()),
                                 readDefaultString(keyDeviceModel, QString()), appVersion()};
    const Sender sender{"ServiceSendInstallInit(_:)", QStringLiteral("SendInstallInit"), false,
                        QStringLiteral(", reqInstallInit: ") + request.describe()};
    logServiceStart(sender.logName);
    // Rows of this event queued earlier are gone whatever the outcome; only a failure of this send
    // puts one row back.
    deleteQueuedRows(event);
    finish(judge(sendInstallInitSynchronously(request), sender), sender, event, QString(), tsCreated);
}

void ServiceSendInstallAuthorized(const QString &event, qint64 isNew, qint64 tsCreated)
{
    constexpr const char signature[] = "ServiceSendInstallAuthorized(_:_:)";
    const QString logName = QStringLiteral("SendInstallAuthorized");
    logServiceStart(logName);
    // The rows are deleted before the credentials are checked, so with no token or install id the
    // notification leaves nothing in the queue.
    deleteQueuedRows(event);
    const auto found = credentials(signature);
    if (!found)
        return;
    const auto &[token, installId] = *found;
    // silent401 is set, so a 401 is re-queued with no report and no done line; errorExtra carries
    // the install id into the transport error's report.
    const Sender sender{signature, logName, true, QStringLiteral(", installId: ") + installId};
    const TextOutcome outcome = sendInstallAuthorizedSynchronously(bearer(token), installId, isNew);
    // The queued data is isNew as decimal text, e.g. 1 becomes "1".
    finish(judge(outcome, sender), sender, event, QString::number(isNew), tsCreated);
}

void ServiceSendTsRateAsked(const QString &event, const QString &data, qint64 tsCreated)
{
    constexpr const char signature[] = "ServiceSendTsRateAsked(_:_:)";
    const QString logName = QStringLiteral("SendTsRateAsked");
    logServiceStart(logName);
    deleteQueuedRows(event);
    const auto found = credentials(signature);
    if (!found)
        return;
    const auto &[token, installId] = *found;
    // data goes inside the request record and is also what a failure re-queues, so a later send
    // carries the same value.
    const ReqRate request{installId, appVersion(), data};
    const Sender sender{signature, logName, true, QStringLiteral(", reqRate: ") + request.describe()};
    finish(judge(requestTsRateAsked(request, token), sender), sender, event, data, tsCreated);
}

void sendInstallInitAsync(qint64 tsCreated)
{
    // The lambda copies its values (here tsCreated, in the other wrappers also isNew or data), so
    // the task still owns them after this call returns.
    queueAnalytics().async([tsCreated] { ServiceSendInstallInit(eventInstallInit, tsCreated); });
}

void sendInstallAuthorizedAsync(qint64 isNew, qint64 tsCreated)
{
    queueAnalytics().async(
        [isNew, tsCreated] { ServiceSendInstallAuthorized(eventInstallAuthorized, isNew, tsCreated); });
}

void sendTsRateAskedAsync(const QString &data, qint64 tsCreated)
{
    queueAnalytics().async([data, tsCreated] { ServiceSendTsRateAsked(eventTsRateAsked, data, tsCreated); });
}

void QueueDeleteAllTasksForEvent(StoreContext &context, const QString &event)
{
    // A failed fetch is reported and nothing is removed, but the background save is still
    // requested; on success every row whose event matches is removed, not just one.
    const auto rows = context.fetch<Queue>(Predicate::equals("event", event));
    if (!rows) {
        reportError(rows.error().description, TSY_CONTEXT("QueueDeleteAllTasksForEvent(_:)"));
    } else {
        for (const Queue &row : rows.value())
            context.remove(row);
    }
    PersistenceController::shared().saveContextBackground();
}

void QueueInsertTaskIfNotExists(StoreContext &context, const QString &event, const QString &data, qint64 tsCreated)
{
    // The lookup asks for at most one row matching both event and data. A failed fetch is reported
    // and the row is inserted anyway, since only a successful fetch that found a row returns
    // early.
    const auto rows = context.fetch<Queue>(Predicate::equals("event", event) && Predicate::equals("data", data), {}, 1);
    if (!rows)
        reportError(rows.error().description, TSY_CONTEXT("QueueInsertTaskIfNotExists(_:_:_:)"));
    if (rows && !rows.value().isEmpty())
        return;
    Queue row;
    row.event = event;
    row.data = data;
    row.tsCreated = tsCreated;
    context.insert(row);
    PersistenceController::shared().saveContextBackground();
}

} // namespace tsy
