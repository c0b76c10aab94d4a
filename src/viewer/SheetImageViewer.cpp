/*
 * Shows one file of a list as a fitted image in a window-modal dialog, with "Delete" and "Close"
 * placed over its top right. "Close" or Escape rejects and leaves the list as it was. "Delete"
 * opens a removal confirmation; once it is confirmed, the file's temporary copy is deleted unless
 * its id is in storedFileIds. The file is then dropped from the dialog's own list, filesChanged
 * carries the shorter list, and the dialog accepts.
 */
#include "SheetImageViewer.h"

#include "LocalImageView.h"
#include "MaterialButton.h"
#include "app/RemoveConfirmation.h"
#include "app/ShownName.h"
#include "app/Theme.h"
#include "store/WorkFolders.h"

#include <QPushButton>

namespace tsy
{

SheetImageViewer::SheetImageViewer(const QList<FileUiTemp> &files, const FileUiTemp &file,
                                   const QSet<QString> &storedFileIds, QWidget *parent)
    : QDialog(parent), m_files(files), m_file(file), m_storedFileIds(storedFileIds),
      m_image(new LocalImageView(LocalImageView::Mode::fit, this)),
      m_delete(new MaterialButton(QStringLiteral("Delete"), this)),
      m_close(new MaterialButton(QStringLiteral("Close"), this))
{
    setWindowTitle(shownName(file.fileName));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 600);
    setMaximumSize(1000, 800);
    resize(1000, 800);
    setAutoFillBackground(true);
    followNamedColor(this, QPalette::Window, QStringLiteral("bgColorMain"));

    // A file with no thumbnail address gets an empty URL.
    m_image->setUrl(getThumbUri(file.fileId, file.fileName, file.fileTmpPath).value_or(QUrl()));
    m_image->setAccessibleName(QStringLiteral("Image"));
    m_delete->setAccessibleName(QStringLiteral("Delete"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("ESC"));
    connect(m_delete, &QPushButton::clicked, this, &SheetImageViewer::askDelete);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Return closes; "Delete" is reached by Tab or a click, never by default.
    m_close->setDefault(true);
    m_close->setFocus();
}

void SheetImageViewer::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The image fills the whole dialog; the buttons are laid over it.
    m_image->setGeometry(rect());
    const QSize close = m_close->sizeHint();
    // Close sits 16 px from the top and right edges; with width 1000 and a hint 80 wide, it starts
    // at x = 904.
    m_close->setGeometry(width() - 16 - close.width(), 16, close.width(), close.height());
    const QSize del = m_delete->sizeHint();
    m_delete->setGeometry(m_close->x() - 8 - del.width(), 16, del.width(), del.height());
    m_delete->raise();
    m_close->raise();
}

void SheetImageViewer::askDelete()
{
    // The confirmation is kept in m_confirmation; only its confirm callback goes on to the
    // deletion.
    m_confirmation = openRemoveConfirmation(this, QStringLiteral("confirmDeletion"), QStringLiteral("Confirm Deletion"),
                                            shownName(m_file.fileName), [this] { deleteImageConfirmed(); });
}

void SheetImageViewer::deleteImageConfirmed()
{
    for (const FileUiTemp &entry : std::as_const(m_files)) {
        if (entry.fileId != m_file.fileId)
            continue;
        // Staged during this edit: its copy goes now. A stored attachment's
        // copy stays for the editor's save (or for the note, when the edit
        // is dropped).
        if (!m_storedFileIds.contains(entry.fileId))
            deleteFileIfExists(entry.fileTmpPath);
        break;
    }
    // Drops every entry with this fileId, not just the one whose copy was handled above.
    m_files.removeIf([&](const FileUiTemp &entry) { return entry.fileId == m_file.fileId; });
    // Emitted before accept(), so listeners have the new list before the dialog closes.
    Q_EMIT filesChanged(m_files);
    accept();
}

} // namespace tsy
