#include "UploadFiles.h"

#include "DownloadAnswer.h"
#include "SyncSupport.h"
#include "api/RequestBuilders.h"
#include "api/ServiceSupport.h"
#include "api/WireAuth.h"
#include "platform/Log.h"
#include "store/Entities.h"
#include "store/NoteFacts.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>

namespace tsy
{

namespace
{

constexpr const char uploadSignature[] = "uploadFiles(_:_:)";
constexpr const char thumbSignature[] = "downloadThumbOrImageFile(_:_:_:)";
constexpr const char copyThumbSignature[] = "copyThumb(fileId:localUrl:)";

// Where the staged copy of an attachment is: its staged name in
// "tsy_files_temp", else the row's own fileTmpPath; "" when neither holds a file.
QString findStagedCopy(const FileUiTemp &file, const QString &documents)
{
    const QString staged = stagedFileName(file.fileId, file.fileName);
    if (isSafeFileName(staged)) {
        const QString path = documents + QLatin1Char('/') + folderFilesTemp + QLatin1Char('/') + staged;
        if (QFileInfo(path).isFile())
            return path;
    }
    if (!file.fileTmpPath.isEmpty() && QFileInfo(file.fileTmpPath).isFile())
        return file.fileTmpPath;
    return {};
}

// Deletes the attachment's rows and marks its note changed, so that the note
// is sent without it. False when the rows could not be read or removed.
bool dropUnuploadableFile(const FileUiTemp &file, int line)
{
    return onBackground([&](StoreContext &context) {
        const auto rows = context.fetch<Files>(Predicate::equals("fileId", file.fileId));
        if (!rows) {
            reportStoreError(rows.error(), uploadSignature, line);
            return false;
        }
        for (const Files &row : rows.value())
            context.remove(row);
        SyncUpdated marker;
        marker.postId = file.postId;
        context.insert(marker);
        const bool written = !context.pendingFailure();
        const bool saved = saveBackground().ok();
        return written && saved;
    });
}

// Sets storageId "s3" on the attachment's rows. False when that failed.
bool markFileStored(const FileUiTemp &file)
{
    return onBackground([&](StoreContext &context) {
        const auto rows = context.fetch<Files>(Predicate::equals("fileId", file.fileId));
        if (!rows) {
            reportStoreError(rows.error(), uploadSignature, __LINE__);
            return false;
        }
        for (Files row : rows.value()) {
            row.storageId = QStringLiteral("s3");
            context.update(row);
        }
        const bool written = !context.pendingFailure();
        const bool saved = saveBackground().ok();
        return written && saved;
    });
}

// The file just uploaded is the user's own: have the next run delete it from
// the service, since no row here says it is stored there.
void queueServerFileDeletion(const QString &fileId)
{
    onBackground([&](StoreContext &context) {
        QueueDeleteS3File row;
        row.fileId = fileId;
        context.insert(row);
        saveBackground();
    });
}

void setThumbDownloaded(const QString &fileId)
{
    onBackground([&](StoreContext &context) {
        const auto rows = context.fetch<Files>(Predicate::equals("fileId", fileId));
        if (!rows) {
            reportStoreError(rows.error(), copyThumbSignature, __LINE__);
            return;
        }
        if (!rows.value().isEmpty()) {
            Thumbs thumb;
            thumb.fileId = fileId;
            context.upsert(thumb);
            Files first = rows.value().first();
            first.tsThumbDownloaded = QDateTime::currentMSecsSinceEpoch();
            context.update(first);
        }
        saveBackground();
    });
}

// Shared by both forms of copyThumb: `move` puts the file at the destination.
bool storeThumb(const QString &fileId, const std::function<bool(const QString &, QString *)> &move)
{
    QString errorText;
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        errorText = QStringLiteral("the Documents folder cannot be found");
    } else if (checkSafeFileName(fileId, reportPlace(copyThumbSignature, __LINE__))) {
        const QString destination = documents + QLatin1Char('/') + folderThumbs + QLatin1Char('/') + fileId;
        if (move(destination, &errorText)) {
            setThumbDownloaded(fileId);
            qCDebug(lcMain, "event: copyThumbOrFile. DONE: %s в %s", qUtf8Printable(fileId),
                    qUtf8Printable(QUrl::fromLocalFile(destination).toString()));
            return true;
        }
    } else {
        return false;
    }
    reportMessage(QStringLiteral("error writing file: ") + errorText + QStringLiteral(", ") +
                  reportPlace(copyThumbSignature, __LINE__) + QStringLiteral(" картинка ") + fileId);
    return false;
}

} // namespace

bool copyThumb(const QString &fileId, DownloadedFile &downloaded)
{
    return storeThumb(fileId, [&downloaded](const QString &destination, QString *errorText) {
        return downloaded.moveTo(destination, errorText);
    });
}

bool copyThumb(const QString &fileId, const QString &localPath)
{
    return storeThumb(fileId, [&localPath](const QString &destination, QString *errorText) {
        QFile::remove(destination); // nothing there is fine
        QFile source(localPath);
        if (source.rename(destination))
            return true;
        *errorText = source.errorString();
        return false;
    });
}

bool downloadThumbOrImageFile(const QString &fileId, const QString &localImagePath)
{
    createFolderIfNotExists(folderThumbs);
    const QString token = storedTokenOrReport(thumbSignature);
    if (token.isEmpty()) {
        return false;
    }
    qCDebug(lcMain, "event: DownloadThumb. START: %s", qUtf8Printable(fileId));
    DownloadOutcome outcome = requestDownloadThumbnail(token, fileId);
    switch (checkDownloadAnswer(outcome, thumbSignature, QStringLiteral(" картинка ") + fileId, true)) {
    case DownloadAnswer::usable: {
        const bool stored = copyThumb(fileId, *outcome.payload);
        qCDebug(lcMain, "event: DownloadFileASThumb. DONE");
        return stored;
    }
    case DownloadAnswer::unsupportedMediaType: {
        // The service cannot make a thumbnail of this file: the image itself serves.
        const bool stored = copyThumb(fileId, localImagePath);
        qCDebug(lcMain, "event: DownloadFileASThumb. DONE");
        return stored;
    }
    case DownloadAnswer::failed:
    case DownloadAnswer::unauthorized:
        break;
    }
    return false;
}

PackedResult uploadFiles(const QList<FileUiTemp> &files, const QString &token)
{
    constexpr const char *signature = uploadSignature;
    if (files.isEmpty())
        return packedSuccess;

    // Without the Documents folder no staged copy can be found; that says
    // nothing about the attachments, so none is dropped and the run stops.
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        reportService(signature, ServiceReport::documentsFolderNotFound);
        return packResult(TsyError::undefined);
    }

    for (const FileUiTemp &file : files) {
        const QString names = file.fileId + QStringLiteral(" у ") + file.fileName;

        // The staged copy (also of a row that never had one) is missing: the
        // attachment is dropped from its note instead of stopping every run.
        const QString stagedPath = findStagedCopy(file, documents);
        if (stagedPath.isEmpty()) {
            reportService(signature, ServiceReport::fileNotFound, {names});
            if (!dropUnuploadableFile(file, __LINE__))
                return packResult(TsyError::undefined);
            continue;
        }

        // The upload itself.
        const DataOutcome outcome =
            requestUploadFile(token, stagedPath, file.fileId, file.postId, file.fileName, file.tsCreated);

        // A transport failure, no answer.
        if (const auto failure = checkTransport(outcome, signature, ServiceReport::badResponse))
            return packResult(*failure);
        const int status = outcome.response->statusCode;

        // The service refused the token.
        if (status == 401) {
            reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
            return packResult(TsyError::unauthorized);
        }

        // A refusal with the service's code.
        if (status == 400) {
            const JsonResult<RespError> refusal = decodeJson<RespError>(outcome.payload.value_or(QByteArray()));
            if (!refusal.value) {
                reportMessage(QStringLiteral("ошибка при парсинге кода ошибки в json. ") +
                              refusal.error->fullDescription() + QLatin1Char(' ') + reportPlace(signature, __LINE__));
                return packResult(TsyError::undefined);
            }
            const qint64 code = refusal.value->errorCode;
            if (code == 14) { // larger than the service allows: drop it, keep the staged copy
                if (!dropUnuploadableFile(file, __LINE__))
                    return packResult(TsyError::undefined);
                reportService(signature, ServiceReport::fileOverSizeLimit, {names});
                continue;
            }
            if (code == 13) { // the user's storage is full
                StorageUser().setUserExceededFilesLimit(true);
                reportService(signature, ServiceReport::storageFull, {names});
                return packResult(TsyError::s3NotEnoughSpace);
            }
            reportService(signature, ServiceReport::uploadRefused, {QString::number(code), names});
            return packResult(TsyError::undefined);
        }

        // Anything but 200 is a failure.
        if (status != 200) {
            reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
            return packResult(TsyError::undefined);
        }

        // Stored on the service: the rows say so, and an image gets its thumbnail.
        if (!markFileStored(file)) {
            // Nothing here records the upload, so the row goes up again next
            // run; the copy on the service is the user's own and is queued for
            // deletion. The staged copy stays: it is the only local copy.
            if (isMadeBy(file.fileId, StorageUser().uid()))
                queueServerFileDeletion(file.fileId);
            return packResult(TsyError::undefined);
        }
        if (isImageFileName(file.fileName) && !downloadThumbOrImageFile(file.fileId, stagedPath)) {
            const QString text = serviceReportText(ServiceReport::imageNotDownloaded, {file.fileId});
            printLine(text);
            reportService(signature, ServiceReport::imageNotDownloaded, {file.fileId});
        }
        // The staged copy is done with; a file outside the staging folder is
        // not the upload's to delete.
        const QFileInfo staged(stagedPath);
        if (staged.absolutePath() == documents + QLatin1Char('/') + folderFilesTemp)
            deleteFileFromDocumentsFolder(folderFilesTemp, staged.fileName());
    }
    return packedSuccess;
}

} // namespace tsy
