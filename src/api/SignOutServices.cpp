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

#include <QDir>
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
// only this entity and the wipe goes on with the next one. False when the
// rows could not be deleted; `diskFull` is set when the disk had no room.
template <class Row> bool wipeEntity(StoreContext &context, bool &diskFull)
{
    const bool deleted = context.removeWhere<Row>(Predicate()) >= 0;
    if (!deleted) {
        const auto failure = context.pendingFailure();
        diskFull = diskFull || (failure && failure->diskFull);
        reportError(failure ? failure->description : QStringLiteral("delete failed"),
                    TSY_CONTEXT("wipeStore(_:)") + QStringLiteral(", ") + QLatin1String(Row::entityName));
    }
    StoreError saveFailure;
    const bool saved = PersistenceController::shared().saveContextBackground(&saveFailure);
    diskFull = diskFull || (!saved && saveFailure.diskFull);
    return saved && deleted;
}

// False when a row of the account may be left.
bool wipeStore(StoreContext &context, bool &diskFull)
{
    // Notes and their pending changes first: they are what must never reach
    // another account.
    bool wiped = wipeEntity<SyncDeleted>(context, diskFull);
    wiped = wipeEntity<SyncUpdated>(context, diskFull) && wiped;
    wiped = wipeEntity<SyncStoragePositionsUpdated>(context, diskFull) && wiped;
    wiped = wipeEntity<Notes>(context, diskFull) && wiped;
    wiped = wipeEntity<Links>(context, diskFull) && wiped;
    wiped = wipeEntity<Files>(context, diskFull) && wiped;
    wiped = wipeEntity<Thumbs>(context, diskFull) && wiped;
    wiped = wipeEntity<Authors>(context, diskFull) && wiped;
    wiped = wipeEntity<Avas>(context, diskFull) && wiped;
    if (!setStoreOwner(context, QString())) {
        reportError(QStringLiteral("the store's owner could not be cleared"), TSY_CONTEXT("wipeStore(_:)"));
        wiped = false;
    }
    StoreError saveFailure;
    const bool saved = PersistenceController::shared().saveContextBackground(&saveFailure);
    diskFull = diskFull || (!saved && saveFailure.diskFull);
    return saved && wiped;
}

// Empties Documents/<folderName>; false when an entry is left.
bool emptyDocumentsSubfolder(const QString &folderName)
{
    clearDocumentsSubfolder(folderName);
    const QDir folder(documentsFolder() + QLatin1Char('/') + folderName);
    return !folder.exists() || folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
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

// Whose traces the reports and the log must lose: the settings' user, the
// store's owner, and those of a wipe cut short (which may have cleared the
// settings and the store already).
QStringList usersToForget()
{
    QStringList userIds = wipeMarkUserIds();
    userIds << StorageUser().uid();
    PersistenceController::shared().performAndWait([&userIds](StoreContext &context) {
        if (const StoreResult<QString> owner = storeOwner(context))
            userIds << owner.value();
    });
    userIds.removeAll(QString());
    userIds.removeDuplicates();
    return userIds;
}

// Writes the wipe-pending mark for `userIds`; a mark left by a wipe cut short
// does as well. Otherwise nothing may be removed: a wipe that stopped part
// way would leave the account's data on disk with nothing set to finish it.
std::optional<TsyError> markWipe(const QStringList &userIds)
{
    // A mark that names these users already stands (made durable when it was
    // written): the sign-out marks before it gives up the token, then wipes.
    if (wipeMarkExists() && wipeMarkUserIds() == userIds)
        return std::nullopt;
    bool diskFull = false;
    if (writeWipeMark(userIds, &diskFull) || wipeMarkExists())
        return std::nullopt;
    reportError(QStringLiteral("the wipe-pending mark could not be written"), TSY_CONTEXT("wipeNow()"));
    return diskFull ? TsyError::deviceStorageFull : TsyError::undefined;
}

// Empties the store in place, else (a full disk leaves no room for the
// deletions' log or the rewritten copy) replaces it with a new one, its files
// removed, which needs no room. The failure when the account's rows may still
// be read from the disk (deviceStorageFull when the disk had no room to empty
// it).
std::optional<TsyError> clearStore()
{
    PersistenceController &store = PersistenceController::shared();
    const auto [cleared, diskFull] = store.performAndWait([&store](StoreContext &context) {
        bool diskFull = false;
        const bool wiped = wipeStore(context, diskFull);
        // The deleted rows must not stay readable in the file's free pages
        // or in the write-ahead log.
        StoreError error;
        if (wiped && scrubStoreFiles(context, &error))
            return std::pair(true, diskFull);
        if (wiped) {
            diskFull = error.diskFull;
            reportError(printedStoreError(error), TSY_CONTEXT("wipeStore(_:)"));
        }
        bool removed = false;
        if (store.startOverWithNewStore(&error, [&removed] {
                removed = true;
                stepDone(WipeStep::storeFilesRemoved);
            }))
            return std::pair(true, diskFull);
        reportError(printedStoreError(error), TSY_CONTEXT("wipeStore(_:)"));
        // Gone from the disk, no new store made yet (hasStoreFile()): the
        // account's rows can no longer be read, so the wipe goes on.
        return std::pair(removed, diskFull || error.diskFull);
    });
    if (cleared)
        return std::nullopt;
    return diskFull ? TsyError::deviceStorageFull : TsyError::undefined;
}

// Every step can be done again: a wipe cut short is finished by running it
// once more from the start. A failure is returned when the wipe could not
// begin (nothing was removed then) or the store could not be cleared (the
// account's notes would stay readable: nothing else is removed, and the
// mark stays for the next start). A later step that leaves data of the
// account behind keeps the mark too, so the next start finishes it.
std::optional<TsyError> wipeNow()
{
    // The mark keeps the users' ids until the wipe is done.
    const QStringList userIds = usersToForget();
    if (const std::optional<TsyError> failure = markWipe(userIds))
        return failure;
    stepDone(WipeStep::marked);
    if (const std::optional<TsyError> failure = clearStore()) {
        qCWarning(lcMain, "the wipe could not clear the store; it is finished at the next start");
        return failure;
    }
    bool complete = true;
    stepDone(WipeStep::storeCleared);
    for (const QString &folder : workFolders)
        complete = emptyDocumentsSubfolder(folder) && complete;
    if (!DownloadedFile::removeLeftovers()) { // a sync answer cut short holds notes
        reportError(QStringLiteral("the downloads folder could not be emptied"), TSY_CONTEXT("wipeNow()"));
        complete = false;
    }
    if (!removeFolderContents(imageCacheFolder())) { // favicons name the domains of the links
        reportError(QStringLiteral("the image cache could not be emptied"), TSY_CONTEXT("wipeNow()"));
        complete = false;
    }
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
    if (complete)
        removeWipeMark();
    else
        qCWarning(lcMain, "the wipe left data of the account on disk; it is finished at the next start");
    stepDone(WipeStep::unmarked);
    return std::nullopt;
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

std::optional<TsyError> wipeLocalData()
{
    std::optional<TsyError> failure;
    onSyncQueueAndWait([&failure] { failure = wipeNow(); });
    return failure;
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

std::optional<TsyError> prepareStoreForUser(const QString &userId)
{
    std::optional<TsyError> failure;
    onSyncQueueAndWait([&userId, &failure] {
        PersistenceController &store = PersistenceController::shared();
        const StoreOwnership found = readStoreOwnership();
        if (!found.ok || (found.holdsData && found.owner != userId)) {
            qCWarning(lcMain, "the local data belongs to another account; wiping it before the sign-in");
            if ((failure = wipeNow()))
                return;
        }
        // A wipe, now or before, that had no room for a new store: this
        // account's session would run on removed files and keep nothing.
        if (!store.hasStoreFile() && !store.performAndWait([&store](StoreContext &) {
                StoreError error;
                if (store.startOverWithNewStore(&error))
                    return true;
                reportError(printedStoreError(error), TSY_CONTEXT("prepareStoreForUser(_:)"));
                return false;
            })) {
            qCWarning(lcMain, "the sign-in is refused: no store could be made for the account");
            failure = TsyError::deviceStorageFull;
            return;
        }
        store.performAndWait([&userId, &store](StoreContext &context) {
            if (!setStoreOwner(context, userId))
                reportError(QStringLiteral("the store's owner could not be recorded"),
                            TSY_CONTEXT("prepareStoreForUser(_:)"));
            store.saveContextBackground();
        });
    });
    return failure;
}

bool signInSwitchesAccount(const QString &userId)
{
    const StoreOwnership found = readStoreOwnership();
    return !found.ok || (found.holdsData && found.owner != userId);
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

bool askAccountSwitch(bool dropsUnsynced)
{
    AccountSwitchQuestion question;
    {
        QMutexLocker lock(&questionMutex);
        question = accountSwitchQuestion();
    }
    return question ? question(dropsUnsynced) : !dropsUnsynced;
}

void ServiceSignOut(const PackedCompletion &completion)
{
    constexpr const char signature[] = "ServiceSignOut(_:)";
    const QString logName = QStringLiteral("SignOut");
    logServiceStart(logName);
    // Before the token is given up: a wipe that cannot begin (the disk has
    // no room for its mark) leaves the user signed in with every note.
    if (const std::optional<TsyError> failure = markWipe(usersToForget())) {
        if (completion)
            completion(packResult(*failure));
        return;
    }
    const QString token = storedTokenOrReport(signature);
    if (!token.isEmpty()) {
        const TextOutcome outcome = requestSignOut(token);
        if (outcome.error)
            reportService(signature, ServiceReport::failure, {outcome.error->fullDescription()});
        if (outcome.response && (outcome.response->statusCode < 200 || outcome.response->statusCode > 299))
            reportService(signature, ServiceReport::badStatusCode, {QString::number(outcome.response->statusCode)});
    }
    // The wipe is marked: it runs to its end now or at the next start. Only
    // a store it could neither empty nor remove keeps the user signed in.
    const std::optional<TsyError> failure = wipeLocalData();
    if (completion)
        completion(failure ? packResult(*failure) : packedSuccess);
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
    // Before the account is deleted: a wipe that cannot begin keeps both.
    // A mark left by an earlier wipe that did not finish stays in any case.
    const bool markedBefore = wipeMarkExists();
    if (const std::optional<TsyError> failure = markWipe(usersToForget()))
        return complete(packResult(*failure));
    // The account stays: so do its notes.
    auto keep = [&](TsyError failure) {
        if (!markedBefore)
            removeWipeMark();
        complete(packResult(failure));
    };
    const TextOutcome outcome = requestDeleteAccount(token);
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::badAnswer))
        return keep(*failure);
    const int status = outcome.response->statusCode;
    if (status == 401) {
        reportService(signature, ServiceReport::userAlreadySignedOut, {QString::number(status)});
        return keep(TsyError::unauthorized);
    }
    if (status != 200) {
        reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
        return keep(TsyError::undefined);
    }
    const std::optional<TsyError> failure = wipeLocalData();
    complete(failure ? packResult(*failure) : packedSuccess);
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
