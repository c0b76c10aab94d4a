#include "ServiceSyncNotes.h"

#include "ApplySyncedNotes.h"
#include "AvaDownloads.h"
#include "CollectLocalChanges.h"
#include "DeleteS3Queue.h"
#include "SyncOutcome.h"
#include "SyncSupport.h"
#include "ThumbDownloads.h"
#include "UploadFiles.h"
#include "api/ServiceSupport.h"
#include "api/SyncWireRequest.h"
#include "platform/Log.h"
#include "platform/ProcessMemory.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/SyncedRows.h"
#include "store/WorkFolders.h"

#include <QFileInfo>
#include <QSet>

namespace tsy
{

namespace
{

constexpr const char signature[] = "ServiceSyncNotes(_:_:)";

QString runContext(int line)
{
    return reportPlace(signature, line);
}

// Every attachment not on the service yet. A row that
// lost its staged path is taken too: the upload drops it from its note
// rather than let it stop every run that sends the note.
std::optional<QList<FileUiTemp>> collectFilesToUpload()
{
    return onBackground([](StoreContext &context) -> std::optional<QList<FileUiTemp>> {
        const auto rows = context.fetch<Files>(Predicate::equals("storageId", QStringLiteral("")));
        if (!rows) {
            reportError(rows.error().description, runContext(__LINE__));
            return std::nullopt;
        }
        QList<FileUiTemp> files;
        files.reserve(rows.value().size());
        for (const Files &row : rows.value())
            files.append(row.toFileUiTemp());
        return files;
    });
}

// Removes the sub-directories of "tsy_files_downloaded" that belong to no
// attachment any more; plain files there are left alone. False when the
// attachment ids could not be read.
bool cleanDownloadFolder()
{
    QStringList subdirectories;
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        reportError(QStringLiteral("the Documents folder cannot be found"), runContext(__LINE__));
    } else {
        QString listingError;
        subdirectories = subdirectoriesOfFolder(documents + QLatin1Char('/') + folderFilesDownloaded, &listingError);
        if (!listingError.isEmpty())
            reportError(listingError, runContext(__LINE__));
    }
    if (subdirectories.isEmpty())
        return true;

    // The ids of the attachments the store still holds.
    const auto fileIds = onBackground([](StoreContext &context) -> std::optional<QSet<QString>> {
        const auto read = allFileIds(context);
        if (!read) {
            reportReadFailure(read.error(), signature, __LINE__);
            return std::nullopt;
        }
        return read.value();
    });
    if (!fileIds)
        return false;
    for (const QString &path : subdirectories) {
        const QString name = QFileInfo(path).fileName();
        if (!fileIds->contains(name))
            deleteFileFromDocumentsFolder(folderFilesDownloaded, name);
    }
    return true;
}

// Past this many returned notes, the memory the run freed is handed back
// to the system once it ends.
constexpr qsizetype largeAnswerNotes = 1000;

// One sync run, from the local changes to the service's answer stored; the
// caller passes the result through setLastSyncNotesError.
// `largeAnswer` is set when the answer carried many notes.
PackedResult runSync(const QString &actionTag, bool &largeAnswer)
{
    StorageUser settings;

    // Nothing is sent without a signed-in user's token.
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return packResult(TsyError::unauthorized);
    }
    // A store whose files went with no room for new ones would keep nothing
    // of the answer, while the sync time moved on.
    if (!PersistenceController::shared().hasStoreFile()) {
        qCWarning(lcMain, "no sync: the store's files are gone and the disk has no room for new ones");
        return packResult(TsyError::deviceStorageFull);
    }

    // The attachments removed here go from the service's file storage first.
    if (const PackedResult deleted = deleteFilesFromS3(); deleted != packedSuccess) {
        reportError(unpackResult(deleted).value_or(TsyError::undefined), runContext(__LINE__));
        return deleted;
    }

    // New attachments go up before the notes that name them.
    const std::optional<QList<FileUiTemp>> staged = collectFilesToUpload();
    if (!staged)
        return packResult(TsyError::undefined);
    if (const PackedResult uploaded = uploadFiles(*staged, token); uploaded != packedSuccess) {
        reportError(unpackResult(uploaded).value_or(TsyError::undefined), runContext(__LINE__));
        return uploaded;
    }
    settings.setUserExceededFilesLimit(false);

    // The local changes: deleted notes, changed notes and pin positions,
    // remembering exactly which markers they came from (only those are
    // cleared once the answer is stored).
    MarkerSnapshot snapshot;
    const std::optional<QString> deletedIds = collectDeletedPostIds(snapshot);
    if (!deletedIds)
        return packResult(TsyError::undefined);
    const Result<QList<SyncNotes>> notes = getSyncedNotesWithDataOnSync(snapshot);
    if (!notes) {
        reportError(notes.error(), runContext(__LINE__));
        return packResult(notes.error());
    }
    const Result<QList<SyncNoteStoragePosition>> positions = getStoragePositionsUpdatedForSync(snapshot);
    if (!positions) {
        reportError(positions.error(), runContext(__LINE__));
        return packResult(positions.error());
    }

    // One request carries them all; the answer carries the service's changes.
    ReqSyncNotes request;
    request.tsSyncPrevious = settings.tsLastSyncNotes();
    request.syncNotesDeleted = *deletedIds;
    request.syncNotesUpdated = notes.value();
    request.tsSyncStoragePositionPrevious = settings.tsLastSyncStoragePosition();
    request.syncNotesStoragePositionsUpdated = positions.value();
    const ApiOutcome<SyncAnswer> outcome = requestSyncNotes(request, token);

    // A transport (or encoding) failure, no answer. An answer that arrived
    // but cannot be decoded is judged just below, as no readable answer.
    const bool undecodable = outcome.error && outcome.error->domain == NetError::Domain::decoding;
    const ApiOutcome<SyncAnswer> answerOnly{std::nullopt, outcome.response, std::nullopt};
    if (const auto failure = checkTransport(undecodable ? answerOnly : outcome, signature, ServiceReport::badResponse))
        return packResult(*failure);
    // No readable answer, whatever the status.
    if (!outcome.payload) {
        reportService(signature, ServiceReport::badAnswer);
        return packResult(TsyError::undefined);
    }
    const RespSyncedNotes &answer = outcome.payload->head();
    const int status = outcome.response->statusCode;
    // The service refused the token.
    if (answer.errorCode == 2 && status == 400) {
        qCCritical(lcMain, "ошибка авторизации: %s: %ld", signature, long(__LINE__));
        return packResult(TsyError::unauthorized);
    }
    // Any other error the service names.
    if (answer.errorCode && *answer.errorCode >= 2) {
        reportServiceMessage(signature, answer.errorMessage);
        return packResult(TsyError::undefined);
    }
    // Only a 200 answer is stored.
    if (status != 200) {
        reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
        return packResult(TsyError::undefined);
    }
    // An answer without its sync time cannot be stored: the next run would
    // not know where to continue from.
    if (!answer.tsSync) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("не верное время синхронизации")));
        return packResult(TsyError::undefined);
    }

    // The service's changes; thumbnails of vanished attachments go.
    // The lists wait for the whole answer instead of redrawing per slice.
    const ApplyingChanges applying(PersistenceController::shared().changes());
    largeAnswer = outcome.payload->noteCount() >= largeAnswerNotes;
    const Result<QStringList> droppedThumbs = insertSyncedNotes(*outcome.payload, snapshot);
    if (!droppedThumbs) {
        reportError(droppedThumbs.error(), runContext(__LINE__));
        return packResult(droppedThumbs.error());
    }
    for (const QString &fileId : droppedThumbs.value())
        deleteFileFromDocumentsFolder(folderThumbs, fileId);

    // Downloaded copies of attachments that are gone.
    if (!cleanDownloadFolder())
        return packResult(TsyError::undefined);

    // Pin positions: the service's, then the markers sent are cleared.
    if (const Status applied = applyStoragePositions(answer, snapshot); !applied)
        return packResult(applied);
    if (const Status settled = deleteStoragePositionMarkers(snapshot, serverDeletedPostIds(answer)); !settled)
        return packResult(settled);

    // Authors, then the sync time. It moves only once everything of the answer is
    // stored: a run that could not store it all asks for it again.
    if (const Status authors = insertAuthors(answer); !authors)
        return packResult(authors);
    settings.setTsLastSyncNotes(*answer.tsSync);
    settings.setTsLastSyncStoragePosition(*answer.tsSync);

    // Thumbnails and avatars load after the run, not waited for.
    downloadThumbsAsync(actionTag);
    downloadAvasAsync();
    return packedSuccess;
}

} // namespace

PackedResult setLastSyncNotesError(PackedResult result)
{
    const std::optional<TsyError> failure = unpackResult(result);
    if (failure == TsyError::noInternet)
        return result;
    StorageUser().setLastSyncNotesError(failure == TsyError::s3NotEnoughSpace ? 13 : 1);
    return result;
}

void ServiceSyncNotes(const QString &actionTag, const SyncCompletion &completion)
{
    qCDebug(lcMain, "event: SyncNotes. START %s", qUtf8Printable(actionTag));
    bool largeAnswer = false;
    const PackedResult result = setLastSyncNotesError(runSync(actionTag, largeAnswer));
    SyncOutcome::shared().record(result);
    // The allocator keeps the heap a large answer was read and written
    // through; the process would stay that large until it ends.
    if (largeAnswer)
        releaseFreedMemory();
    if (completion)
        completion(result);
    if (result == packedSuccess)
        qCDebug(lcMain, "event: SyncNotes. DONE");
}

void startSyncEngine()
{
    setSyncRunner([](const QString &actionTag, SyncCompletion completion) {
        queueSyncNotes().async(
            [actionTag, completion = std::move(completion)] { ServiceSyncNotes(actionTag, completion); });
    });
}

} // namespace tsy
