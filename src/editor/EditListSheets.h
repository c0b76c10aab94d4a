#pragma once

#include "store/Records.h"

#include <QDialog>
#include <QList>

class QVBoxLayout;

namespace tsy
{

class ViewModelGlobal;
class ViewModelNoteEdit;

// The editable lists the note edit sheet opens from its strips: the note's
// other attachments (each removable after a confirmation) or its links (each
// editable in the link editor, or removable). They change the edit model's
// lists only; nothing reaches the store before the note is saved.
class EditListSheet : public QDialog
{
    Q_OBJECT
  public:
    enum class Kind { files, links };
    EditListSheet(Kind kind, ViewModelNoteEdit *model, ViewModelGlobal *vmGlobal, QWidget *parent);

    Kind kind() const { return m_kind; }

  Q_SIGNALS:
    // A link's edit button: the presenter opens the link editor for it.
    void editLinkRequested(const QString &linkId);

  private:
    void rebuild();
    void confirmRemoveFile(const FileUiTemp &file);

    Kind m_kind;
    ViewModelNoteEdit *m_model;
    QVBoxLayout *m_rows;
};

} // namespace tsy
