/*
 * Runs the start-up and scene-change work. When content appears it records the device model, does
 * the first-launch setup, connects the gateway and restores the sign-in; when the scene turns
 * active it replays queued analytics notifications. A mutex-guarded set of pending event names is
 * shared by the first-launch send and the replay, and each queued closure removes its name once
 * its send returns.
 */
#include "StartUp.h"

#include "api/NotificationServices.h"
#include "platform/GoogleSignIn.h"
#include "platform/Log.h"
#include "store/AppInfo.h"
#include "store/Entities.h"
#include "store/Errors.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"
#include "sync/ViewModelGw.h"

#include <QMutex>
#include <QSet>
#include <QSysInfo>
#include <QUuid>
#include <QVersionNumber>
#include <limits>

namespace tsy
{

namespace
{

// Events whose send is queued on the analytics queue or running, so that
// neither a quick succession of activations nor an activation right after
// the first launch's own send sends an event twice.
QMutex pendingMutex;
// Guarded by pendingMutex because names are removed from inside the closures queued on the
// analytics queue.
QSet<QString> pendingRows;

// Records the key and returns true only if it was not already pending. False means a send of that
// event is queued or running, and the caller skips it.
bool markPending(const QString &key)
{
    QMutexLocker lock(&pendingMutex);
    if (pendingRows.contains(key))
        return false;
    pendingRows.insert(key);
    return true;
}

void clearPending(const QString &key)
{
    QMutexLocker lock(&pendingMutex);
    pendingRows.remove(key);
}

} // namespace

QString currentDeviceModel()
{
    const QString host = QSysInfo::machineHostName();
    if (!host.isEmpty())
        return host;
    // QVersionNumber gives 0 for a missing part, so a kernel version with fewer than three parts
    // still fills all three fields.
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::kernelVersion());
    return QStringLiteral(": %1 %2.%3.%4")
        .arg(QSysInfo::kernelType())
        .arg(version.majorVersion())
        .arg(version.minorVersion())
        .arg(version.microVersion());
}

void onContentViewAppear(ViewModelGw &vmGw)
{
    writeSetting(keyDeviceModel, currentDeviceModel());

    // An empty stored install id marks the first launch. The id is written here, so later
    // appearances skip this block.
    if (readDefaultString(keyInstallId, QString()).isEmpty()) {
        const QString installId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        writeSetting(keyInstallId, installId);
        setCrashReportInstallId(installId);
        for (const QString &folder : workFolders)
            createFolderIfNotExists(folder);
        if (markPending(eventInstallInit)) {
            // The timestamp is taken before queuing, so the notification carries the moment of the
            // launch rather than the moment the queue runs the send.
            const qint64 ts = nowMs();
            queueAnalytics().async([ts] {
                ServiceSendInstallInit(eventInstallInit, ts);
                clearPending(eventInstallInit);
            });
        }
    }

    if (!StorageUser().appToken().isEmpty()) {
        qCDebug(lcMain, "WS: ContentView onAppear -> connect");
        // Connects only when the gateway reports the connecting status; any other status leaves it
        // untouched.
        if (vmGw.isConnected() == WsStatus::connecting)
            vmGw.connect();
    }

    GoogleSignIn::shared().restorePreviousSignIn(
        [](std::optional<GoogleUser> user, std::optional<GoogleSignInError> error) {
            if (error) {
                qCCritical(lcMain, "Ошибка при восстановлении входа: %s", qUtf8Printable(error->description));
            } else if (user) {
                const std::optional<QString> name = user->profile ? user->profile->name : std::nullopt;
                qCDebug(lcMain, "google user: %s",
                        qUtf8Printable(name.value_or(QStringLiteral("Неизвестный пользователь"))));
            }
        });
}

void onSceneChange(ScenePhase phase, PersistenceController &store)
{
    switch (phase) {
    case ScenePhase::background:
        qCDebug(lcMain, "Scene: background");
        return;
    case ScenePhase::inactive:
        qCDebug(lcMain, "Scene: inactive");
        return;
    case ScenePhase::active:
        qCDebug(lcMain, "Scene: active");
        replayRetryQueue(store);
        return;
    }
    qCDebug(lcMain, "Scene: какой-то новый статус сцены");
}

void replayRetryQueue(PersistenceController &store)
{
    // Rows come oldest first by tsCreated, so the first row seen of an event is its oldest.
    const StoreResult<QList<Queue>> rows = store.viewContext().fetch<Queue>({}, {ascending("tsCreated")});
    if (!rows) {
        reportError(rows.error().description, TSY_CONTEXT("onSceneChange(_:_:)"));
        return;
    }
    // Each event is sent once, in the order of its oldest row and with that
    // row's data: its sender deletes every row of the event before sending
    // and queues the notification again when the send fails, so a second row
    // of the same event would only send the same notification twice.
    QSet<QString> seen;
    for (const Queue &row : rows.value()) {
        const QString event = row.event;
        if (event != eventInstallInit && event != eventInstallAuthorized && event != eventTsRateAsked)
            continue;
        if (seen.contains(event))
            continue;
        seen.insert(event);
        if (!markPending(event))
            continue;
        // The row's fields are copied into the closure because it may run after this loop and the
        // fetched list are gone.
        const QString data = row.data;
        const qint64 ts = row.tsCreated;
        queueAnalytics().async([event, data, ts] {
            // Missing or malformed data for the authorized event is sent as 0.
            if (event == eventInstallInit)
                ServiceSendInstallInit(event, ts);
            else if (event == eventInstallAuthorized)
                ServiceSendInstallAuthorized(event, parseOptionalDecimal(data).value_or(0), ts);
            else
                ServiceSendTsRateAsked(event, data, ts);
            clearPending(event);
        });
    }
}

std::optional<qint64> parseOptionalDecimal(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate negatively so that the most negative value fits too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Overflow check before value * 10 - digit. With digit 8 the bound is (min + 8) / 10 =
        // -922337203685477580, which value may equal, and the step then gives exactly min. With
        // digit 9 the bound truncates to -922337203685477579, so that same value is rejected.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // min has no positive counterpart: "-9223372036854775808" returns min, while the same
        // digits without "-" give no value.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace tsy
