/*
 * Holds the files sheet's rows and moves each through its download states: not downloaded,
 * downloading and downloaded, and back to not downloaded on cancel or failure. Rows are read as
 * copies with row(), then changed and written back with replaceFileRow(), which emits rowsChanged
 * for the view. m_downloads holds only the current download per file id, and a result counts only
 * while its download is still that entry. Removal takes two calls: askRemoveFile() records the id
 * and asks for confirmation, then removeFileConfirmed() acts on it.
 */
#include "FilesSheetModel.h"

#include "app/Desktop.h"
#include "app/ShownName.h"

#include <QUrl>

namespace tsy
{

FilesSheetModel::FilesSheetModel(const QList<FileUiTempDownloaded> &rows, bool isFromEditMode,
                                 std::function<void(const QString &)> removeEditFile, QObject *parent)
    : QObject(parent), m_rows(rows), m_isFromEditMode(isFromEditMode), m_removeEditFile(std::move(removeEditFile))
{
}

// A download still running when the sheet closes goes on and writes its file;
// no sheet shows it.
FilesSheetModel::~FilesSheetModel() = default;

std::optional<FileUiTempDownloaded> FilesSheetModel::row(const QString &fileId) const
{
    // Finds the first row with the id and returns a copy, so any change needs replaceFileRow().
    for (const FileUiTempDownloaded &r : m_rows)
        if (r.fileId == fileId)
            return r;
    return std::nullopt;
}

std::optional<double> FilesSheetModel::progress(const QString &fileId) const
{
    // A file with no current download gets a null pointer here, and so no share.
    const auto download = m_downloads.value(fileId);
    return download ? download->progress() : std::nullopt;
}

void FilesSheetModel::replaceFileRow(const FileUiTempDownloaded &row)
{
    // An id with no matching row changes nothing and emits nothing.
    for (FileUiTempDownloaded &r : m_rows) {
        if (r.fileId == row.fileId) {
            r = row;
            Q_EMIT rowsChanged();
            return;
        }
    }
}

void FilesSheetModel::onFileRowTap(const QString &fileId)
{
    std::optional<FileUiTempDownloaded> file = row(fileId);
    if (!file)
        return;
    switch (file->fileDownloadStatus) {
    case FileDownloadStatus::downloaded:
        // Only a local file URL can be revealed; with any other URL the tap does nothing.
        if (file->fileUrl.isLocalFile())
            revealFile(file->fileUrl.toLocalFile());
        return;
    case FileDownloadStatus::progress:
        // The transfer stops at once, or as soon as its id is known. Nothing
        // at the destination is removed: it holds the user's older file or
        // nothing, since a download replaces it only once complete.
        if (const auto download = m_downloads.take(fileId))
            download->cancel();
        // Because the download was taken out of the map above, its later results fail the check in
        // applyDownloadResult().
        file->fileDownloadStatus = FileDownloadStatus::none;
        file->taskIdentifier = -1;
        replaceFileRow(*file);
        return;
    case FileDownloadStatus::none:
        Q_EMIT destinationRequested(file->fileId, file->fileName);
        return;
    }
}

void FilesSheetModel::onDestinationChosen(const QString &fileId, const QString &path)
{
    std::optional<FileUiTempDownloaded> file = row(fileId);
    // A second choice for a row that is already downloading or downloaded is dropped.
    if (!file || path.isEmpty() || file->fileDownloadStatus != FileDownloadStatus::none)
        return;
    // The row shows as downloading at once, before the service reports a transfer id.
    file->fileDownloadStatus = FileDownloadStatus::progress;
    file->taskIdentifier = -1;
    file->fileUrl = QUrl::fromLocalFile(path);
    replaceFileRow(*file);
    // The model is the result context, so no result arrives after it is destroyed; inserting
    // replaces any earlier entry for the same id.
    m_downloads.insert(fileId, AttachmentDownload::start(file->fileId, file->fileName, file->storageId, path, this,
                                                         [this](const auto &download, const Result<qint64> &result) {
                                                             applyDownloadResult(download, result);
                                                         }));
}

void FilesSheetModel::applyDownloadResult(const std::shared_ptr<AttachmentDownload> &download,
                                          const Result<qint64> &result)
{
    // Only the row's current download speaks for it: a cancelled one, or one
    // whose row was removed, changes nothing.
    if (m_downloads.value(download->fileId()) != download)
        return;
    std::optional<FileUiTempDownloaded> file = row(download->fileId());
    if (!file)
        return;
    file->fileUrl = QUrl::fromLocalFile(download->destinationPath());
    if (result.ok()) {
        const qint64 n = result.value();
        // A negative value leaves the row as it is.
        if (n < 0)
            return;
        // E.g. 42 marks the row as downloading with task id 42 and keeps the download; a later 0
        // marks it downloaded and drops it from the map.
        file->fileDownloadStatus = n > 0 ? FileDownloadStatus::progress : FileDownloadStatus::downloaded;
        file->taskIdentifier = n;
        if (n == 0)
            m_downloads.remove(download->fileId());
        replaceFileRow(*file);
        return;
    }
    m_downloads.remove(download->fileId());
    // A failure ends the download; a missing connection raises the no-internet toast, and any
    // error other than a manual cancel raises the server toast.
    if (result.error() == TsyError::noInternet)
        setShowErrorNoInternetToast(true);
    else if (result.error() != TsyError::manuallyCanceled)
        setShowErrorServerToast(true);
    file->fileDownloadStatus = FileDownloadStatus::none;
    file->taskIdentifier = -1;
    replaceFileRow(*file);
}

void FilesSheetModel::askRemoveFile(const QString &fileId)
{
    const auto file = row(fileId);
    if (!m_isFromEditMode || !file)
        return;
    // Only the last requested id is kept, so a newer request replaces it.
    m_cdRemoveFileId = fileId;
    Q_EMIT confirmationRequested(QStringLiteral("Confirm Remove"), shownName(file->fileName));
}

void FilesSheetModel::removeFileConfirmed()
{
    const QString fileId = m_cdRemoveFileId;
    // Empty means no removal is pending, e.g. a second confirmation after one has already run.
    if (fileId.isEmpty())
        return;
    m_rows.removeIf([&](const FileUiTempDownloaded &r) { return r.fileId == fileId; });
    // Dropping the map entry means any later result of that download is ignored.
    m_downloads.remove(fileId);
    Q_EMIT rowsChanged();
    if (m_removeEditFile)
        m_removeEditFile(fileId);
    m_cdRemoveFileId.clear();
}

void FilesSheetModel::setShowErrorNoInternetToast(bool value)
{
    // Emits even when the value is unchanged.
    m_showNoInternet = value;
    Q_EMIT showErrorNoInternetToastChanged(value);
}

void FilesSheetModel::setShowErrorServerToast(bool value)
{
    m_showServerError = value;
    Q_EMIT showErrorServerToastChanged(value);
}

} // namespace tsy
