#pragma once

#include "EditableTexts.h"
#include "TextUndoHistory.h"
#include "app/ScreenHooks.h"
#include "app/ViewModelWindowAlertToast.h"
#include "store/Entities.h"
#include "store/NoteAttributes.h"
#include "store/Records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace tsy
{

class PersistenceController;
class StoreChangeSet;

// The texts of an existing note that opened as the start of a longer stored
// text (the user agreed to edit a shortened copy). Such a text counts as
// changed only once the user changed the copy; until then a save leaves the
// stored text whole.
struct ShortenedTexts {
    bool title = false;
    bool comment = false;
};

// One edit of a note, new or existing: working copies of its title, text,
// links and attachments, an undo history per text field, the comparison with
// the stored note and the save. Nothing reaches the store before
// saveAndSyncNote(), except that removing an attachment added during this
// edit deletes its staged copy at once. Main thread only.
class ViewModelNoteEdit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString editTitle READ editTitle NOTIFY editTitleChanged)
    Q_PROPERTY(QString editComment READ editComment NOTIFY editCommentChanged)

  public:
    // What a save did.
    enum class SaveOutcome {
        notEditing,    // edit mode was off: nothing written
        unchanged,     // an existing note without changes: nothing written
        emptyNewNote,  // a new note with nothing entered: nothing written
        tooManyLinks,  // over noteLinksLimit: refused, nothing written, the edit is kept
        tooManyFiles,  // over noteFilesLimit: refused, nothing written, the edit is kept
        noteMissing,   // the note was deleted meanwhile: nothing written, the edit is kept
        parentMissing, // a new note's parent is not in the store: nothing written, the edit is kept and
                       // moved to the top level, where the next save puts it
        refused,       // the store refused the write (a full disk): nothing written, the edit is kept (refusal())
        saving,        // being written on the background context (long texts): saveFinished() follows
        saved,         // written, and a sync tagged "save" requested
    };

    // Reads and writes the store's view context; a save of a note holding
    // long texts is written on the background context.
    explicit ViewModelNoteEdit(PersistenceController &store, QObject *parent = nullptr);
    ~ViewModelNoteEdit() override;

    bool isEditModeOn() const { return m_isEditModeOn; }
    QString postId() const { return m_postId; }
    QString parentId() const { return m_parentId; }
    qint16 isOnWorkroomFirstLevel() const { return m_isOnWorkroomFirstLevel; }
    QString editTitle() const { return m_editTitle; }
    QString editComment() const { return m_editComment; }
    const QList<LinkLite> &editLinks() const { return m_editLinks; }
    const QList<FileUiTemp> &editFiles() const { return m_editFiles; }
    QString linkEditId() const { return m_linkEditId; }
    void setLinkEditId(const QString &linkId) { m_linkEditId = linkId; }
    void setEditLinks(const QList<LinkLite> &links);
    void setEditFiles(const QList<FileUiTemp> &files);
    // New attachments, each put in front of the others in turn (so the last
    // given ends up first).
    void addStagedFiles(const QList<FileUiTemp> &files);

    // Loads a note (an empty postId: a new note under parentId); edit mode
    // on, empty undo histories. `storedTexts`: the note's texts as the
    // editor takes them, read off the main thread as the edit opened (a note
    // holding long texts, whose row the main thread must not read): the
    // comparisons with the stored note use them, read again off the main
    // thread whenever the store changes the note, and read on the main
    // thread only while such a read is still under way.
    void fill(const NoteEditValues &values, ShortenedTexts shortened = {},
              std::optional<EditableNoteTexts> storedTexts = std::nullopt);
    // Leaves edit mode; nothing else changes.
    void clear();
    // Leaves edit mode without saving: the staged copies of attachments
    // added in this edit go, since no note will list them.
    void discardEdit();

    // A change the user made to a text field: cut to the field's limit
    // (titleLimitExceeded / commentLimitExceeded when cut), stored, and
    // recorded as one undo step from the text before. No step when nothing
    // changed.
    void userEditTitle(const QString &text);
    void userEditComment(const QString &text);
    bool canUndoTitle() const { return m_undoTitle.canUndo(); }
    bool canRedoTitle() const { return m_undoTitle.canRedo(); }
    bool canUndoComment() const { return m_undoComment.canUndo(); }
    bool canRedoComment() const { return m_undoComment.canRedo(); }
    void undoTitle();
    void redoTitle();
    void undoComment();
    void redoComment();
    // While an undo or redo tells its text: where the caret belongs (after
    // the text it put back); -1 otherwise.
    qsizetype restoredCaret() const { return m_restoredCaret; }

    // Saves when there is something to save; leaves edit mode unless keepOpen
    // or the save was refused (the limits, a note deleted meanwhile, the store
    // refusing the write), so that the edit is never lost. The sync tagged
    // "save" is requested once the write committed, by the application (the
    // edit's window may be gone by then). A note whose long texts are
    // rewritten on the background context answers `saving`, stays in edit
    // mode, and saveFinished() tells `saved` (edit mode left unless keepOpen)
    // or `refused`.
    SaveOutcome saveAndSyncNote(bool keepOpen);
    // A save answered `saving` and its write is not over yet.
    bool isSaving() const { return m_saving != nullptr; }
    // The toasts of the edit's window: they tell a refused save that no sheet
    // shows any more.
    void setWindowToasts(ViewModelWindowAlertToast *toasts) { m_windowToasts = toasts; }
    // Why the store refused the last refused save.
    std::optional<StoreError> refusal() const { return m_refusal; }
    // Whether leaving now would lose something.
    bool hasChanges() const;
    // Whether the edit of an existing note differs from the stored note (true
    // when the note is gone): a shortened text left as it opened does not.
    // Reads no more of the stored texts than the editor takes.
    bool differsFromStoredNote() const;
    // Drops an attachment from the edit; its staged copy goes at once when it
    // was added during this edit.
    void removeEditFile(const QString &fileId);

  Q_SIGNALS:
    void editTitleChanged(const QString &title);
    void editCommentChanged(const QString &comment);
    void editLinksChanged();
    void editFilesChanged();
    void postIdChanged(const QString &postId);
    void titleLimitExceeded();
    void commentLimitExceeded();
    // The outcome of a save that answered `saving`: `saved` or `refused`.
    void saveFinished(tsy::ViewModelNoteEdit::SaveOutcome outcome);

  private:
    // What the store holds of the note, as far as the comparison needs it.
    struct Stored;
    std::optional<Stored> readStored() const;
    // Whether the store holds the note a new note goes under.
    bool parentIsStored() const;
    // The stored texts changed: they are read again off the main thread.
    void storedNoteChanged(const StoreChangeSet &changes);
    // The edit as the store will hold it once saved.
    Stored edited() const;
    bool differsFrom(const Stored &stored) const;
    // The texts a save leaves as stored.
    bool keepsStoredTitle() const { return m_shortTitle && *m_shortTitle == m_editTitle; }
    bool keepsStoredComment() const { return m_shortComment && *m_shortComment == m_editComment; }
    void restoreEditTitle(const QString &text);
    void restoreEditComment(const QString &text);
    void restoreStep(const TextUndoHistory &history, const QString &text,
                     void (ViewModelNoteEdit::*restore)(const QString &));
    // The edit's attachments as they go to the store: one the note already
    // had takes the stored row's current values (an upload may have finished
    // meanwhile).
    QList<FileUiTemp> filesForSave() const;
    // Attachments of the edit that the stored note does not list.
    QList<FileUiTemp> filesAddedInThisEdit() const;
    // What a save changed in the edit before writing, given back when the
    // store refuses it.
    struct BeforeSave {
        QString postId;
        std::optional<QString> shortTitle;
        std::optional<QString> shortComment;
        bool keepOpen = false;
    };
    // The write of save number `save` is over (`atOnce`: before the save returned).
    void saveWritten(int save, const WriteOutcome &outcome, const BeforeSave &before, bool atOnce);

    PersistenceController &m_store;
    bool m_isEditModeOn = false;
    QString m_postId;
    QString m_parentId;
    qint16 m_isOnWorkroomFirstLevel = 0;
    QString m_editTitle;
    QString m_editComment;
    TextUndoHistory m_undoTitle;
    TextUndoHistory m_undoComment;
    qsizetype m_restoredCaret = -1;
    QList<LinkLite> m_editLinks;
    QString m_linkEditId;
    QList<FileUiTemp> m_editFiles;
    // The shortened copies the texts opened with (ShortenedTexts), until a save
    // stores the text the user made of one.
    std::optional<QString> m_shortTitle;
    std::optional<QString> m_shortComment;
    // What a save still being written will leave in the store: compared with
    // until the write is over.
    std::unique_ptr<Stored> m_saving;
    int m_saveCount = 0;
    QPointer<ViewModelWindowAlertToast> m_windowToasts;
    std::optional<StoreError> m_refusal;
    // The stored texts read off the main thread (fill()), none while being
    // read again; which read of them is the latest.
    bool m_readsTextsOffMainThread = false;
    std::optional<EditableNoteTexts> m_storedTexts;
    int m_storedTextsRead = 0;
};

} // namespace tsy
