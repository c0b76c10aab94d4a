/*
 * Copies the files a user picks, drops or pastes, and pasted images, into the staging work folder,
 * each under a new fileId, and returns FileUiTemp records for the note editor. stageFiles works in
 * two passes: it first checks every path (room left in the note, a resolvable target, a regular
 * file, the size limit) and collects one refusal per file it turns away, then copies the accepted
 * files chunk by chunk through QSaveFile, reporting progress over the whole batch and reading a
 * cancel flag before each chunk. A failed copy is reported, adds a refusal and ends the run,
 * keeping the files staged before it. stageImage flattens an image onto white and saves it as
 * JPEG. Paths reach the system as bytes through pathBytes, so names that do not decode still open.
 */
#include "FileStaging.h"

#include "EditorRecords.h"
#include "app/ShownName.h"
#include "platform/LocalPath.h"
#include "platform/Log.h"
#include "store/AppInfo.h"
#include "store/Errors.h"
#include "store/WorkFolders.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace tsy
{

namespace
{

// One read per step: progress and the cancel flag are handled once per chunk, so a 5 MiB file
// gives five progress calls and five cancel checks.
constexpr qint64 chunkSize = 1024 * 1024;

// The fileId is also the first part of the staged file's path through stagedFilePath, so each
// staged copy gets a path of its own.
QString newFileId(const StagingRequest &request)
{
    return request.uid + QLatin1Char('_') + randomString(10);
}

// The size limit as the refusal messages write it.
QString limitText()
{
    return QStringLiteral("100 MB");
}

// The path with every link resolved, its bytes kept; "" when there is no
// such file.
QString canonicalPath(const QString &path)
{
    // realpath allocates the result with malloc when given nullptr, hence std::free below; it
    // returns null when a path component is missing or a link leads nowhere, and the empty result
    // makes stageFiles refuse the file as not found.
    char *resolved = ::realpath(pathBytes(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString canonical = pathFromBytes(QByteArray(resolved));
    std::free(resolved);
    return canonical;
}

// Opens the file by its bytes (QFile would open the name re-encoded); the
// error text when it cannot be opened.
QString openForReading(QFile &file, const QString &path)
{
    // O_CLOEXEC keeps the descriptor out of child processes; failure gives the system's error text
    // for errno.
    const int fd = ::open(pathBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // AutoCloseHandle hands the descriptor to the QFile, which closes it when the file closes.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return file.errorString();
    return {};
}

} // namespace

QString attachmentNameOf(const QString &path)
{
    // Lone surrogates (from undecodable bytes) become U+FFFD, so that the
    // name encodes as valid UTF-8 wherever it goes.
    const QString name = QFileInfo(path).fileName();
    QString valid;
    valid.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A high surrogate followed by a low one is one character: both are copied and the index
        // steps over the second.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            valid += c;
            valid += name[++i];
        } else if (c.isSurrogate()) {
            valid += QChar(QChar::ReplacementCharacter);
        } else {
            valid += c;
        }
    }
    return valid;
}

// Progress and cancel are optional; a null `cancel` is never read.
StagingOutcome stageFiles(const QStringList &paths, const StagingRequest &request, const StagingProgress &progress,
                          const std::atomic<bool> *cancel)
{
    StagingOutcome outcome;
    // The folder is made before any path is checked, so it exists even when every file is refused.
    createFolderIfNotExists(folderFilesTemp);

    // `target` is what is statted and read; `path` is kept only for the error report, and `name`
    // for messages and the staged record.
    struct Source {
        QString path;   // as given
        QString target; // symbolic links resolved
        QString name;
        qint64 size = 0;
    };
    QList<Source> sources;
    qint64 total = 0;
    for (const QString &path : paths) {
        const QString name = attachmentNameOf(path);
        // Only accepted files use up room, so with room 2 and paths [missing, a, b, c] the missing
        // one is refused as not found, a and b are taken and c gets the attachment-count refusal.
        if (sources.size() >= request.room) {
            outcome.refusals << QStringLiteral("%1: a note can have at most %2 attachments.")
                                    .arg(shownName(name))
                                    .arg(noteFilesLimit);
            continue;
        }
        const QString target = canonicalPath(path);
        struct stat status {
        };
        // stat follows the resolved target, so its mode and size are those of the file a link
        // points to.
        if (target.isEmpty() || ::stat(pathBytes(target).constData(), &status) != 0) {
            outcome.refusals << QStringLiteral("%1: the file cannot be found.").arg(shownName(name));
            continue;
        }
        // S_ISREG turns away directories, devices, pipes and sockets; a link to a regular file
        // passes because the target was resolved first.
        if (!S_ISREG(status.st_mode)) {
            outcome.refusals << QStringLiteral("%1: only files can be attached, not folders, devices or pipes.")
                                    .arg(shownName(name));
            continue;
        }
        // The size is only the size at this moment; the copy loop checks again in case the file
        // grows before it is read.
        const qint64 size = status.st_size;
        qCDebug(lcMain, "размер файла: %lld", static_cast<long long>(size));
        // An oversized file is reported and refused, and the run goes on with the next path.
        if (size > attachmentSizeLimit) {
            reportError(AppErrors{QStringLiteral("добавляемый файл по размеру %1 превышает лимит. ").arg(size) +
                                  TSY_CONTEXT("getFilesFromPasteboard(_:)")});
            outcome.refusals
                << QStringLiteral("%1: files larger than %2 cannot be attached.").arg(shownName(name), limitText());
            continue;
        }
        sources << Source{path, target, name, size};
        // total sums the sizes of the accepted files only and is the denominator of every progress
        // call.
        total += size;
    }

    // The start time; it is raised by one before each staged file, so the k-th file (from 1) gets
    // start + k and the staged files keep their order by tsCreated.
    qint64 timeValue = nowMs();
    qint64 done = 0;
    for (const Source &source : sources) {
        const QString fileId = newFileId(request);
        const QString destination = stagedFilePath(fileId, source.name);
        // Without a destination no later file can be staged either, so the run ends here with the
        // files staged so far kept in the outcome.
        if (destination.isEmpty()) {
            reportError(AppErrors{QStringLiteral("ошибка при формировании folderFilesTempUrl: no Documents folder, ") +
                                  TSY_CONTEXT("getFilesFromPasteboard(_:)")});
            outcome.refusals << QStringLiteral("%1: the staging folder cannot be found.").arg(shownName(source.name));
            return outcome;
        }
        QFile input;
        // QSaveFile writes to a temporary file and replaces the destination only on commit, so the
        // destination never holds a partial copy.
        QSaveFile output(destination);
        QString error = openForReading(input, source.target);
        if (error.isEmpty() && !output.open(QIODevice::WriteOnly))
            error = output.errorString();
        qint64 copied = 0;
        // Each pass reads, counts and writes one chunk; any error ends the loop and skips the
        // commit.
        while (error.isEmpty()) {
            // A cancelled run is treated like a failed copy: it is reported, refused and ends the
            // run.
            if (cancel && cancel->load()) {
                error = QStringLiteral("cancelled");
                break;
            }
            const QByteArray chunk = input.read(chunkSize);
            // An empty read means either the end of the file or a read error; the device's error
            // state tells them apart.
            if (chunk.isEmpty()) {
                if (input.error() != QFileDevice::NoError)
                    error = input.errorString();
                break;
            }
            // Bytes are counted before they are written, so a file that grew past the limit is
            // stopped at the first chunk that crosses it.
            copied += chunk.size();
            if (copied > attachmentSizeLimit) {
                error = QStringLiteral("the file grew beyond the size limit while it was copied");
                break;
            }
            if (output.write(chunk) != chunk.size()) {
                error = output.errorString();
                break;
            }
            // done + copied spans the whole batch: with files of 3 MiB and 2 MiB, the first chunk
            // of the second file reports 4 MiB of 5 MiB.
            if (progress)
                progress(done + copied, total, source.name);
        }
        if (error.isEmpty() && !output.commit())
            error = output.errorString();
        // cancelWriting drops the temporary file so nothing is left under the destination name.
        if (!error.isEmpty()) {
            output.cancelWriting();
            reportError(AppErrors{QStringLiteral("ошибка при копировании файла во временную папку: ") + error +
                                  QStringLiteral(", ") + TSY_CONTEXT("getFilesFromPasteboard(_:)") +
                                  QStringLiteral(". Файл: ") + QUrl::fromLocalFile(source.path).toString()});
            outcome.refusals << QStringLiteral("%1: the copy failed (%2).").arg(shownName(source.name), error);
            return outcome;
        }
        // done advances by the bytes actually read, not by the size measured at the check.
        done += copied;
        timeValue += 1;
        // The recorded size is read back from the staged copy, and the note's postId comes from
        // the request.
        outcome.staged << FileUiTemp{fileId,         source.name, static_cast<qint64>(getFileSize(destination)),
                                     request.postId, timeValue,   QString(),
                                     destination};
        qCDebug(lcMain, "новый файл добавлен во временный список: %s", qUtf8Printable(destination));
    }
    return outcome;
}

// A null image returns nothing and leaves `refusal` untouched, so the caller shows no message for
// it.
std::optional<FileUiTemp> stageImage(const QImage &image, const StagingRequest &request, QString *refusal)
{
    if (image.isNull())
        return std::nullopt;
    // sizeInBytes is the decoded pixel memory, not the size of the JPEG: a 4000×3000 image at 4
    // bytes per pixel counts as 48,000,000 bytes.
    const qint64 size = image.sizeInBytes();
    qCDebug(lcMain, "размер файла: %lld bytes", static_cast<long long>(size));
    if (size > attachmentSizeLimit) {
        reportError(AppErrors{QStringLiteral("добавляемый файл по размеру %1 превышает лимит. ").arg(size) +
                              TSY_CONTEXT("getScreenshotFromPasteboard()")});
        if (refusal)
            *refusal = QStringLiteral("The image is larger than %1 and cannot be attached.").arg(limitText());
        return std::nullopt;
    }
    // The size is checked before the room, so an oversized image is refused for its size even when
    // the note is full.
    if (request.room <= 0) {
        if (refusal)
            *refusal = QStringLiteral("A note can have at most %1 attachments.").arg(noteFilesLimit);
        return std::nullopt;
    }
    createFolderIfNotExists(folderFilesTemp);
    const QString fileId = newFileId(request);
    // The file name is built from the fileId, so each pasted image also gets a name of its own.
    const QString fileName = fileId + QStringLiteral(".jpeg");
    const QString destination = stagedFilePath(fileId, fileName);
    // JPEG has no transparency: transparent parts come out white.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QSaveFile output(destination);
    // The first failing step stops the rest; a QSaveFile that is never committed leaves the
    // destination untouched.
    if (destination.isEmpty() || !output.open(QIODevice::WriteOnly) || !opaque.save(&output, "JPEG") ||
        !output.commit()) {
        reportError(AppErrors{QStringLiteral("ошибка при сохранении скриншота: ") + output.errorString() +
                              QStringLiteral(", ") + TSY_CONTEXT("getScreenshotFromPasteboard()") +
                              QStringLiteral(".")});
        if (refusal)
            *refusal = QStringLiteral("The image could not be saved.");
        return std::nullopt;
    }
    // A pasted image takes the current time as tsCreated, and the request's postId.
    const FileUiTemp file{fileId,    fileName,   static_cast<qint64>(getFileSize(destination)), request.postId, nowMs(),
                          QString(), destination};
    qCDebug(lcMain, "новый файл (скриншот) добавлен во временный список: %s", qUtf8Printable(destination));
    return file;
}

} // namespace tsy
