/*
 * Edits a note's private comment. ViewModelCommentEdit holds one edit: the post id, an EditedText
 * bounded by privateCommentLimit, and the shortened copy the edit opened with. It decides whether
 * a save must write and reports how the save ended. PrivateCommentSheet builds the window-modal
 * dialog, binds its editor to the model's text and turns each save outcome into closing, staying
 * or a refusal box. A save that answers `saving` is settled later through saveFinished; until then
 * the sheet shows its saving notice and disables Done and the emoji button.
 */
#include "PrivateCommentSheet.h"

#include "EditableTexts.h"
#include "EditedText.h"
#include "EditorRecords.h"
#include "EmojiPicker.h"
#include "LongTextQuestion.h"
#include "SaveRefusal.h"
#include "SavingNotice.h"
#include "app/NoFilesHere.h"
#include "UserCharacters.h"
#include "app/GlobalViewModels.h"
#include "app/ScreenView.h"
#include "app/SharedViews.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "app/UserWrites.h"
#include "app/ViewModelWindowAlertToast.h"
#include "platform/Log.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/Errors.h"
#include "store/NoteReads.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "store/SyncRequest.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

namespace tsy
{

// ---- ViewModelCommentEdit ----

ViewModelCommentEdit::ViewModelCommentEdit(PersistenceController &store, QObject *parent)
    : QObject(parent), m_store(store), m_text(new EditedText({}, privateCommentLimit, this))
{
}

// Enters edit mode. For a shortened comment it keeps the opened text itself, so differsFrom
// compares against that copy rather than the store until a write takes it.
void ViewModelCommentEdit::fill(const QString &postId, const QString &privateComment, bool shortened)
{
    m_isEditModeOn = true;
    m_postId = postId;
    m_shortened = shortened ? std::optional<QString>(privateComment) : std::nullopt;
    m_text->setDirect(privateComment);
    qCDebug(lcMain, "ViewModelCommentEdit: заполнили данными для %s", qUtf8Printable(postId));
}

// Only the edit-mode flag drops; the post id and text stay. hasChanges then answers false, and a
// write still under way tells its refusal on the window instead.
void ViewModelCommentEdit::clearCommentEdit()
{
    m_isEditModeOn = false;
    qCDebug(lcMain, "ViewModelCommentEdit: подчистили");
}

// With a shortened copy, any text other than that copy is a change. Without one, a stored text
// flagged shortened always differs, since the editor holds less than the store; otherwise the
// texts are compared exactly. Example: opened shortened as "abc" and still "abc" gives unchanged;
// stored "abc" in full and edited to "abcd" gives differs.
bool ViewModelCommentEdit::differsFrom(const EditableText &stored, const QString &text) const
{
    return m_shortened ? text != *m_shortened : stored.shortened || stored.text != text;
}

bool ViewModelCommentEdit::hasChanges() const
{
    if (!m_isEditModeOn)
        return false;
    // The store is read on every call; a failed read counts as a change.
    const auto stored = readEditablePrivateComment(m_store.viewContext(), m_postId);
    if (!stored)
        return true; // unknown: better asked about than lost
    // A note that is no longer stored has nothing to lose, so it gives false.
    return stored.value() && differsFrom(*stored.value(), m_text->text());
}

ViewModelCommentEdit::SaveOutcome ViewModelCommentEdit::saveAndSyncNote(bool keepOpen)
{
    // Leaves edit mode unless keepOpen. The noteMissing, refused and saving paths skip it, so
    // those edits stay open.
    const auto finish = [this, keepOpen](SaveOutcome outcome) {
        if (!keepOpen)
            clearCommentEdit();
        return outcome;
    };
    if (!m_isEditModeOn)
        return finish(SaveOutcome::notEditing);
    const QString text = m_text->text();
    const qsizetype count = userCharacterCount(text);
    // A text over the limit is reported and not written; it still passes through finish, so edit
    // mode ends unless keepOpen.
    if (count > privateCommentLimit) {
        reportError(AppErrors{QStringLiteral("Comment Is Too Long (now is %1). ").arg(count) +
                              TSY_CONTEXT("saveAndSyncNote(_:)")});
        return finish(SaveOutcome::tooLong);
    }
    const auto stored = readEditablePrivateComment(m_store.viewContext(), m_postId);
    // A failed read is reported and then handled like a missing note.
    if (!stored)
        reportError(stored.error().description, TSY_CONTEXT("saveAndSyncNote(_:)"));
    if (!stored || !stored.value()) {
        // Deleted for good meanwhile, or the store now holds another
        // account's notes: the text stays for the user to copy.
        qCCritical(lcMain, "saveAndSyncNote надо править. Заметки %s нет в БД", qUtf8Printable(m_postId));
        return SaveOutcome::noteMissing;
    }
    const EditableText &storedText = *stored.value();
    if (!differsFrom(storedText, text)) {
        qCDebug(lcMain, "коммент не был изменен в: %s", qUtf8Printable(m_postId));
        return finish(SaveOutcome::unchanged);
    }
    // (a refused write gives the shortened copy back)
    const bool wasShortened = m_shortened.has_value();
    const QString shortCopy = m_shortened.value_or(QString());
    m_shortened.reset();
    // A refusal that no sheet can show any more (it was left by Escape while
    // a long note was written) is told on the window it came from.
    const QPointer<ViewModelCommentEdit> self(this);
    const QPointer<ViewModelWindowAlertToast> toasts(m_windowToasts);
    // Counted before the write starts; isSaving reads this counter, and the callback lowers it
    // only while the model still exists.
    ++m_writesUnderWay;
    // An empty result means the write is still under way; the second callback then runs later with
    // atOnce false.
    const std::optional<WriteOutcome> told = writeTellingAtOnce(
        [this, &text](WriteDone written) {
            savePrivateCommentFromUi(m_store, m_postId, text,
                                     afterUserWrite("edit_private_comment", nullptr, nullptr, std::move(written)));
        },
        [this, self, toasts, wasShortened, shortCopy, keepOpen](const WriteOutcome &outcome, bool atOnce) {
            // When neither a model nor an open edit remains to show a refusal, it is shown on the
            // window's toasts.
            if (!outcome.committed() && (!self || !m_isEditModeOn))
                toastWriteRefused(toasts, *outcome.refusal);
            if (!self)
                return;
            // Lowered before saveFinished is emitted, so the sheet's isSaving check sees only
            // later writes.
            --m_writesUnderWay;
            if (!outcome.committed()) {
                m_refusal = outcome.refusal;
                // Restoring the copy makes a retry compare against the shortened text again.
                if (wasShortened)
                    m_shortened = shortCopy;
            } else if (!keepOpen && !atOnce) {
                clearCommentEdit();
            }
            // Only writes that answered `saving` emit saveFinished.
            if (!atOnce)
                Q_EMIT saveFinished(outcome.committed() ? SaveOutcome::saved : SaveOutcome::refused);
        });
    // Still being written: edit mode stays until the callback.
    if (!told)
        return SaveOutcome::saving;
    // Refused at once: the edit stays open for another try.
    if (!told->committed())
        return SaveOutcome::refused;
    return finish(SaveOutcome::saved);
}

// ---- PrivateCommentSheet ----

namespace
{

// Adds an action that only carries a shortcut to owner; the caller connects its triggered signal.
QAction *keyAction(QWidget *owner, Shortcut shortcut)
{
    auto *action = new QAction(owner);
    action->setShortcut(shortcutKeys(shortcut));
    owner->addAction(action);
    return action;
}

} // namespace

PrivateCommentSheet::PrivateCommentSheet(const QString &postId, const WindowEnv &env, QWidget *parentWindow,
                                         bool shortened)
    : QDialog(parentWindow), m_vm(new ViewModelCommentEdit(*env.store, this))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Edit Comment"));
    setAccessibleName(QStringLiteral("Private comment editor"));
    setFixedSize(600, 400);
    if (env.vmGlobal) {
        new PopoverVisibleGuard(env.vmGlobal, this);
        // A sign-out would lose a changed comment not yet saved.
        env.vmGlobal->addOpenEdit(this, [sheet = QPointer<PrivateCommentSheet>(this), vm = m_vm] {
            return sheet && sheet->isVisible() && vm->hasChanges();
        });
    }
    // Only as much of the stored comment as the editor takes is read.
    const auto stored = readEditablePrivateComment(env.store->viewContext(), postId);
    if (!stored)
        reportError(stored.error().description, TSY_CONTEXT("PrivateCommentSheet(_:_:_:)"));
    // A failed read or a missing note opens with empty text.
    const EditableText text = stored ? stored.value().value_or(EditableText{}) : EditableText{};
    // Opens as shortened only if the caller asked for it and the stored text really is shortened.
    m_vm->fill(postId, text.text, shortened && text.shortened);
    m_vm->setWindowToasts(env.vmWindowAlertToast);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Edit Comment"), content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addSpacing(8);
    m_savingNotice = new SavingNotice(content);
    header->addWidget(m_savingNotice);
    header->addStretch(1);
    m_emoji = new QToolButton(content);
    m_emoji->setIcon(symbolIcon(QStringLiteral("face.smiling"), QStringLiteral("icColorMain")));
    m_emoji->setIconSize(QSize(20, 20));
    m_emoji->setFixedSize(24, 24);
    m_emoji->setAutoRaise(true);
    m_emoji->setAccessibleName(QStringLiteral("Emoji"));
    m_emoji->setToolTip(QStringLiteral("Emoji"));
    m_emoji->setFocusPolicy(Qt::TabFocus); // a click keeps the focus in the text
    connect(m_emoji, &QToolButton::clicked, this, &PrivateCommentSheet::openEmojiPicker);
    header->addWidget(m_emoji);
    header->addSpacing(16);
    m_done = new QPushButton(QStringLiteral("Done"), content);
    m_done->setFocusPolicy(Qt::TabFocus);
    // Auto-default is off so Enter typed inside the dialog does not press Done.
    m_done->setAutoDefault(false);
    // The save-and-close key presses Done itself, so it follows Done's rules and its disabled
    // state.
    m_done->setShortcut(shortcutKeys(Shortcut::saveNote));
    m_done->setToolTip(shortcutText(shortcutKeys(Shortcut::saveNote)) + QStringLiteral(" / ") +
                       shortcutText(shortcutKeys(Shortcut::saveNoteAndStay)) + QStringLiteral(" (save without close)"));
    header->addWidget(m_done);
    column->addLayout(header);

    auto *field = new TextEditorWithPlaceholder(QString(), fontSize13(), QStringLiteral("txtColorMain"), content);
    m_editor = field->editor();
    m_editor->setAccessibleName(QStringLiteral("Private comment"));
    m_editor->setTabTyped(true);
    bindTextEditor(m_editor, m_vm->privateComment());
    // Registered so the saving notice can make the editor read-only while a closing save is
    // written.
    m_savingNotice->addField(m_editor);
    routeUndoKeysToForm(m_editor);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(12, 0, 12, 16);
    fieldRow->addWidget(field);
    column->addLayout(fieldRow, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ScreenFrame(QStringLiteral("PopoverEditPrivateComment"), content, this));

    m_toasts = new ToastOverlay(this);
    refuseFilesIn(m_editor, m_toasts);
    const QIcon warning = symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), colorLimitWarningYellow());
    m_toasts->bindToast(
        this, &PrivateCommentSheet::showErrorTooLongPrivateComment,
        &PrivateCommentSheet::setShowErrorTooLongPrivateComment,
        &PrivateCommentSheet::showErrorTooLongPrivateCommentChanged,
        ToastOptions{2000, true, 0, ToastDisplayMode::banner}, [warning] {
            return ToastContent{warning, QStringLiteral("Comment length limit is %1").arg(privateCommentLimit), {}};
        });
    connect(m_vm->privateComment(), &EditedText::limitExceeded, this,
            [this] { setShowErrorTooLongPrivateComment(true); });

    // Ignored while a closing save is under way. `saving` shows the notice and waits for
    // saveFinished. Otherwise the sheet closes unless explainRefusal put up a box: notEditing,
    // tooLong, unchanged and saved all close it.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_savingNotice->isSaving())
            return;
        const ViewModelCommentEdit::SaveOutcome outcome = m_vm->saveAndSyncNote(false);
        if (outcome == ViewModelCommentEdit::SaveOutcome::saving)
            setSavingToClose(true); // the text stays until the store took it, and takes no more
        else if (!explainRefusal(outcome))
            accept();
    });
    // Saves with keepOpen, so the sheet never closes here; only refusals are shown.
    connect(keyAction(this, Shortcut::saveNoteAndStay), &QAction::triggered, this, [this] {
        if (!m_savingNotice->isSaving())
            explainRefusal(m_vm->saveAndSyncNote(true));
    });
    // Left (Escape): the edit is over, and a refusal still to come is told
    // on the window.
    connect(this, &QDialog::finished, m_vm, &ViewModelCommentEdit::clearCommentEdit);
    connect(m_vm, &ViewModelCommentEdit::saveFinished, this, [this](ViewModelCommentEdit::SaveOutcome outcome) {
        // A hidden sheet shows nothing; a refusal then reaches the window's toasts instead.
        if (!isVisible())
            return;
        const bool refused = explainRefusal(outcome);
        // A later save still being written decides what comes next.
        if (m_vm->isSaving())
            return;
        // The sheet closes only if a closing save was waiting and it was not refused.
        const bool close = m_savingNotice->isSaving();
        setSavingToClose(false);
        if (!refused && close)
            accept();
    });
    // Undo and redo act only while the editor has the focus and no closing save is being written.
    connect(keyAction(this, Shortcut::undo), &QAction::triggered, this, [this] {
        if (m_editor->hasFocus() && !m_savingNotice->isSaving())
            m_vm->privateComment()->undo();
    });
    connect(keyAction(this, Shortcut::redo), &QAction::triggered, this, [this] {
        if (m_editor->hasFocus() && !m_savingNotice->isSaving())
            m_vm->privateComment()->redo();
    });
    m_editor->setFocus();
}

// Done and the emoji button go off together with the notice, so neither a second save nor an
// insertion can start.
void PrivateCommentSheet::setSavingToClose(bool saving)
{
    m_savingNotice->setSaving(saving);
    m_emoji->setEnabled(!saving);
    m_done->setEnabled(!saving);
}

void PrivateCommentSheet::openEmojiPicker()
{
    auto *picker = new EmojiPicker(emojiCatalog(), this);
    connect(picker, &EmojiPicker::emojiChosen, this, [this](const QString &emoji) {
        // A choice arriving while the text is read-only is dropped.
        if (m_editor->isReadOnly())
            return; // being saved
        m_editor->setFocus();
        m_editor->insertExactText(emoji); // as if typed: one undo step, within the limit
    });
    picker->popUp(m_emoji);
}

void PrivateCommentSheet::setShowErrorTooLongPrivateComment(bool value)
{
    m_tooLong = value;
    Q_EMIT showErrorTooLongPrivateCommentChanged(value);
}

// True for noteMissing, with the deleted-note box, and for refused, with the refusal text; false
// for every other outcome.
bool PrivateCommentSheet::explainRefusal(ViewModelCommentEdit::SaveOutcome outcome)
{
    if (outcome == ViewModelCommentEdit::SaveOutcome::noteMissing) {
        showNoteWasDeleted(this);
        return true;
    }
    if (outcome != ViewModelCommentEdit::SaveOutcome::refused)
        return false;
    showSaveRefusal(this, QStringLiteral("Comment Not Saved"),
                    m_vm->refusal() ? refusedWriteText(*m_vm->refusal()) : QString());
    return true;
}

QDialog *openPrivateCommentSheet(const QString &postId, const WindowEnv &env, QWidget *parentWindow)
{
    // The sheet deletes itself on close; open() shows it window-modal and returns at once.
    const auto open = [postId, env, parentWindow](bool shortened) {
        auto *sheet = new PrivateCommentSheet(postId, env, parentWindow, shortened);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return sheet;
    };
    // With no store the comment counts as not shortened.
    const auto stored = env.store ? readEditablePrivateComment(env.store->viewContext(), postId)
                                  : StoreResult<std::optional<EditableText>>(std::nullopt);
    // A failed read, a missing note or a comment that is not shortened opens the sheet directly.
    if (!stored || !stored.value() || !stored.value()->shortened)
        return open(false);
    // Returns the question instead of a sheet; the sheet opens shortened only once the user
    // agrees.
    return askToEditShortened(
        {overLimitLine(QStringLiteral("comment"), privateCommentLimit)}, [open] { open(true); }, parentWindow);
}

} // namespace tsy
