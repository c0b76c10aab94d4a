/*
 * Builds the files sheet's widgets around a FilesSheetModel and keeps them in step with it. Every
 * rowsChanged either updates the rows in place or rebuilds them. destinationRequested opens a save
 * dialog whose chosen path goes back to the model, and confirmationRequested opens the remove
 * confirmation, whose acceptance calls removeFileConfirmed(). A 150 ms timer polls download shares
 * while any row is downloading, and an event filter on each row button turns Delete or Backspace
 * into a remove request in edit mode.
 */
#include "FilesSheet.h"

#include "FileRowButton.h"
#include "ListSheetChrome.h"
#include "RowWidgets.h"
#include "app/RemoveConfirmation.h"
#include "app/SaveFileDialog.h"
#include "app/ScreenView.h"
#include "app/SheetToasts.h"
#include "app/ShownName.h"
#include "app/Theme.h"
#include "platform/widgets/ToastOverlay.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>

namespace tsy
{

namespace
{
// Dynamic property that ties a trash button to its file, so trashButton() can find it.
const char *fileIdProperty = "fileId";
}

// The model is parented to the sheet and is deleted with it.
FilesSheet::FilesSheet(const QList<FileUiTempDownloaded> &rows, bool isFromEditMode,
                                     std::function<void(const QString &)> removeEditFile, QWidget *parent)
    : QDialog(parent), m_model(new FilesSheetModel(rows, isFromEditMode, std::move(removeEditFile), this)),
      m_close(new QPushButton(QStringLiteral("Close"))), m_list(new QWidget), m_rowsLayout(new QVBoxLayout(m_list)),
      m_progressTimer(new QTimer(this))
{
    setUpListSheetWindow(this, QStringLiteral("Files"), isFromEditMode);
    setUpListSheetClose(m_close, this);
    QHBoxLayout *header = listSheetHeader(listSheetTitle(QStringLiteral("Files")));
    header->addWidget(m_close);
    auto *scroll = new QScrollArea;
    setUpListSheetRows(scroll, m_list, m_rowsLayout);
    placeListSheetContent(this, QStringLiteral("SheetListFiles"), header, scroll);

    m_toasts = new ToastOverlay(this);
    // Each toast is driven by a model flag through that flag's getter, setter and change signal.
    attachSheetToast(m_toasts, m_model, &FilesSheetModel::showErrorNoInternetToast,
                     &FilesSheetModel::setShowErrorNoInternetToast, &FilesSheetModel::showErrorNoInternetToastChanged,
                     false, &makeToastNoInternet);
    attachSheetToast(m_toasts, m_model, &FilesSheetModel::showErrorServerToast,
                     &FilesSheetModel::setShowErrorServerToast, &FilesSheetModel::showErrorServerToastChanged, false,
                     &makeToastServerError);

    connect(m_model, &FilesSheetModel::rowsChanged, this, &FilesSheet::rebuildRows);
    connect(m_model, &FilesSheetModel::destinationRequested, this, &FilesSheet::askDestination);
    connect(m_model, &FilesSheetModel::confirmationRequested, this, &FilesSheet::showConfirmation);
    m_progressTimer->setInterval(150);
    connect(m_progressTimer, &QTimer::timeout, this, &FilesSheet::refreshProgress);
    // Builds the first rows, and starts the progress timer if a row is already downloading.
    rebuildRows();
}

QList<FileRowButton *> FilesSheet::rowButtons() const
{
    // Recursive, because each button sits inside a row line widget rather than directly in the
    // list.
    return m_list->findChildren<FileRowButton *>(QString(), Qt::FindChildrenRecursively);
}

FileRowButton *FilesSheet::rowButton(const QString &fileId) const
{
    for (FileRowButton *button : rowButtons())
        if (button->row().fileId == fileId)
            return button;
    return nullptr;
}

QPushButton *FilesSheet::trashButton(const QString &fileId) const
{
    // Only trash buttons carry the property, so outside edit mode this returns null.
    for (QPushButton *button : m_list->findChildren<QPushButton *>())
        if (button->property(fileIdProperty).toString() == fileId)
            return button;
    return nullptr;
}

void FilesSheet::rebuildRows()
{
    const QList<FileUiTempDownloaded> &rows = m_model->rows();
    bool anyRunning = false;
    for (const FileUiTempDownloaded &r : rows)
        anyRunning = anyRunning || r.fileDownloadStatus == FileDownloadStatus::progress;
    // The timer runs only while some row is downloading, so an idle sheet does no polling.
    if (anyRunning)
        m_progressTimer->start();
    else
        m_progressTimer->stop();

    // The same files in the same order: the rows only change their state
    // (the row that was tapped stays, with its focus).
    const QList<FileRowButton *> buttons = rowButtons();
    bool sameFiles = buttons.size() == rows.size();
    for (qsizetype i = 0; sameFiles && i < rows.size(); ++i)
        sameFiles = buttons[i]->row().fileId == rows[i].fileId;
    // Updating in place keeps the existing buttons, their focus and their event filters; only
    // their state and share change.
    if (sameFiles) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            buttons[i]->setRow(rows[i], m_model->progress(rows[i].fileId));
        return;
    }

    // Otherwise the focused file is remembered by id, so that its new button can take the focus
    // back after the rebuild.
    QString focused;
    if (auto *button = qobject_cast<FileRowButton *>(focusWidget()))
        focused = button->row().fileId;
    dropRowWidgets(m_rowsLayout);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FileUiTempDownloaded &r = rows[i];
        auto *line = new QWidget;
        QHBoxLayout *lineLayout =
            listSheetRowLine(line, m_model->isFromEditMode(), r == rows.first(), r == rows.last());
        auto *button = new FileRowButton(m_model->isFromEditMode());
        button->setRow(r, m_model->progress(r.fileId));
        button->setFixedHeight(44);
        // The sheet filters this button's key presses to catch the Delete shortcut.
        button->installEventFilter(this);
        const QString fileId = r.fileId;
        connect(button, &QAbstractButton::clicked, this, [this, fileId] { m_model->onFileRowTap(fileId); });
        lineLayout->addWidget(button, 1);
        if (m_model->isFromEditMode()) {
            // The Delete key on the row does the same.
            QPushButton *trash = rowIconButton(
                QStringLiteral("trash"), QStringLiteral("Remove ") + shownName(r.fileName), QStringLiteral("Remove"));
            trash->setProperty(fileIdProperty, fileId);
            connect(trash, &QPushButton::clicked, this, [this, fileId] { m_model->askRemoveFile(fileId); });
            lineLayout->addSpacing(8);
            lineLayout->addWidget(trash);
        }
        m_rowsLayout->addWidget(line);
        if (fileId == focused)
            button->setFocus();
    }
    // The trailing stretch keeps the rows packed at the top of the scroll area.
    m_rowsLayout->addStretch(1);
}

void FilesSheet::refreshProgress()
{
    for (FileRowButton *button : rowButtons()) {
        // Only downloading rows are refreshed, and setRow() repaints them with the current share.
        if (button->row().fileDownloadStatus == FileDownloadStatus::progress)
            button->setRow(button->row(), m_model->progress(button->row().fileId));
    }
}

bool FilesSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_model->isFromEditMode()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (auto *button = qobject_cast<FileRowButton *>(watched);
            button && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            m_model->askRemoveFile(button->row().fileId);
            // Consumed, so the key does not also reach the button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FilesSheet::askDestination(const QString &fileId, const QString &fileName)
{
    // At most one save dialog at a time: the QPointer empties once the dialog deletes itself on
    // close, which allows the next one.
    if (m_saveDialog)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    auto *dialog = new SaveFileDialog(this, QStringLiteral("Save"), folder);
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Save file as:"));
    // Only a plain name inside the folder shown: a stored name such as
    // "../.profile" must not pick another folder.
    dialog->selectFile(suggestedFileName(fileName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The chosen path goes to the model, which ignores it unless the row is still not downloaded.
    connect(dialog, &SaveFileDialog::pathChosen, this,
            [this, fileId](const QString &path) { m_model->onDestinationChosen(fileId, path); });
    m_saveDialog = dialog;
    dialog->open();
}

void FilesSheet::showConfirmation(const QString &title, const QString &message)
{
    // The confirm action carries no id; the model removes the file it recorded in askRemoveFile().
    m_confirmation = openRemoveConfirmation(this, QStringLiteral("confirmRemove"), title, message,
                                            [this] { m_model->removeFileConfirmed(); });
}

} // namespace tsy
