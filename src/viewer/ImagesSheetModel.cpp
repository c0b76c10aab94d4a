/*
 * Keeps the state of the images sheet: the images, one row per image with its download state, the
 * position shown and the flags for the controls and the toasts. Copying the shown image depends on
 * the row's state: a downloaded file goes to the clipboard, a running download is cancelled, and
 * otherwise a full-size copy already on disk is copied or else fetched into the downloads folder.
 * Each started download is kept by file id, and applyImageDownloadResult acts only on the one
 * kept, updating the row and then copying the image or, on failure, its thumbnail.
 */
#include "ImagesSheetModel.h"

#include "DownloadedCopies.h"
#include "store/WorkFolders.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace tsy
{

void copyFileToClipboard(const QString &path)
{
    // The clipboard takes ownership of the QMimeData passed to setMimeData, so it is allocated
    // here and never deleted.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    // The file's URL is always offered; image data is added only when QImage can decode the file.
    const QImage image(path);
    if (!image.isNull())
        data->setImageData(image);
    clipboard->setMimeData(data);
}

// The index is clamped into range: with five images, 9 becomes 4 and −1 becomes 0; an empty list
// gives position 0, where currentRow returns nothing.
ImagesSheetModel::ImagesSheetModel(const QList<Files> &images, int index, QObject *parent)
    : QObject(parent), m_images(images), m_position(images.isEmpty() ? 0 : qBound(0, index, int(images.size()) - 1))
{
    for (const Files &file : images)
        m_rows << file.toFileUiTempDownloaded();
}

QUrl ImagesSheetModel::shownImageUrl() const
{
    const auto r = currentRow();
    if (!r)
        return {};
    // A finished download is shown only while its file still exists on disk.
    if (r->fileDownloadStatus == FileDownloadStatus::downloaded && r->fileUrl.isLocalFile() &&
        QFileInfo::exists(r->fileUrl.toLocalFile()))
        return r->fileUrl;
    // A full-size copy downloaded by an earlier sheet. Its path is worked out
    // once per image: an unusable name is reported once, not on every redraw.
    auto known = m_copyPaths.constFind(r->fileId);
    if (known == m_copyPaths.cend())
        known = m_copyPaths.insert(r->fileId, documentsFolder().isEmpty() ? QString()
                                                                          : downloadedCopyPath(r->fileId, r->fileName));
    // An empty Documents folder caches an empty path, which goes straight on to the thumbnail.
    if (!known->isEmpty() && QFileInfo::exists(*known))
        return QUrl::fromLocalFile(*known);
    // Last choice: the thumbnail, or an empty URL when none is found.
    return getThumbUri(r->fileId, r->fileName, r->fileTmpPath).value_or(QUrl());
}

std::optional<FileUiTempDownloaded> ImagesSheetModel::currentRow() const
{
    if (m_position < 0 || m_position >= m_rows.size())
        return std::nullopt;
    return m_rows[m_position];
}

std::optional<FileUiTempDownloaded> ImagesSheetModel::row(const QString &fileId) const
{
    for (const FileUiTempDownloaded &r : m_rows)
        if (r.fileId == fileId)
            return r;
    return std::nullopt;
}

void ImagesSheetModel::replaceRow(const FileUiTempDownloaded &row)
{
    // Only the first row with the same file id is replaced; with no match nothing changes and
    // rowsChanged is not emitted.
    for (FileUiTempDownloaded &r : m_rows) {
        if (r.fileId == row.fileId) {
            r = row;
            Q_EMIT rowsChanged();
            return;
        }
    }
}

QString ImagesSheetModel::counterText() const
{
    return QStringLiteral("%1 from %2").arg(m_position + 1).arg(m_images.size());
}

void ImagesSheetModel::showPreviousImage()
{
    // The position stops at either end: no wrap and no signal there.
    if (!canShowPrevious())
        return;
    --m_position;
    Q_EMIT imagePositionChanged(m_position);
}

void ImagesSheetModel::showNextImage()
{
    if (!canShowNext())
        return;
    ++m_position;
    Q_EMIT imagePositionChanged(m_position);
}

void ImagesSheetModel::copyImageOrThumbToClipboard()
{
    std::optional<FileUiTempDownloaded> r = currentRow();
    if (!r)
        return;
    switch (r->fileDownloadStatus) {
    case FileDownloadStatus::downloaded:
        // A downloaded row whose URL is not a local file copies nothing and shows no toast.
        if (r->fileUrl.isLocalFile()) {
            copyFileToClipboard(r->fileUrl.toLocalFile());
            setShowImageCopied(true);
        }
        return;
    case FileDownloadStatus::progress:
        // Stops the download now, or as soon as its transfer is named, and
        // forgets it: whatever it reports later changes nothing. The
        // destination is left alone: a download only ever replaces it whole.
        if (const auto download = m_downloads.take(r->fileId))
            download->cancel();
        // The row goes back to none, so the next press starts a new download.
        r->fileDownloadStatus = FileDownloadStatus::none;
        r->taskIdentifier = -1;
        replaceRow(*r);
        return;
    case FileDownloadStatus::none:
        break;
    }

    createFolderIfNotExists(folderFilesDownloaded);
    // Without a Documents folder an error is reported and nothing is copied.
    if (documentsFolder().isEmpty()) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("ошибка при проверке наличия файла: ") +
                                                QStringLiteral("the Documents folder cannot be found") +
                                                QStringLiteral(", copyImageOrThumbToClipboard(): 295 файл ") +
                                                r->fileId));
        return;
    }
    const QString destination = downloadedCopyPath(r->fileId, r->fileName);
    // An empty destination ends the press with no toast.
    if (destination.isEmpty())
        return;
    // A full-size copy already on disk is copied at once, without a download.
    if (QFileInfo::exists(destination)) {
        copyFileToClipboard(destination);
        setShowImageCopied(true);
        return;
    }
    QDir().mkpath(QFileInfo(destination).absolutePath());
    r->fileDownloadStatus = FileDownloadStatus::progress;
    r->taskIdentifier = -1;
    // While in progress the row records the destination as its URL, so shownImageUrl shows that
    // file once the row is marked downloaded.
    r->fileUrl = QUrl::fromLocalFile(destination);
    replaceRow(*r);
    // Inserting replaces any earlier download of this file, whose results the check in
    // applyImageDownloadResult then ignores.
    m_downloads.insert(r->fileId, AttachmentDownload::start(r->fileId, r->fileName, r->storageId, destination, this,
                                                            [this](const auto &download, const Result<qint64> &result) {
                                                                applyImageDownloadResult(download, result);
                                                            }));
}

void ImagesSheetModel::applyImageDownloadResult(const std::shared_ptr<AttachmentDownload> &download,
                                                const Result<qint64> &result)
{
    // Only the image's latest download speaks for it.
    if (m_downloads.value(download->fileId()) != download)
        return;
    std::optional<FileUiTempDownloaded> r = row(download->fileId());
    if (!r)
        return;
    if (result.ok()) {
        const qint64 n = result.value();
        // A negative count is ignored; a positive one keeps the row in progress with the count in
        // taskIdentifier; zero marks it downloaded.
        if (n < 0)
            return;
        r->fileDownloadStatus = n > 0 ? FileDownloadStatus::progress : FileDownloadStatus::downloaded;
        r->taskIdentifier = n;
        replaceRow(*r);
        // Only on completion is the download forgotten and the file copied, so a progress report
        // never touches the clipboard.
        if (n == 0) {
            m_downloads.remove(download->fileId());
            copyFileToClipboard(download->destinationPath());
            setShowImageCopied(true);
        }
        return;
    }
    // Any failure: the thumbnail stands in. (The user's own cancel never
    // gets here: the sheet forgot that download.)
    m_downloads.remove(download->fileId());
    r->fileDownloadStatus = FileDownloadStatus::none;
    r->taskIdentifier = -1;
    replaceRow(*r);
    copyThumbnailInstead(*r);
}

void ImagesSheetModel::copyThumbnailInstead(const FileUiTempDownloaded &row)
{
    // An empty thumbnail path ends here with no toast.
    const QString path = thumbnailCopyPath(row.fileId, row.fileName);
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A stand-in copied earlier is the same thumbnail.
    if (!QFileInfo::exists(path) && !copyThumbToDownloadFolder(row.fileId, path))
        return;
    copyFileToClipboard(path);
    setShowThumbCopied(true);
}

void ImagesSheetModel::setShowButtons(bool value)
{
    // Emits on every call, even when the value is unchanged.
    m_showButtons = value;
    Q_EMIT showButtonsChanged(value);
}

void ImagesSheetModel::setShowImageCopied(bool value)
{
    // Emits each time, so every successful copy reports true again.
    m_showImageCopied = value;
    Q_EMIT showImageCopiedChanged(value);
}

void ImagesSheetModel::setShowThumbCopied(bool value)
{
    m_showThumbCopied = value;
    Q_EMIT showThumbCopiedChanged(value);
}

} // namespace tsy
