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
#include "store/Entities.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/SyncedRows.h"
#include "store/WorkFolders.h"

#include <QFileInfo>
#include <QSet>
#include <malloc.h>

namespace tsy
{

namespace
{

constexpr const char signature[] = "ServiceSyncNotes(_:_:)";

QString runContext(int line)
{
    return reportPlace(signature, line);
}

// Gives the heap's free memory back to the system (glibc).
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// collectFilesToUpload: every attachment not on the service yet. A row that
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

    // collectFileIds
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

// The run's steps; the caller passes the result through setLastSyncNotesError.
// `largeAnswer` is set when the answer carried many notes.
PackedResult runSync(const QString &actionTag, bool &largeAnswer)
{
    StorageUser settings;

    // 2. Signed in?
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return packResult(TsyError::unauthorized);
    }

    // 3. Server files to delete.
    if (const PackedResult deleted = deleteFilesFromS3(); deleted != packedSuccess) {
        reportError(unpackResult(deleted).value_or(TsyError::undefined), runContext(__LINE__));
        return deleted;
    }

    // 4, 5, 6. Staged attachments.
    const std::optional<QList<FileUiTemp>> staged = collectFilesToUpload();
    if (!staged)
        return packResult(TsyError::undefined);
    if (const PackedResult uploaded = uploadFiles(*staged, token); uploaded != packedSuccess) {
        reportError(unpackResult(uploaded).value_or(TsyError::undefined), runContext(__LINE__));
        return uploaded;
    }
    settings.setUserExceededFilesLimit(false);

    // 7, 8, 9. Local changes, remembering exactly which markers they came from.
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

    // 10. The exchange.
    ReqSyncNotes request;
    request.tsSyncPrevious = settings.tsLastSyncNotes();
    request.syncNotesDeleted = *deletedIds;
    request.syncNotesUpdated = notes.value();
    request.tsSyncStoragePositionPrevious = settings.tsLastSyncStoragePosition();
    request.syncNotesStoragePositionsUpdated = positions.value();
    const ApiOutcome<SyncAnswer> outcome = requestSyncNotes(request, token);

    // 11, 12. A transport (or encoding) failure, no answer. An undecodable
    // answer is step 13's, so its decoding error is not judged here.
    const bool undecodable = outcome.error && outcome.error->domain == NetError::Domain::decoding;
    const ApiOutcome<SyncAnswer> answerOnly{std::nullopt, outcome.response, std::nullopt};
    if (const auto failure = checkTransport(undecodable ? answerOnly : outcome, signature, ServiceReport::badResponse))
        return packResult(*failure);
    // 13. No readable answer, whatever the status.
    if (!outcome.payload) {
        reportService(signature, ServiceReport::badAnswer);
        return packResult(TsyError::undefined);
    }
    const RespSyncedNotes &answer = outcome.payload->head();
    const int status = outcome.response->statusCode;
    // 14. The service refused the token.
    if (answer.errorCode == 2 && status == 400) {
        qCCritical(lcMain, "ошибка авторизации: %s: %ld", signature, long(__LINE__));
        return packResult(TsyError::unauthorized);
    }
    // 15.
    if (answer.errorCode && *answer.errorCode >= 2) {
        reportServiceMessage(signature, answer.errorMessage);
        return packResult(TsyError::undefined);
    }
    // 16.
    if (status != 200) {
        reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
        return packResult(TsyError::undefined);
    }
    // 17.
    if (!answer.tsSync) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("не верное время синхронизации")));
        return packResult(TsyError::undefined);
    }

    // 18, 19. The service's changes; thumbnails of vanished attachments go.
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

    // 20.
    if (!cleanDownloadFolder())
        return packResult(TsyError::undefined);

    // 21, 22. Pin positions.
    if (const Status applied = applyStoragePositions(answer, snapshot); !applied)
        return packResult(applied);
    if (const Status settled = deleteStoragePositionMarkers(snapshot, serverDeletedPostIds(answer)); !settled)
        return packResult(settled);

    // 23, 24. The sync time moves only once everything of the answer is
    // stored: a run that could not store it all asks for it again.
    if (const Status authors = insertAuthors(answer); !authors)
        return packResult(authors);
    settings.setTsLastSyncNotes(*answer.tsSync);
    settings.setTsLastSyncStoragePosition(*answer.tsSync);

    // 25. Not waited for.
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
