#pragma once

#include "AttachmentDownload.h"
#include "store/Entities.h"
#include "store/Records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <memory>

namespace tsy
{

// The state of one images sheet: the image shown, whether its controls show,
// and per image the state of the full-size copy that "Copy Image" puts on the
// clipboard (downloaded on first use into the attachment's own folder under
// "tsy_files_downloaded"; when that fails, the thumbnail stands in under a
// name of its own). The state lives as long as the sheet.
class ImagesSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int imagePosition READ imagePosition NOTIFY imagePositionChanged)
    Q_PROPERTY(bool showButtons READ showButtons WRITE setShowButtons NOTIFY showButtonsChanged)
    Q_PROPERTY(bool showImageCopied READ showImageCopied WRITE setShowImageCopied NOTIFY showImageCopiedChanged)
    Q_PROPERTY(bool showThumbCopied READ showThumbCopied WRITE setShowThumbCopied NOTIFY showThumbCopiedChanged)
  public:
    // An index outside the list is clamped into it.
    ImagesSheetModel(const QList<Files> &images, int index, QObject *parent = nullptr);

    const QList<Files> &filesImages() const { return m_images; }
    int imagePosition() const { return m_position; }
    const QList<FileUiTempDownloaded> &rows() const { return m_rows; }
    // The row of the image shown; nullopt for an empty list.
    std::optional<FileUiTempDownloaded> currentRow() const;
    bool canShowPrevious() const { return m_position >= 1 && !m_images.isEmpty(); }
    bool canShowNext() const { return m_position < m_images.size() - 1; }
    // "2 from 5"
    QString counterText() const;

    void showPreviousImage();
    void showNextImage();
    // Copies the full-size image of the current row: at once when its copy is
    // there, else after downloading it; while that download runs, cancels it
    // (and nothing it reports afterwards changes the sheet).
    void copyImageOrThumbToClipboard();
    // The picture to show for the current row: its full-size copy once that
    // is on disk, else its thumbnail (or staged copy).
    QUrl shownImageUrl() const;

    bool showButtons() const { return m_showButtons; }
    void setShowButtons(bool value);
    bool showImageCopied() const { return m_showImageCopied; }
    void setShowImageCopied(bool value);
    bool showThumbCopied() const { return m_showThumbCopied; }
    void setShowThumbCopied(bool value);

  Q_SIGNALS:
    void imagePositionChanged(int position);
    void rowsChanged();
    void showButtonsChanged(bool value);
    void showImageCopiedChanged(bool value);
    void showThumbCopiedChanged(bool value);

  private:
    std::optional<FileUiTempDownloaded> row(const QString &fileId) const;
    void replaceRow(const FileUiTempDownloaded &row);
    void applyImageDownloadResult(const std::shared_ptr<AttachmentDownload> &download, const Result<qint64> &result);
    void copyThumbnailInstead(const FileUiTempDownloaded &row);

    QList<Files> m_images;
    QList<FileUiTempDownloaded> m_rows;
    int m_position = 0;
    bool m_showButtons = true;
    bool m_showImageCopied = false;
    bool m_showThumbCopied = false;
    QHash<QString, std::shared_ptr<AttachmentDownload>> m_downloads;
    mutable QHash<QString, QString> m_copyPaths; // fileId -> where its full-size copy would be
};

// Puts the file on the clipboard: its file URL, and its picture when it is one.
void copyFileToClipboard(const QString &path);

} // namespace tsy
