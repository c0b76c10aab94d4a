/*
 * Holds one note edit as working copies with an undo history per text, compares it with the stored
 * note and writes it. fill() starts an edit; user edits are cut to the limits, recorded for undo
 * and emitted, and undo and redo go through restoreStep(), which exposes the caret only while the
 * change signal fires. Comparisons use readStored(), fed by texts read off the main thread when
 * fill() got them and by the view context otherwise. While a save is still being written, its
 * snapshot takes the stored note's place. saveAndSyncNote() checks, snapshots and writes;
 * saveWritten() ends the save and gives back what a refused one changed.
 */
#include "ViewModelNoteEdit.h"

#include "EditableTexts.h"
#include "EditorRecords.h"
#include "UserCharacters.h"
#include "app/UserWrites.h"
#include "platform/Completion.h"
#include "platform/Log.h"
#include "store/AppInfo.h"
#include "store/DeleteNoteManager.h"
#include "store/Errors.h"
#include "store/NoteReads.h"
#include "store/NoteWrites.h"
#include "store/OwnConnectionRead.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "store/StoreChanges.h"
#include "store/WorkFolders.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <tuple>

namespace tsy
{

namespace
{

// Canonically equivalent texts ("é" precomposed or as e + accent) are equal.
bool sameText(const QString &a, const QString &b)
{
    // The plain comparison comes first, so equal texts skip both normalizations; NFC makes
    // precomposed and decomposed forms compare equal.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

using LinkKey = std::tuple<QString, QString, QString>;

QList<LinkKey> sortedLinkKeys(const QList<LinkKey> &keys)
{
    QList<LinkKey> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Lists of different sizes differ at once. Otherwise both lists are sorted as tuples (id, then
// url, then title) and compared pair by pair: ids exactly, urls and titles up to canonical
// equivalence.
bool sameLinkKeys(const QList<LinkKey> &a, const QList<LinkKey> &b)
{
    if (a.size() != b.size())
        return false;
    const QList<LinkKey> left = sortedLinkKeys(a);
    const QList<LinkKey> right = sortedLinkKeys(b);
    for (qsizetype i = 0; i < left.size(); ++i) {
        const auto &[idA, urlA, titleA] = left[i];
        const auto &[idB, urlB, titleB] = right[i];
        if (idA != idB || !sameText(urlA, urlB) || !sameText(titleA, titleB))
            return false;
    }
    return true;
}

} // namespace

// Built both from the store (readStored) and from the edit (edited), so that differsFrom()
// compares like with like: texts with their shortened flag, links as keys and files as ids.
struct ViewModelNoteEdit::Stored {
    EditableText title;
    EditableText comment;
    QList<LinkKey> links;
    QStringList fileIds;
};

ViewModelNoteEdit::ViewModelNoteEdit(PersistenceController &store, QObject *parent) : QObject(parent), m_store(store) {}

ViewModelNoteEdit::~ViewModelNoteEdit() = default;

void ViewModelNoteEdit::fill(const NoteEditValues &values, ShortenedTexts shortened,
                             std::optional<EditableNoteTexts> storedTexts)
{
    m_isEditModeOn = true;
    m_storedTexts = std::move(storedTexts);
    // Numbering this fill makes any off-thread read still running for an earlier edit stale, so
    // its result is ignored when it lands.
    ++m_storedTextsRead;
    // The change signal is connected once per object, the first time texts arrive read off the
    // main thread. The flag then stays on for later fills.
    if (m_storedTexts && !m_readsTextsOffMainThread) {
        m_readsTextsOffMainThread = true;
        connect(&m_store.changes(), &StoreChanges::changed, this, &ViewModelNoteEdit::storedNoteChanged);
    }
    // A shortened text keeps the value it opened with, so differsFrom() and
    // keepsStoredTitle()/keepsStoredComment() can tell whether the user touched it.
    m_shortTitle = shortened.title ? std::optional<QString>(values.title) : std::nullopt;
    m_shortComment = shortened.comment ? std::optional<QString>(values.comment) : std::nullopt;
    m_undoTitle.clear();
    m_undoComment.clear();
    m_postId = values.postId;
    m_parentId = values.parentId;
    m_isOnWorkroomFirstLevel = values.isOnWorkroomFirstLevel;
    m_editTitle = values.title;
    m_editComment = values.comment;
    m_editLinks = values.links;
    m_editFiles = values.files;
    m_linkEditId.clear();
    qCDebug(lcMain, "ViewModelNoteEdit: заполнили данными для %s", qUtf8Printable(values.postId));
    // Every field signal fires even if a value did not change, so views reload the whole edit.
    Q_EMIT editTitleChanged(m_editTitle);
    Q_EMIT editCommentChanged(m_editComment);
    Q_EMIT editLinksChanged();
    Q_EMIT editFilesChanged();
    Q_EMIT postIdChanged(m_postId);
}

void ViewModelNoteEdit::clear()
{
    // Only the flag changes; the working copies stay readable.
    m_isEditModeOn = false;
    qCDebug(lcMain, "ViewModelNoteEdit: подчистили");
}

void ViewModelNoteEdit::discardEdit()
{
    // (a save still being written lists its attachments: their copies stay)
    if (m_isEditModeOn)
        for (const FileUiTemp &file : filesAddedInThisEdit())
            if (!file.fileTmpPath.isEmpty() && !(m_saving && m_saving->fileIds.contains(file.fileId)))
                deleteFileIfExists(file.fileTmpPath);
    clear();
}

QList<FileUiTemp> ViewModelNoteEdit::filesAddedInThisEdit() const
{
    QSet<QString> stored;
    // For a new note (empty postId) nothing is stored, so every working file counts as added.
    if (!m_postId.isEmpty())
        for (const FileUiTemp &file : getNotesFilesFromUi(m_store, m_postId))
            stored.insert(file.fileId);
    QList<FileUiTemp> added;
    for (const FileUiTemp &file : m_editFiles)
        if (!stored.contains(file.fileId))
            added << file;
    return added;
}

void ViewModelNoteEdit::setEditLinks(const QList<LinkLite> &links)
{
    m_editLinks = links;
    Q_EMIT editLinksChanged();
}

void ViewModelNoteEdit::setEditFiles(const QList<FileUiTemp> &files)
{
    m_editFiles = files;
    Q_EMIT editFilesChanged();
}

void ViewModelNoteEdit::addStagedFiles(const QList<FileUiTemp> &files)
{
    if (files.isEmpty())
        return;
    // Prepending one by one reverses the given order: {a, b} ends up as b, a in front of the
    // existing files.
    for (const FileUiTemp &file : files)
        m_editFiles.prepend(file);
    Q_EMIT editFilesChanged();
}

// ---- text fields and their undo ----

void ViewModelNoteEdit::userEditTitle(const QString &text)
{
    // An unchanged text emits nothing, so a view sending back the text it was just given causes no
    // further signal.
    if (text == m_editTitle)
        return;
    // exceedsUserCharacters() answers short texts without counting clusters; only a text over the
    // limit is cut.
    const bool tooLong = exceedsUserCharacters(text, noteTitleLimit);
    const QString stored = tooLong ? cutToUserCharacters(text, noteTitleLimit) : text;
    // Recording must come before restoreEditTitle(), since record() needs the old m_editTitle. The
    // step stores the cut text, so undo returns exactly what was shown.
    m_undoTitle.record(m_editTitle, stored);
    restoreEditTitle(stored);
    if (tooLong)
        Q_EMIT titleLimitExceeded();
}

void ViewModelNoteEdit::userEditComment(const QString &text)
{
    if (text == m_editComment)
        return;
    const bool tooLong = exceedsUserCharacters(text, noteCommentLimit);
    const QString stored = tooLong ? cutToUserCharacters(text, noteCommentLimit) : text;
    m_undoComment.record(m_editComment, stored);
    restoreEditComment(stored);
    if (tooLong)
        Q_EMIT commentLimitExceeded();
}

void ViewModelNoteEdit::restoreEditTitle(const QString &text)
{
    m_editTitle = text;
    Q_EMIT editTitleChanged(m_editTitle);
}

void ViewModelNoteEdit::restoreEditComment(const QString &text)
{
    m_editComment = text;
    Q_EMIT editCommentChanged(m_editComment);
}

void ViewModelNoteEdit::undoTitle()
{
    // undo() expects the current text to be the text after the history's last step; edits go
    // through userEditTitle() and fill() clears the history whenever it replaces the text, which
    // keeps the two in step.
    if (m_undoTitle.canUndo())
        restoreStep(m_undoTitle, m_undoTitle.undo(m_editTitle), &ViewModelNoteEdit::restoreEditTitle);
}

void ViewModelNoteEdit::redoTitle()
{
    if (m_undoTitle.canRedo())
        restoreStep(m_undoTitle, m_undoTitle.redo(m_editTitle), &ViewModelNoteEdit::restoreEditTitle);
}

void ViewModelNoteEdit::undoComment()
{
    if (m_undoComment.canUndo())
        restoreStep(m_undoComment, m_undoComment.undo(m_editComment), &ViewModelNoteEdit::restoreEditComment);
}

void ViewModelNoteEdit::redoComment()
{
    if (m_undoComment.canRedo())
        restoreStep(m_undoComment, m_undoComment.redo(m_editComment), &ViewModelNoteEdit::restoreEditComment);
}

void ViewModelNoteEdit::restoreStep(const TextUndoHistory &history, const QString &text,
                                    void (ViewModelNoteEdit::*restore)(const QString &))
{
    // The caret is set only while the change signal fires, so a view handling editTitleChanged can
    // read it via restoredCaret(), and every other emission reports -1. Example: undoing the step
    // "aa" to "aaa" gives "aa" with caret 2.
    m_restoredCaret = history.caretAfterLastStep();
    (this->*restore)(text);
    m_restoredCaret = -1;
}

// ---- comparison ----

bool ViewModelNoteEdit::hasChanges() const
{
    // An existing note is compared with the store; a new note has changes as soon as any field is
    // non-empty.
    if (!m_postId.isEmpty())
        return differsFromStoredNote();
    return !m_editTitle.isEmpty() || !m_editComment.isEmpty() || !m_editFiles.isEmpty() || !m_editLinks.isEmpty();
}

bool ViewModelNoteEdit::differsFromStoredNote() const
{
    const std::optional<Stored> stored = readStored();
    // A note the store no longer holds (or a failed read) counts as changed, so a caller asking
    // whether leaving loses something is told yes.
    if (!stored) {
        qCCritical(lcMain, "SaveAndSync надо править. Заметки %s нет в БД", qUtf8Printable(m_postId));
        return true;
    }
    // A save still being written: the store will hold what it wrote.
    return differsFrom(m_saving ? *m_saving : *stored);
}

void ViewModelNoteEdit::storedNoteChanged(const StoreChangeSet &changes)
{
    // Only changes touching this note's row in Notes matter, and only once fill() got texts read
    // off the main thread.
    if (!m_readsTextsOffMainThread || m_postId.isEmpty() || !changes.of(QStringLiteral("Notes")).touches(m_postId))
        return;
    // Dropping the cached texts makes comparisons read on the main thread until the new read
    // lands.
    m_storedTexts.reset();
    // Each read takes a number. A completion applies its result only if no newer read or fill()
    // has started since, so a slow older read cannot overwrite a newer one.
    const int read = ++m_storedTextsRead;
    using Read = StoreResult<std::optional<EditableNoteTexts>>;
    const auto done = completeOn<Read>(this, [this, read](const Read &texts) {
        // A failed read or a note gone: the comparison reads for itself.
        if (read == m_storedTextsRead && texts && texts.value())
            m_storedTexts = *texts.value();
    });
    // postId is captured by value because m_postId may change before the read runs. A null context
    // skips the read, leaving the main-thread fallback in place.
    readOnOwnConnection(m_store, [postId = m_postId, done](StoreContext *context) {
        if (context)
            done(readEditableNoteTexts(*context, postId));
    });
}

std::optional<ViewModelNoteEdit::Stored> ViewModelNoteEdit::readStored() const
{
    // Texts come from the cached off-thread read when there is one, otherwise from the view
    // context. Links and attachments are read through the store helpers in both cases.
    const auto texts = m_storedTexts ? StoreResult<std::optional<EditableNoteTexts>>(m_storedTexts)
                                     : readEditableNoteTexts(m_store.viewContext(), m_postId);
    if (!texts) {
        // A read error is reported and, like a missing note, gives nullopt; callers treat both as
        // the note being gone.
        reportError(texts.error().description, TSY_CONTEXT("differsFromStoredNote()"));
        return std::nullopt;
    }
    if (!texts.value())
        return std::nullopt;
    Stored stored{texts.value()->title, texts.value()->comment, {}, {}};
    for (const Links &link : getNotesLinksFromUi(m_store, m_postId))
        stored.links << LinkKey{link.linkId, link.linkUrl, link.title};
    for (const FileUiTemp &file : getNotesFilesFromUi(m_store, m_postId))
        stored.fileIds << file.fileId;
    return stored;
}

bool ViewModelNoteEdit::parentIsStored() const
{
    // Counts the notes whose postId equals the parent id; zero means the parent is gone.
    const StoreResult<qint64> found = m_store.viewContext().count<Notes>(Predicate::equals("postId", m_parentId));
    if (!found)
        reportError(found.error().description, TSY_CONTEXT("saveAndSyncNote(_:)"));
    return !found || found.value() > 0; // unknown: the parent it was opened with stays
}

ViewModelNoteEdit::Stored ViewModelNoteEdit::edited() const
{
    // Links become (id, url, title) keys and attachments their ids, matching what readStored()
    // builds.
    Stored edit{EditableText{m_editTitle, false}, EditableText{m_editComment, false}, {}, {}};
    for (const LinkLite &link : m_editLinks)
        edit.links << LinkKey{link.linkId, link.linkUrl, link.title};
    for (const FileUiTemp &file : m_editFiles)
        edit.fileIds << file.fileId;
    return edit;
}

bool ViewModelNoteEdit::differsFrom(const Stored &stored) const
{
    // A text that opened shortened changed only if the user changed it; any
    // other differs from a stored text over the limit (the edit is within it).
    const auto changed = [](const std::optional<QString> &shortCopy, const QString &edit, const EditableText &text) {
        // Example: a title opened shortened as "Ab" and still "Ab" is unchanged, whatever the
        // stored title holds; edited to "Abc", it changed.
        if (shortCopy)
            return edit != *shortCopy;
        return text.shortened || !sameText(text.text, edit);
    };
    if (changed(m_shortTitle, m_editTitle, stored.title) || changed(m_shortComment, m_editComment, stored.comment))
        return true;

    // Links are compared whole, as (id, address, title), in any order.
    const Stored edit = edited();
    if (!sameLinkKeys(stored.links, edit.links))
        return true;

    // Sorted copies ignore order but keep duplicates, so a repeated id still makes the lists
    // differ.
    QStringList storedFiles = stored.fileIds;
    QStringList editedFiles = edit.fileIds;
    storedFiles.sort();
    editedFiles.sort();
    return storedFiles != editedFiles;
}

// ---- save ----

ViewModelNoteEdit::SaveOutcome ViewModelNoteEdit::saveAndSyncNote(bool keepOpen)
{
    // Leaves edit mode unless keepOpen. Outcomes that must keep the edit (limits, missing note or
    // parent, refusal, still saving) return without it.
    const auto finish = [this, keepOpen](SaveOutcome outcome) {
        if (!keepOpen)
            clear();
        return outcome;
    };
    if (!m_isEditModeOn)
        return finish(SaveOutcome::notEditing);

    const bool isNewNote = m_postId.isEmpty();
    if (!isNewNote) {
        const std::optional<Stored> stored = readStored();
        if (!stored) {
            // Deleted for good meanwhile (another window, a sync): writing
            // now would leave links and attachments without a note.
            qCCritical(lcMain, "SaveAndSync надо править. Заметки %s нет в БД", qUtf8Printable(m_postId));
            reportError(AppErrors{QStringLiteral("Note ") + m_postId + QStringLiteral(" is gone, edit not saved. ") +
                                  TSY_CONTEXT("saveAndSyncNote(_:)")});
            // Returning without finish() keeps edit mode on, so the user still has the text to
            // copy.
            return SaveOutcome::noteMissing;
        }
        // While an earlier save is still being written, the comparison is with what it will leave,
        // so a second save of the same edit answers unchanged.
        if (!differsFrom(m_saving ? *m_saving : *stored)) {
            qCDebug(lcMain, "данные не были изменены в: %s", qUtf8Printable(m_postId));
            return finish(SaveOutcome::unchanged);
        }
    } else if (m_editTitle.isEmpty() && m_editComment.isEmpty() && m_editFiles.isEmpty() && m_editLinks.isEmpty()) {
        return finish(SaveOutcome::emptyNewNote);
    } else if (!m_parentId.isEmpty() && !parentIsStored()) {
        // Deleted for good meanwhile, or the store now holds another
        // account's notes: the note would be listed nowhere. The edit moves
        // to the top level, where the next save puts it.
        qCWarning(lcMain, "the parent %s of a new note is not in the store; the note goes to the top level",
                  qUtf8Printable(m_parentId));
        // Returning without finish() keeps edit mode on; isOnWorkroomFirstLevel 1 places the note
        // at the top level for the next save.
        m_parentId.clear();
        m_isOnWorkroomFirstLevel = 1;
        return SaveOutcome::parentMissing;
    }

    // The limits come before anything is written or deleted, and a refused
    // save keeps the edit so that the user can fix it.
    if (m_editLinks.size() > noteLinksLimit) {
        reportError(AppErrors{QStringLiteral("Maximum amount of links is 100 (now is ") +
                              QString::number(m_editLinks.size()) + QStringLiteral("). ") +
                              TSY_CONTEXT("saveAndSyncNote(_:)")});
        return SaveOutcome::tooManyLinks;
    }
    if (m_editFiles.size() > noteFilesLimit) {
        reportError(AppErrors{QStringLiteral("Maximum amount of files is 100 (now is ") +
                              QString::number(m_editFiles.size()) + QStringLiteral("). ") +
                              TSY_CONTEXT("saveAndSyncNote(_:)")});
        return SaveOutcome::tooManyFiles;
    }

    qint64 timeValue = 0; // 0 and 0: the store updates the existing note
    QList<FileUiTemp> files = m_editFiles;
    QList<FileUiTemp> dropped;
    if (isNewNote) {
        // A new note's id is the account uid, an underscore and randomString(10). Creation and
        // save times are both now, and views learn the id at once.
        m_postId = StorageUser().uid() + QLatin1Char('_') + randomString(10);
        timeValue = nowMs();
        Q_EMIT postIdChanged(m_postId);
    } else {
        QStringList kept;
        for (const FileUiTemp &file : m_editFiles)
            kept << file.fileId;
        // Attachments the stored note lists but the edit no longer keeps are collected as dropped;
        // their staged copies are deleted only after a commit.
        dropped = getNotesFilesToDeleteFromUi(m_store, m_postId, kept);
        files = filesForSave();
    }
    // A text still equal to its shortened copy is flagged so that the store keeps the full stored
    // text instead of overwriting it with the copy.
    const bool keepTitle = !isNewNote && keepsStoredTitle();
    const bool keepComment = !isNewNote && keepsStoredComment();
    const NoteDraft draft{.postId = m_postId,
                          .title = m_editTitle,
                          .comment = m_editComment,
                          .idParent = m_parentId,
                          .idPostStatus = PostStatus::active,
                          .isOnWorkroomFirstLevel = m_isOnWorkroomFirstLevel,
                          .tsCreated = timeValue,
                          .tsSaved = timeValue,
                          .links = m_editLinks,
                          .files = files,
                          .keepStoredTitle = keepTitle,
                          .keepStoredComment = keepComment};
    // A new note records an empty postId, so a refused write returns the edit to its new-note
    // state.
    const BeforeSave before{isNewNote ? QString() : m_postId, m_shortTitle, m_shortComment, keepOpen};
    // From now on the store holds the texts the user made (a kept text stays
    // as it opened, shortened).
    if (!keepTitle)
        m_shortTitle.reset();
    if (!keepComment)
        m_shortComment.reset();
    // While this snapshot exists, differsFrom() compares with it and discardEdit() spares its
    // attachments. m_saveCount numbers the save so that only the latest one clears the snapshot.
    m_saving = std::make_unique<Stored>(edited());
    const int save = ++m_saveCount;

    // Once the write is over (a long note's is written on the background
    // context, and the sheet may be gone by then), by the application: after
    // a commit the staged copies of dropped attachments go unless the note
    // still lists them (its attachments are the saved ones now), and the sync
    // is asked for. A refusal that no sheet can show any more (the edit was
    // left meanwhile, by Escape while it was written) is told on the window.
    QSet<QString> saved;
    for (const FileUiTemp &file : files)
        saved.insert(file.fileId);
    // The completion may run after this object or the window's toasts are gone; the QPointers let
    // it check before touching them.
    const QPointer<ViewModelNoteEdit> self(this);
    const QPointer<ViewModelWindowAlertToast> toasts(m_windowToasts);
    // told holds the outcome when the write finished before the call returned (the completion then
    // ran with atOnce); an empty result means the write goes on in the background.
    const std::optional<WriteOutcome> told = writeTellingAtOnce(
        [this, &draft](WriteDone written) {
            saveNoteDataFromUi(m_store, draft, afterUserWrite("save", nullptr, nullptr, std::move(written)));
        },
        [dropped, saved, self, toasts, save, before](const WriteOutcome &outcome, bool atOnce) {
            if (outcome.committed()) {
                for (const FileUiTemp &file : dropped)
                    if (!saved.contains(file.fileId))
                        deleteFileFromDocumentsFolder(folderFilesTemp, stagedFileName(file.fileId, file.fileName));
            } else if (!self || !self->m_isEditModeOn) {
                toastWriteRefused(toasts, *outcome.refusal);
            }
            if (self)
                self->saveWritten(save, outcome, before, atOnce);
        });
    if (!told)
        return SaveOutcome::saving;
    // When refused, saveWritten() has already restored the pre-save state, and edit mode stays on.
    if (!told->committed())
        return SaveOutcome::refused;
    return finish(SaveOutcome::saved);
}

void ViewModelNoteEdit::saveWritten(int save, const WriteOutcome &outcome, const BeforeSave &before, bool atOnce)
{
    // Only the latest save clears the snapshot. Example: with saves 1 and 2 both in flight,
    // m_saveCount is 2, so save 1 finishing keeps save 2's snapshot.
    if (save == m_saveCount)
        m_saving.reset();
    if (!outcome.committed()) {
        // Nothing was written: the edit stays as it was before the save.
        m_refusal = outcome.refusal;
        m_shortTitle = before.shortTitle;
        m_shortComment = before.shortComment;
        // Only a new note changed its id at save, so only then is the empty id restored and views
        // told the note is new again.
        if (m_postId != before.postId) {
            m_postId = before.postId;
            Q_EMIT postIdChanged(m_postId);
        }
    } else if (!before.keepOpen && !atOnce) {
        clear();
    }
    // Immediate outcomes travel as the return value, so only background writes signal
    // saveFinished().
    if (!atOnce)
        Q_EMIT saveFinished(outcome.committed() ? SaveOutcome::saved : SaveOutcome::refused);
}

QList<FileUiTemp> ViewModelNoteEdit::filesForSave() const
{
    QHash<QString, FileUiTemp> stored;
    // Each working attachment is swapped for the stored row with the same id, or kept as is when
    // it is new; the order follows the edit.
    for (const FileUiTemp &file : getNotesFilesFromUi(m_store, m_postId))
        stored.insert(file.fileId, file);
    QList<FileUiTemp> files;
    for (const FileUiTemp &file : m_editFiles)
        files << stored.value(file.fileId, file);
    return files;
}

void ViewModelNoteEdit::removeEditFile(const QString &fileId)
{
    if (fileId.isEmpty())
        return;
    const auto entry =
        std::find_if(m_editFiles.cbegin(), m_editFiles.cend(), [&](const FileUiTemp &f) { return f.fileId == fileId; });
    if (entry == m_editFiles.cend())
        return;
    // Only an attachment the stored note lacks (any attachment of a new note) loses its staged
    // copy now; a stored attachment's copy is left to the save, which deletes dropped copies after
    // a commit.
    bool addedInThisEdit = m_postId.isEmpty();
    if (!addedInThisEdit) {
        const QList<FileUiTemp> stored = getNotesFilesFromUi(m_store, m_postId);
        addedInThisEdit =
            std::none_of(stored.cbegin(), stored.cend(), [&](const FileUiTemp &f) { return f.fileId == fileId; });
    }
    if (addedInThisEdit && !entry->fileTmpPath.isEmpty())
        deleteFileIfExists(entry->fileTmpPath);
    // removeIf drops every entry with this id, so duplicates go too.
    m_editFiles.removeIf([&](const FileUiTemp &f) { return f.fileId == fileId; });
    Q_EMIT editFilesChanged();
}

} // namespace tsy
