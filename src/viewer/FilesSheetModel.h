#pragma once

#include "AttachmentDownload.h"
#include "store/Records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace tsy
{

// The state of one files sheet: its rows with their download states, its two
// toasts and the removal confirmation of edit mode. Nothing is stored; the
// state lives as long as the sheet.
class FilesSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showErrorNoInternetToast READ showErrorNoInternetToast WRITE setShowErrorNoInternetToast NOTIFY
                   showErrorNoInternetToastChanged)
    Q_PROPERTY(bool showErrorServerToast READ showErrorServerToast WRITE setShowErrorServerToast NOTIFY
                   showErrorServerToastChanged)
  public:
    // In edit mode removeEditFile drops a file from the note being edited.
    FilesSheetModel(const QList<FileUiTempDownloaded> &rows, bool isFromEditMode,
                    std::function<void(const QString &fileId)> removeEditFile = {}, QObject *parent = nullptr);
    ~FilesSheetModel() override;

    const QList<FileUiTempDownloaded> &rows() const { return m_rows; }
    std::optional<FileUiTempDownloaded> row(const QString &fileId) const;
    bool isFromEditMode() const { return m_isFromEditMode; }
    // The share received of the row's running download, when known.
    std::optional<double> progress(const QString &fileId) const;

    // A tap on a row: reveals a downloaded file, cancels a running download,
    // or asks for a destination (destinationRequested).
    void onFileRowTap(const QString &fileId);
    // The user chose where to save the row's file: the download starts.
    void onDestinationChosen(const QString &fileId, const QString &path);

    // Edit mode: asks to confirm the removal of a row (confirmationRequested).
    void askRemoveFile(const QString &fileId);
    void removeFileConfirmed();
    QString cdRemoveFileId() const { return m_cdRemoveFileId; }

    bool showErrorNoInternetToast() const { return m_showNoInternet; }
    void setShowErrorNoInternetToast(bool value);
    bool showErrorServerToast() const { return m_showServerError; }
    void setShowErrorServerToast(bool value);

  Q_SIGNALS:
    void rowsChanged();
    void destinationRequested(const QString &fileId, const QString &fileName);
    void confirmationRequested(const QString &title, const QString &message);
    void showErrorNoInternetToastChanged(bool value);
    void showErrorServerToastChanged(bool value);

  private:
    void replaceFileRow(const FileUiTempDownloaded &row);
    void applyDownloadResult(const std::shared_ptr<AttachmentDownload> &download, const Result<qint64> &result);

    QList<FileUiTempDownloaded> m_rows;
    bool m_isFromEditMode;
    std::function<void(const QString &)> m_removeEditFile;
    // The download each row runs now; the results of any other are ignored.
    QHash<QString, std::shared_ptr<AttachmentDownload>> m_downloads;
    QString m_cdRemoveFileId;
    bool m_showNoInternet = false;
    bool m_showServerError = false;
};

} // namespace tsy
