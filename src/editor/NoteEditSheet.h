#pragma once

#include "app/ExactTextEdit.h"
#include "NoteEditSheetState.h"
#include "ViewModelNoteEdit.h"
#include "app/WindowEnv.h"

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

namespace tsy
{

class AttachmentStrips;
class PlaceholderTextEdit;
class SavingNotice;
struct StagingOutcome;
class ToastOverlay;

// The sheet in which the user creates or edits a note: a header row of
// commands, the title and text editors with their limits and undo, and the
// exit confirmation. Window-modal over its window; it closes only through
// its own commands (Done, Ctrl+S, Escape).
class NoteEditSheet : public QDialog
{
    Q_OBJECT
  public:
    // `shortened`: the texts of an existing note that open as the start of
    // longer stored texts (ShortenedTexts); `storedTexts`: its texts read off
    // the main thread (ViewModelNoteEdit::fill()).
    NoteEditSheet(const NoteEditValues &values, const WindowEnv &env, QWidget *parentWindow,
                  ShortenedTexts shortened = {}, std::optional<EditableNoteTexts> storedTexts = std::nullopt);

    ViewModelNoteEdit *model() const { return m_vm; }
    NoteEditSheetState *state() const { return m_state; }
    ExactTextEdit *titleEditor() const;
    ExactTextEdit *textEditor() const;
    QLabel *headerTitle() const { return m_headerTitle; }
    QPushButton *doneButton() const { return m_done; }
    QToolButton *expandButton() const { return m_expand; }
    QMenu *dateMenu() const { return m_dateMenu; }
    QToolButton *addLinkButton() const { return m_addLink; }
    QToolButton *emojiButton() const { return m_emoji; }
    QToolButton *pasteButton() const { return m_paste; }
    QToolButton *attachButton() const { return m_attach; }
    AttachmentStrips *strips() const { return m_strips; }
    QProgressBar *stagingProgress() const { return m_progress; }
    bool isStaging() const { return m_staging; }
    ToastOverlay *toasts() const { return m_toasts; }
    bool isExpanded() const { return m_expanded; }
    // "Saving…" while the save that closes the sheet is written; the fields
    // are read-only meanwhile.
    SavingNotice *savingNotice() const { return m_savingNotice; }

    // The header's commands (also bound to their keys).
    void saveAndClose();
    void saveAndStay();
    void insertDate();
    void insertTime();
    void undo();
    void redo();
    void setExpanded(bool expanded);
    // The emoji button: the picker; its choice goes to the editor that last
    // had the focus, at its cursor, as one undo step.
    void openEmojiPicker();
    // Opens the link editor for a new link ("") or the link with that id,
    // over the sheet or over `over`.
    void editLink(const QString &linkId, QWidget *over = nullptr);
    // Ctrl+V and the paste button: files on the clipboard, else an image.
    void pasteFromClipboard();
    // Files or an image pasted or dropped anywhere on the sheet (its text
    // fields included): staged as attachments, with the same limits and
    // refusals; never turned into text.
    void attachFrom(const QMimeData *mime);
    // The attach button: the "Select Files" dialog.
    void selectFiles();

    ~NoteEditSheet() override;

  public Q_SLOTS:
    // Escape: leaves at once without changes, else asks first.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    QWidget *buildHeader();
    void bindEditor(PlaceholderTextEdit *editor, bool isTitle);
    void fitTitleHeight();
    void showInEditor(ExactTextEdit *editor, const QString &text);
    void insertAtCursor(const QString &text);
    void updateFocusedEditor(QWidget *now);
    void updateKeys();
    void updateHeaderTitle();
    void updateAttachmentCommands();
    void updateClipboardState();
    // What becomes of pasted or dropped data: attachments when it offers a
    // local file or an image (refused while no more can be taken), else text.
    ExactTextEdit::DataUse attachmentUseOf(const QMimeData *mime) const;
    // Accepts a drag or drop of attachments onto the sheet as a copy, else
    // refuses it: whether accepted.
    bool acceptAttachmentDrop(QDropEvent *event) const;
    void startStaging(const QStringList &paths);
    void showStagingProgress(qint64 done, qint64 total, const QString &fileName);
    void finishStaging(const StagingOutcome &outcome);
    void showRefusals(const QStringList &refusals);
    void confirmRemoveImage(const FileUiTemp &file);
    void openImage(const FileUiTemp &file);
    void openList(bool files);
    // Marks the popover open until it finishes.
    void trackPopover(QDialog *popover, NoteEditSheetState::Popover which);
    // Tells the user why a save was refused; false when it was not.
    bool explainRefusal(ViewModelNoteEdit::SaveOutcome outcome);
    // A save and close waits for the store: no input until it is over.
    bool isSavingToClose() const;
    void setSavingToClose(bool saving);
    void closeSheet();

    WindowEnv m_env;
    ViewModelNoteEdit *m_vm;
    NoteEditSheetState *m_state;
    PlaceholderTextEdit *m_title = nullptr;
    PlaceholderTextEdit *m_text = nullptr;
    QLabel *m_headerTitle = nullptr;
    QToolButton *m_expand = nullptr;
    QToolButton *m_dateButton = nullptr;
    QMenu *m_dateMenu = nullptr;
    QToolButton *m_addLink = nullptr;
    QToolButton *m_emoji = nullptr;
    QToolButton *m_paste = nullptr;
    QToolButton *m_attach = nullptr;
    QAction *m_pasteKey = nullptr;
    AttachmentStrips *m_strips = nullptr;
    QWidget *m_progressRow = nullptr;
    QLabel *m_progressLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    bool m_hasFileInClipboard = false;
    bool m_staging = false;
    bool m_dragTakesAttachments = false; // the drag over the sheet, as judged when it came in
    // Shared with a running copy, which stops when the sheet goes.
    std::shared_ptr<std::atomic<bool>> m_cancelStaging = std::make_shared<std::atomic<bool>>(false);
    QPushButton *m_done = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_insertDate = nullptr;
    QAction *m_insertTime = nullptr;
    ToastOverlay *m_toasts = nullptr;
    QPointer<ExactTextEdit> m_focusedEditor;
    QPointer<ExactTextEdit> m_lastEditor;
    bool m_expanded = false;
    bool m_showingModelText = false;
    bool m_closing = false;
    // Shown while a save being written on the background context is to close
    // the sheet once committed.
    SavingNotice *m_savingNotice = nullptr;
};

// The noteEditSheet hook: builds the sheet over parentWindow, opens it and
// returns it; it deletes itself when closed. An existing note's title and
// text are read from the store (values.title and values.comment serve a new
// note): a text over the editor's limit opens shortened, after the question
// "Note Too Long to Edit", which is returned instead. An existing note
// holding long texts (holdLongTexts()) is read off the main thread
// (readOnOwnConnection()) with its place, links and attachments (only
// values.postId counts): the question or the sheet opens once it is read, if
// the user may still edit the note, and this returns null.
QDialog *openNoteEditSheet(const NoteEditValues &values, const WindowEnv &env, QWidget *parentWindow);

} // namespace tsy
