#pragma once

#include "app/ExactTextEdit.h"
#include "store/Records.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

class QPushButton;

namespace tsy
{


class EditedText;
class ViewModelGlobal;
class ToastOverlay;

// The form that adds a link to a note being edited, or changes one: the
// address and a comment (the link's title), each with its own undo, checked
// by the link validators before the presenter's list changes. It never
// touches the store: on "Done" it hands the whole new list to `onSave` and
// closes. Window-modal; it closes only through Cancel, Escape or Done.
class LinkEditSheet : public QDialog
{
    Q_OBJECT
  public:
    using SaveLinks = std::function<void(const QList<LinkLite> &links)>;

    // `linkEditId` names the link to change; "" adds a new one for postId.
    LinkEditSheet(const QList<LinkLite> &links, const QString &postId, const QString &linkEditId, SaveLinks onSave,
                  ViewModelGlobal *vmGlobal, QWidget *parent);

    ExactTextEdit *urlEditor() const { return m_urlEditor; }
    ExactTextEdit *commentEditor() const { return m_commentEditor; }
    ToastOverlay *toasts() const { return m_toasts; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *cancelButton() const { return m_cancel; }

    // "Done" and Ctrl+S.
    void saveLink();

  private:
    void showAlert(const QString &title, const QString &message);
    void undo();
    void redo();
    EditedText *focusedText() const;

    QList<LinkLite> m_links;
    QString m_postId;
    QString m_linkEditId;
    SaveLinks m_onSave;
    EditedText *m_url;
    EditedText *m_comment;
    ExactTextEdit *m_urlEditor = nullptr;
    ExactTextEdit *m_commentEditor = nullptr;
    ToastOverlay *m_toasts = nullptr;
    QPushButton *m_done = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Builds the link editor over `parent` and opens it; it deletes itself when closed.
QDialog *openLinkEditSheet(const QList<LinkLite> &links, const QString &postId, const QString &linkEditId,
                           LinkEditSheet::SaveLinks onSave, ViewModelGlobal *vmGlobal, QWidget *parent);

} // namespace tsy
