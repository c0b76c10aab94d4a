#pragma once

#include "app/ExactTextEdit.h"
#include "app/WindowEnv.h"
#include "store/StoreContext.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <optional>

class QPushButton;
class QToolButton;

namespace tsy
{


class EditedText;
struct EditableText;
class PersistenceController;
class SavingNotice;
class ToastOverlay;
class ViewModelWindowAlertToast;

// One edit of a stored note's private comment; it writes straight to the
// store when the text differs from the stored one. A comment that opened
// shortened (over the limit) differs only once the user changed it.
class ViewModelCommentEdit : public QObject
{
    Q_OBJECT
  public:
    enum class SaveOutcome {
        notEditing,
        tooLong,
        noteMissing, // the note is gone: nothing written, the edit is kept
        unchanged,
        refused, // the store refused the write (a full disk): the edit is kept (refusal())
        saving,  // being written on the background context (long texts): saveFinished() follows
        saved,
    };

    // Reads and writes the store's view context.
    explicit ViewModelCommentEdit(PersistenceController &store, QObject *parent = nullptr);

    bool isEditModeOn() const { return m_isEditModeOn; }
    QString postId() const { return m_postId; }
    EditedText *privateComment() const { return m_text; }

    void fill(const QString &postId, const QString &privateComment, bool shortened = false);
    void clearCommentEdit();
    // Saves a changed text and requests a sync tagged "edit_private_comment"
    // once it is committed (a note's long texts are rewritten on the
    // background context: `saving`, then saveFinished()); leaves edit mode
    // unless keepOpen, the note is gone or the store refused the write.
    SaveOutcome saveAndSyncNote(bool keepOpen);
    // A save answered `saving` and its write is not over yet.
    bool isSaving() const { return m_writesUnderWay > 0; }
    std::optional<StoreError> refusal() const { return m_refusal; }
    // Where a refusal is told once no sheet shows this edit any more: the
    // toasts of the window the sheet came from.
    void setWindowToasts(ViewModelWindowAlertToast *toasts) { m_windowToasts = toasts; }
    // In edit mode, the text differs from what the store holds (a save would write it).
    bool hasChanges() const;

  Q_SIGNALS:
    // The outcome of a save that answered `saving`: `saved` or `refused`.
    void saveFinished(tsy::ViewModelCommentEdit::SaveOutcome outcome);

  private:
    bool differsFrom(const EditableText &stored, const QString &text) const;

    PersistenceController &m_store;
    bool m_isEditModeOn = false;
    QString m_postId;
    EditedText *m_text;
    std::optional<QString> m_shortened; // the shortened copy it opened with, until saved
    std::optional<StoreError> m_refusal;
    QPointer<ViewModelWindowAlertToast> m_windowToasts;
    int m_writesUnderWay = 0;
};

// The sheet that edits a note's private comment ("Edit Comment"): Done and
// Ctrl+S save and close, Ctrl+Shift+S saves and stays, Escape closes without
// saving. The text is cut at 1000 characters with a toast.
class PrivateCommentSheet : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool showErrorTooLongPrivateComment READ showErrorTooLongPrivateComment WRITE
                   setShowErrorTooLongPrivateComment NOTIFY showErrorTooLongPrivateCommentChanged)
  public:
    // shortened: start from the stored comment cut to the limit (the user
    // agreed to edit a comment over the limit).
    PrivateCommentSheet(const QString &postId, const WindowEnv &env, QWidget *parentWindow, bool shortened = false);

    ViewModelCommentEdit *model() const { return m_vm; }
    ExactTextEdit *editor() const { return m_editor; }
    QPushButton *doneButton() const { return m_done; }
    QToolButton *emojiButton() const { return m_emoji; }
    // The emoji button: the picker; its choice goes in at the cursor.
    void openEmojiPicker();
    ToastOverlay *toasts() const { return m_toasts; }
    // "Saving…" while the save that closes the sheet is written; the text
    // is read-only meanwhile.
    SavingNotice *savingNotice() const { return m_savingNotice; }

    bool showErrorTooLongPrivateComment() const { return m_tooLong; }
    void setShowErrorTooLongPrivateComment(bool value);

  Q_SIGNALS:
    void showErrorTooLongPrivateCommentChanged(bool value);

  private:
    // A box saying why a save was refused; false for an outcome that is no
    // refusal.
    bool explainRefusal(ViewModelCommentEdit::SaveOutcome outcome);
    void setSavingToClose(bool saving);

    ViewModelCommentEdit *m_vm;
    ExactTextEdit *m_editor = nullptr;
    QPushButton *m_done = nullptr;
    QToolButton *m_emoji = nullptr;
    ToastOverlay *m_toasts = nullptr;
    bool m_tooLong = false;
    SavingNotice *m_savingNotice = nullptr; // shown while a save being written is to close the sheet
};

// The privateCommentSheet hook: builds the sheet for the stored note over
// parentWindow and opens it; it deletes itself when closed.
QDialog *openPrivateCommentSheet(const QString &postId, const WindowEnv &env, QWidget *parentWindow);

} // namespace tsy
