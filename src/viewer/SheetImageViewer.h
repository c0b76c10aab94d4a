#pragma once

#include "store/Records.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSet>

namespace tsy
{

class LocalImageView;
class MaterialButton;

// One image of the note being edited, large, fitted into the popover, with
// "Delete" (after "Confirm Deletion") and "Close" (Escape). Deleting changes
// only the editor's list (filesChanged); the staged copy of the image is
// deleted too when it was staged in this edit, while a stored attachment
// keeps its copy until the editor saves.
class SheetImageViewer : public QDialog
{
    Q_OBJECT
  public:
    // storedFileIds: the attachments the stored note lists (none for a new note).
    SheetImageViewer(const QList<FileUiTemp> &files, const FileUiTemp &file, const QSet<QString> &storedFileIds,
                     QWidget *parent = nullptr);

    const QList<FileUiTemp> &files() const { return m_files; }
    LocalImageView *imageView() const { return m_image; }
    MaterialButton *deleteButton() const { return m_delete; }
    MaterialButton *closeButton() const { return m_close; }
    QMessageBox *confirmation() const { return m_confirmation; }

    void deleteImageConfirmed();

  Q_SIGNALS:
    void filesChanged(const QList<FileUiTemp> &files);

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void askDelete();

    QList<FileUiTemp> m_files;
    FileUiTemp m_file;
    QSet<QString> m_storedFileIds;
    LocalImageView *m_image;
    MaterialButton *m_delete;
    MaterialButton *m_close;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tsy
