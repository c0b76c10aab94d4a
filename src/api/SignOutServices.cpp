#include "SignOutServices.h"

#include "CurlShared.h"
#include "RequestBuilders.h"
#include "platform/Log.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"

#include <QMutex>
#include <QSemaphore>

namespace tsy
{

namespace
{

QMutex googleMutex;
std::function<void()> &googleSignOut()
{
    static std::function<void()> handler;
    return handler;
}

// Deletes every row of one entity and saves at once, so a failure rolls back
// only this entity and the wipe goes on with the next one.
template <class Row> void wipeEntity(StoreContext &context)
{
    if (context.removeWhere<Row>(Predicate()) < 0) {
        const auto failure = context.pendingFailure();
        reportError(failure ? failure->description : QStringLiteral("delete failed"),
                    TSY_CONTEXT("wipeStore(_:)") + QStringLiteral(", ") + QLatin1String(Row::entityName));
    }
    PersistenceController::shared().saveContextBackground();
}

void wipeStore(StoreContext &context)
{
    wipeEntity<Authors>(context);
    wipeEntity<Avas>(context);
    wipeEntity<Files>(context);
    wipeEntity<Links>(context);
    wipeEntity<Notes>(context);
    wipeEntity<SyncDeleted>(context);
    wipeEntity<SyncUpdated>(context);
    wipeEntity<SyncStoragePositionsUpdated>(context);
    wipeEntity<Thumbs>(context);
}

void wipeNow()
{
    StorageUser().reset();
    clearDocumentsSubfolder(folderThumbs);
    clearDocumentsSubfolder(folderFilesTemp);
    clearDocumentsSubfolder(folderFilesDownloaded);
    std::function<void()> signOutGoogle;
    {
        QMutexLocker lock(&googleMutex);
        signOutGoogle = googleSignOut();
    }
    if (signOutGoogle)
        signOutGoogle();
    PersistenceController::shared().performAndWait([](StoreContext &context) { wipeStore(context); });
    if (!sharedCookies().isEmpty())
        deleteAllCookies();
}

} // namespace

void setGoogleSignOutHandler(std::function<void()> handler)
{
    QMutexLocker lock(&googleMutex);
    googleSignOut() = std::move(handler);
}

void wipeLocalData()
{
    SerialQueue &queue = queueSyncNotes();
    if (queue.isCurrent()) {
        wipeNow();
        return;
    }
    QSemaphore done;
    queue.async([&done] {
        wipeNow();
        done.release();
    });
    done.acquire();
}

void ServiceSignOut(const PackedCompletion &completion)
{
    constexpr const char signature[] = "ServiceSignOut(_:)";
    const QString logName = QStringLiteral("SignOut");
    logServiceStart(logName);
    const QString token = TSY_STORED_TOKEN();
    if (!token.isEmpty()) {
        const TextOutcome outcome = requestSignOut(token);
        if (outcome.error)
            TSY_REPORT_FAILURE(transportFailureText(*outcome.error));
        if (outcome.response && (outcome.response->statusCode < 200 || outcome.response->statusCode > 299))
            TSY_REPORT_FAILURE(QStringLiteral("неверный статус код: ") + QString::number(outcome.response->statusCode));
    }
    wipeLocalData();
    if (completion)
        completion(packedSuccess);
    logServiceDone(logName);
}

void ServiceDeleteAccount(const PackedCompletion &completion)
{
    constexpr const char signature[] = "ServiceDeleteAccount(_:)";
    const QString logName = QStringLiteral("DeleteAccount");
    auto complete = [&](PackedResult result) {
        if (completion)
            completion(result);
    };
    logServiceStart(logName);
    const QString token = TSY_STORED_TOKEN();
    if (token.isEmpty()) {
        return complete(packResult(TsyError::unauthorized));
    }
    const TextOutcome outcome = requestDeleteAccount(token);
    if (const auto failure = checkTransport(outcome, signature, QStringLiteral("неверный ответ")))
        return complete(packResult(*failure));
    const int status = outcome.response->statusCode;
    if (status == 401) {
        TSY_REPORT_FAILURE(QStringLiteral("пользователь уже разлогинен: ") + QString::number(status));
        return complete(packResult(TsyError::unauthorized));
    }
    if (status != 200) {
        TSY_REPORT_FAILURE(QStringLiteral("неверный статус код: ") + QString::number(status));
        return complete(packResult(TsyError::undefined));
    }
    wipeLocalData();
    complete(packedSuccess);
    logServiceDone(logName);
}

void signOutAsync(PackedCompletion completion)
{
    runUserInitiated([completion = std::move(completion)] { ServiceSignOut(completion); });
}

void deleteAccountAsync(PackedCompletion completion)
{
    runUserInitiated([completion = std::move(completion)] { ServiceDeleteAccount(completion); });
}

void signOutAsync(QObject *context, PackedCompletion completion)
{
    signOutAsync(completeOn<PackedResult>(context, std::move(completion)));
}

void deleteAccountAsync(QObject *context, PackedCompletion completion)
{
    deleteAccountAsync(completeOn<PackedResult>(context, std::move(completion)));
}

} // namespace tsy
