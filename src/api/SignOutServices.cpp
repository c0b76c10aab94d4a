#include "SignOutServices.h"

#include "CurlShared.h"
#include "DownloadedFile.h"
#include "RequestBuilders.h"
#include "platform/Log.h"
#include "platform/LogFile.h"
#include "platform/PrivateFolder.h"
#include "platform/UserTraces.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/StoreOwner.h"
#include "store/StoreScrub.h"
#include "store/WipeMark.h"
#include "store/WorkFolders.h"

#include <QMutex>
#include <QSemaphore>

namespace tsy
{

namespace
{

QString printedStoreError(const StoreError &error)
{
    return error.details.isEmpty() ? error.description : error.description + QLatin1Char(' ') + error.details;
}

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
    // Notes and their pending changes first: they are what must never reach
    // another account.
    wipeEntity<SyncDeleted>(context);
    wipeEntity<SyncUpdated>(context);
    wipeEntity<SyncStoragePositionsUpdated>(context);
    wipeEntity<Notes>(context);
    wipeEntity<Links>(context);
    wipeEntity<Files>(context);
    wipeEntity<Thumbs>(context);
    wipeEntity<Authors>(context);
    wipeEntity<Avas>(context);
    if (!setStoreOwner(context, QString()))
        reportError(QStringLiteral("the store's owner could not be cleared"), TSY_CONTEXT("wipeStore(_:)"));
    PersistenceController::shared().saveContextBackground();
}

QMutex stepHookMutex;
std::function<void(WipeStep)> &stepHook()
{
    static std::function<void(WipeStep)> hook;
    return hook;
}

void stepDone(WipeStep step)
{
    std::function<void(WipeStep)> hook;
    {
        QMutexLocker lock(&stepHookMutex);
        hook = stepHook();
    }
    if (hook)
        hook(step);
}

// Every step can be done again: a wipe cut short is finished by running it
// once more from the start.
void wipeNow()
{
    // Whose traces the reports and the log must lose: the settings' user,
    // the store's owner, and those of a wipe cut short (which may have
    // cleared the settings and the store already). The mark keeps them until
    // the wipe is done.
    QStringList userIds = wipeMarkUserIds();
    userIds << StorageUser().uid();
    PersistenceController::shared().performAndWait([&userIds](StoreContext &context) {
        if (const StoreResult<QString> owner = storeOwner(context))
            userIds << owner.value();
    });
    userIds.removeAll(QString());
    userIds.removeDuplicates();
    if (!writeWipeMark(userIds))
        reportError(QStringLiteral("the wipe-pending mark could not be written"), TSY_CONTEXT("wipeNow()"));
    stepDone(WipeStep::marked);
    PersistenceController::shared().performAndWait([](StoreContext &context) {
        wipeStore(context);
        // The deleted rows must not stay readable in the file's free pages
        // or in the write-ahead log.
        StoreError error;
        if (!scrubStoreFiles(context, &error))
            reportError(printedStoreError(error), TSY_CONTEXT("wipeStore(_:)"));
    });
    stepDone(WipeStep::storeCleared);
    clearDocumentsSubfolder(folderFilesTemp);
    clearDocumentsSubfolder(folderFilesDownloaded);
    clearDocumentsSubfolder(folderThumbs);
    clearDocumentsSubfolder(folderAvas);
    if (!DownloadedFile::removeLeftovers()) // a sync answer cut short holds notes
        reportError(QStringLiteral("the downloads folder could not be emptied"), TSY_CONTEXT("wipeNow()"));
    if (!removeFolderContents(imageCacheFolder())) // favicons name the domains of the links
        reportError(QStringLiteral("the image cache could not be emptied"), TSY_CONTEXT("wipeNow()"));
    stepDone(WipeStep::filesCleared);
    std::function<void()> signOutGoogle;
    {
        QMutexLocker lock(&googleMutex);
        signOutGoogle = googleSignOut();
    }
    if (signOutGoogle)
        signOutGoogle();
    if (!sharedCookies().isEmpty())
        deleteAllCookies();
    stepDone(WipeStep::sessionsEnded);
    StorageUser().reset(); // the token goes last
    stepDone(WipeStep::settingsReset);
    for (const QString &userId : std::as_const(userIds))
        forgetUserInReports(userId);
    clearLogFile();
    stepDone(WipeStep::reportsScrubbed);
    removeWipeMark();
    stepDone(WipeStep::unmarked);
}

} // namespace

void setGoogleSignOutHandler(std::function<void()> handler)
{
    QMutexLocker lock(&googleMutex);
    googleSignOut() = std::move(handler);
}

namespace
{

// Runs `work` as a job of the sync queue (inline when already on it) and
// waits for it: no synchronisation runs beside it.
void onSyncQueueAndWait(const std::function<void()> &work)
{
    SerialQueue &queue = queueSyncNotes();
    if (queue.isCurrent()) {
        work();
        return;
    }
    QSemaphore done;
    queue.async([&done, &work] {
        work();
        done.release();
    });
    done.acquire();
}

} // namespace

void wipeLocalData()
{
    onSyncQueueAndWait(wipeNow);
}

void setWipeStepHook(std::function<void(WipeStep)> hook)
{
    QMutexLocker lock(&stepHookMutex);
    stepHook() = std::move(hook);
}

bool finishPendingWipe()
{
    if (!wipeMarkExists())
        return false;
    qCWarning(lcMain, "a wipe of the local data was cut short; finishing it");
    wipeLocalData();
    return true;
}

namespace
{

struct StoreOwnership {
    QString owner; // the recorded owner, else the settings' user when the store holds data
    bool holdsData = false;
    bool holdsUnsynced = false;
    bool ok = true;
};

StoreOwnership readStoreOwnership()
{
    StoreOwnership found = PersistenceController::shared().performAndWait([](StoreContext &context) {
        const StoreResult<QString> owner = storeOwner(context);
        const StoreResult<bool> data = storeHoldsAccountData(context);
        const StoreResult<qint64> updated = context.count<SyncUpdated>();
        const StoreResult<qint64> deleted = context.count<SyncDeleted>();
        StoreOwnership read;
        read.owner = owner ? owner.value() : QString();
        read.holdsData = data && data.value();
        read.holdsUnsynced = (updated && updated.value() > 0) || (deleted && deleted.value() > 0);
        read.ok = owner.ok() && data.ok() && updated.ok() && deleted.ok();
        return read;
    });
    // A store of no recorded owner belongs to the settings' user, as it
    // did before owners were recorded.
    if (found.owner.isEmpty() && found.holdsData)
        found.owner = readDefaultString(keyUid, QString());
    return found;
}

QMutex questionMutex;
AccountSwitchQuestion &accountSwitchQuestion()
{
    static AccountSwitchQuestion question;
    return question;
}

} // namespace

void prepareStoreForUser(const QString &userId)
{
    onSyncQueueAndWait([&userId] {
        PersistenceController &store = PersistenceController::shared();
        const StoreOwnership found = readStoreOwnership();
        if (!found.ok || (found.holdsData && found.owner != userId)) {
            qCWarning(lcMain, "the local data belongs to another account; wiping it before the sign-in");
            wipeNow();
        }
        store.performAndWait([&userId, &store](StoreContext &context) {
            if (!setStoreOwner(context, userId))
                reportError(QStringLiteral("the store's owner could not be recorded"),
                            TSY_CONTEXT("prepareStoreForUser(_:)"));
            store.saveContextBackground();
        });
    });
}

bool signInWouldDropUnsyncedChanges(const QString &userId)
{
    const StoreOwnership found = readStoreOwnership();
    if (!found.ok)
        return true;
    return found.holdsUnsynced && found.owner != userId;
}

void setAccountSwitchQuestion(AccountSwitchQuestion question)
{
    QMutexLocker lock(&questionMutex);
    accountSwitchQuestion() = std::move(question);
}

bool askAccountSwitch()
{
    AccountSwitchQuestion question;
    {
        QMutexLocker lock(&questionMutex);
        question = accountSwitchQuestion();
    }
    return question && question();
}

void ServiceSignOut(const PackedCompletion &completion)
{
    constexpr const char signature[] = "ServiceSignOut(_:)";
    const QString logName = QStringLiteral("SignOut");
    logServiceStart(logName);
    const QString token = storedTokenOrReport(signature);
    if (!token.isEmpty()) {
        const TextOutcome outcome = requestSignOut(token);
        if (outcome.error)
            reportService(signature, ServiceReport::failure, {outcome.error->fullDescription()});
        if (outcome.response && (outcome.response->statusCode < 200 || outcome.response->statusCode > 299))
            reportService(signature, ServiceReport::badStatusCode, {QString::number(outcome.response->statusCode)});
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
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return complete(packResult(TsyError::unauthorized));
    }
    const TextOutcome outcome = requestDeleteAccount(token);
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::badAnswer))
        return complete(packResult(*failure));
    const int status = outcome.response->statusCode;
    if (status == 401) {
        reportService(signature, ServiceReport::userAlreadySignedOut, {QString::number(status)});
        return complete(packResult(TsyError::unauthorized));
    }
    if (status != 200) {
        reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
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
