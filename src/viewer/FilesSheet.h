#pragma once

#include "FilesSheetModel.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tsy
{

class FileRowButton;
class ToastOverlay;

// The files sheet: one row per attachment with its name, size and download
// state. A tap on a row asks where to save the file and downloads it there,
// cancels a running download, or shows the downloaded file in the file
// manager. In edit mode each row also has a trash button (or the Delete key
// on the row) that removes the file from the note being edited after
// "Confirm Remove". "Close" and Escape close the sheet.
class FilesSheet : public QDialog
{
    Q_OBJECT
  public:
    FilesSheet(const QList<FileUiTempDownloaded> &rows, bool isFromEditMode,
                      std::function<void(const QString &fileId)> removeEditFile, QWidget *parent = nullptr);

    FilesSheetModel *model() const { return m_model; }
    // The row widgets, in list order.
    QList<FileRowButton *> rowButtons() const;
    FileRowButton *rowButton(const QString &fileId) const;
    QPushButton *trashButton(const QString &fileId) const;
    QPushButton *closeButton() const { return m_close; }
    // The save dialog while it is open.
    QFileDialog *saveDialog() const { return m_saveDialog; }
    QMessageBox *confirmation() const { return m_confirmation; }
    ToastOverlay *toasts() const { return m_toasts; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void rebuildRows();
    void refreshProgress();
    void askDestination(const QString &fileId, const QString &fileName);
    void showConfirmation(const QString &title, const QString &message);

    FilesSheetModel *m_model;
    QPushButton *m_close;
    QWidget *m_list;
    QVBoxLayout *m_rowsLayout;
    QTimer *m_progressTimer;
    ToastOverlay *m_toasts;
    QPointer<QFileDialog> m_saveDialog;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tsy
