#include "FileDownload.h"

#include "DownloadAnswer.h"
#include "SavedFileMode.h"
#include "SyncSupport.h"
#include "api/RequestConvention.h"
#include "api/ServiceSupport.h"
#include "api/UrlSession.h"
#include "platform/Log.h"
#include "platform/PrivateFolder.h"
#include "store/WorkFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

namespace tsy
{

namespace
{

constexpr char signature[] = "ServiceDownloadFileMacOS(fileId:fileName:fileSize:storageId:fileURL:_:)";

QString at(int line)
{
    return reportPlace(signature, line);
}

// Writes `source` to `destination` through a file beside it that takes its
// place only once complete: a file the user chose to replace is replaced, and
// a failed copy leaves it as it was.
bool copyReplacing(const QString &source, const QString &destination, QString *errorText)
{
    QFile in(source);
    QSaveFile out(destination);
    if (!in.open(QIODevice::ReadOnly)) {
        *errorText = in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly)) {
        *errorText = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *errorText = in.errorString();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *errorText = out.errorString();
            return false;
        }
    }
    if (!out.commit()) {
        *errorText = out.errorString();
        return false;
    }
    return true;
}

// Copies the staged copy of an attachment that is not on the service yet.
// True when the destination now holds it; a failure is reported.
bool copyStagedFile(const QString &fileId, const QString &fileName, const QString &destinationPath)
{
    std::optional<QString> fileError; // the FileError text, when that was the failure
    QString failure;                  // any other failure
    const QString documents = documentsFolder();
    if (documents.isEmpty() || !makePrivateFolder(documents)) {
        failure = QStringLiteral("the Documents folder \"%1\" cannot be had").arg(documents);
    } else {
        const QString source = stagedFilePath(fileId, fileName); // reports an unsafe name
        if (source.isEmpty()) {
            failure = QStringLiteral("no staged path for this attachment");
        } else if (!QFileInfo::exists(source)) {
            fileError =
                FileError::fileNotFound(QStringLiteral("файл не найден ") + fileId + QStringLiteral(" по пути ") +
                                        source + QStringLiteral(", ") + at(__LINE__))
                    .message;
        } else {
            const mode_t mode = savedFileMode(destinationPath);
            if (copyReplacing(source, destinationPath, &failure)) {
                applyFileMode(destinationPath, mode);
                qCDebug(lcMain, "файл скопирован при закачке: %s", qUtf8Printable(fileId));
                return true;
            }
        }
    }
    if (fileError)
        reportMessage(*fileError);
    else
        reportMessage(QStringLiteral("ошибка при копировании файла из временной папки в папку расшаривания: ") +
                      failure + QStringLiteral(", ") + at(__LINE__) + QStringLiteral(" файл ") + fileId);
    return false;
}

} // namespace

void ServiceDownloadFileToFolder(const QString &fileId, const QString &fileName, qint64 fileSize, const QString &storageId,
                              const QString &destinationPath, const FileDownloadCompletion &completion)
{
    Q_UNUSED(fileSize);
    qCDebug(lcMain, "event: ServiceDownloadFile. START. Файл: %s - %s -> %s", qUtf8Printable(fileId),
            qUtf8Printable(fileName), qUtf8Printable(destinationPath));

    if (storageId != QLatin1String("s3") && copyStagedFile(fileId, fileName, destinationPath)) {
        completion(qint64(0));
        return;
    }

    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        completion(TsyError::unauthorized);
        return;
    }

    const UrlRequest request =
        serviceRequest("GET", QStringLiteral("/api/files/file"), {{QStringLiteral("id_file"), fileId}}, bearer(token));
    DownloadOutcome outcome =
        sessionDefault().synchronousDownloadTask(request, [&completion](qint64 taskId) { completion(taskId); });

    // A cancel by the user and a missing connection are no faults to report.
    if (outcome.error && outcome.error->code == int(UrlErrorCode::cancelled)) {
        completion(TsyError::manuallyCanceled);
        return;
    }
    if (outcome.error && outcome.error->isNotConnectedToInternet()) {
        completion(TsyError::noInternet);
        return;
    }
    switch (checkDownloadAnswer(outcome, signature, QStringLiteral(" файл ") + fileId, false)) {
    case DownloadAnswer::usable:
        break;
    case DownloadAnswer::unauthorized:
        completion(TsyError::unauthorized);
        return;
    case DownloadAnswer::failed:
    case DownloadAnswer::unsupportedMediaType:
        completion(TsyError::undefined);
        return;
    }

    // The complete download takes the destination's place in one step: an
    // older file there stays until the new one is in place.
    QString moveError;
    const mode_t mode = savedFileMode(destinationPath); // the landed file is private until here
    if (!outcome.payload->moveTo(destinationPath, &moveError)) {
        reportMessage(QStringLiteral("ошибка при перемещении файла: ") + moveError + QStringLiteral(", ") +
                      at(__LINE__) + QStringLiteral(" файл ") + fileId);
        completion(TsyError::undefined);
        return;
    }
    applyFileMode(destinationPath, mode);
    qCDebug(lcMain, "event: ServiceDownloadFile. DONE. Файл закачен и скопирован: %s", qUtf8Printable(fileId));
    completion(qint64(0));
}

void downloadFileAsync(const QString &fileId, const QString &fileName, const QString &storageId,
                       const QString &destinationPath, QObject *context, FileDownloadCompletion completion)
{
    FileDownloadCompletion onContext = completeOn<const Result<qint64> &>(context, std::move(completion));
    runUserInitiated([=] { ServiceDownloadFileToFolder(fileId, fileName, 0, storageId, destinationPath, onContext); });
}

} // namespace tsy
