#include "NoteEditSheet.h"

#include "EditDateText.h"
#include "EditorRecords.h"
#include "LinkEditSheet.h"
#include "app/GlobalViewModels.h"
#include "app/ScreenView.h"
#include "app/SharedViews.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/StorageUser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tsy
{

namespace
{

constexpr int sheetWidth = 600;
constexpr int collapsedHeight = 500;
constexpr int expandedHeight = 700;

QToolButton *headerIconButton(const QString &symbol, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol, QStringLiteral("icColorMain")));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(24, 24);
    button->setAutoRaise(true);
    button->setAccessibleName(accessibleName);
    // Clicking keeps the keyboard focus in the editor; Tab still reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QAction *keyAction(QWidget *owner, Shortcut shortcut, const QString &name)
{
    auto *action = new QAction(name, owner);
    action->setShortcut(shortcutKeys(shortcut));
    action->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(action);
    return action;
}

bool isUndoOrRedoKey(QKeyEvent *event)
{
    const QKeySequence keys(event->keyCombination());
    return keys == shortcutKeys(Shortcut::undo) || keys == shortcutKeys(Shortcut::redo);
}

} // namespace

NoteEditSheet::NoteEditSheet(const NoteEditValues &values, const WindowEnv &env, QWidget *parentWindow)
    : QDialog(parentWindow), m_env(env), m_vm(new ViewModelNoteEdit(this)), m_state(new NoteEditSheetState(this))
{
    setWindowModality(Qt::WindowModal);
    setAccessibleName(QStringLiteral("Note editor"));
    m_vm->fill(values.postId, values.parentId, values.isOnWorkroomFirstLevel, values.title, values.comment,
               values.links, values.files);
    if (env.vmGlobalMac)
        new PopoverVisibleGuard(env.vmGlobalMac, this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(0);
    column->addSpacing(8);
    column->addWidget(buildHeader());
    column->addSpacing(16);

    QFont field = fontSize13Field();
    m_title = new TextEditorWithPlaceholderZStack(QStringLiteral("Title"), field, txtColorMain(), true, content);
    m_title->setFixedHeight(35);
    m_title->editor()->setAccessibleName(QStringLiteral("Title"));
    m_text = new TextEditorWithPlaceholderZStack(QStringLiteral("Text"), field, txtColorMain(), false, content);
    m_text->editor()->setAccessibleName(QStringLiteral("Text"));
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_text, 1);
    column->addSpacing(8);
    bindEditor(m_title, true);
    bindEditor(m_text, false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ZStackScreenOrSheet(QStringLiteral("ScreenNoteEdit"), content, this));

    m_toasts = new ToastOverlay(this);
    const QIcon warning = symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), colorLimitWarningYellow());
    m_toasts->bindToast(
        m_state, "showErrorTooLongTitle", ToastOptions{2000, true, 0, ToastDisplayMode::banner}, [warning] {
            return ToastContent{warning, QStringLiteral("Title length limit is %1").arg(noteTitleLimit), {}};
        });
    m_toasts->bindToast(
        m_state, "showErrorTooLongDescription", ToastOptions{3000, true, 0, ToastDisplayMode::banner}, [warning] {
            return ToastContent{warning, QStringLiteral("Description length limit is %1").arg(noteCommentLimit), {}};
        });
    connect(m_vm, &ViewModelNoteEdit::titleLimitExceeded, m_state, [this] { m_state->setShowErrorTooLongTitle(true); });
    connect(m_vm, &ViewModelNoteEdit::commentLimitExceeded, m_state,
            [this] { m_state->setShowErrorTooLongDescription(true); });
    connect(m_vm, &ViewModelNoteEdit::postIdChanged, this, &NoteEditSheet::updateHeaderTitle);
    connect(m_vm, &ViewModelNoteEdit::editLinksChanged, this, &NoteEditSheet::updateAttachmentCommands);
    connect(m_vm, &ViewModelNoteEdit::editFilesChanged, this, &NoteEditSheet::updateAttachmentCommands);

    // Keys without a control of their own.
    m_undo = keyAction(this, Shortcut::undo, QStringLiteral("Undo"));
    m_redo = keyAction(this, Shortcut::redo, QStringLiteral("Redo"));
    m_insertDate = keyAction(this, Shortcut::insertDate, QStringLiteral("Insert date"));
    m_insertTime = keyAction(this, Shortcut::insertTime, QStringLiteral("Insert time"));
    connect(m_undo, &QAction::triggered, this, &NoteEditSheet::undo);
    connect(m_redo, &QAction::triggered, this, &NoteEditSheet::redo);
    connect(m_insertDate, &QAction::triggered, this, &NoteEditSheet::insertDate);
    connect(m_insertTime, &QAction::triggered, this, &NoteEditSheet::insertTime);
    connect(keyAction(this, Shortcut::expandSheet, QStringLiteral("Expand")), &QAction::triggered, this,
            [this] { setExpanded(true); });
    connect(keyAction(this, Shortcut::collapseSheet, QStringLiteral("Collapse")), &QAction::triggered, this,
            [this] { setExpanded(false); });
    connect(keyAction(this, Shortcut::saveNoteAndStay, QStringLiteral("Save")), &QAction::triggered, this,
            &NoteEditSheet::saveAndStay);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { updateFocusedEditor(now); });

    setExpanded(false);
    updateHeaderTitle();
    updateAttachmentCommands();
    updateKeys();
    m_title->editor()->setFocus();
}

QTextEdit *NoteEditSheet::titleEditor() const
{
    return m_title->editor();
}

QTextEdit *NoteEditSheet::textEditor() const
{
    return m_text->editor();
}

QWidget *NoteEditSheet::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_headerTitle = new QLabel(header);
    QFont bold = m_headerTitle->font();
    bold.setBold(true);
    m_headerTitle->setFont(bold);
    row->addWidget(m_headerTitle);
    row->addStretch(1);

    m_expand = headerIconButton(QStringLiteral("arrow.down.left.and.arrow.up.right"), QStringLiteral("Expand"), header);
    connect(m_expand, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    row->addWidget(m_expand);
    row->addSpacing(8);

    m_dateButton = headerIconButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Insert date or time"), header);
    m_dateMenu = new QMenu(m_dateButton);
    QAction *dateItem = m_dateMenu->addAction(QString());
    QAction *timeItem = m_dateMenu->addAction(QString());
    connect(dateItem, &QAction::triggered, this, &NoteEditSheet::insertDate);
    connect(timeItem, &QAction::triggered, this, &NoteEditSheet::insertTime);
    connect(m_dateMenu, &QMenu::aboutToShow, this, [dateItem, timeItem] {
        const QDateTime now = QDateTime::currentDateTime();
        const QString gap = QStringLiteral("  ");
        dateItem->setText(formatEditDate(StorageUser().editDateFormatCustom(), now) + gap +
                          shortcutText(shortcutKeys(Shortcut::insertDate)));
        timeItem->setText(formatEditTime(now) + gap + shortcutText(shortcutKeys(Shortcut::insertTime)));
    });
    m_dateButton->setMenu(m_dateMenu);
    m_dateButton->setPopupMode(QToolButton::InstantPopup);
    m_dateButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    row->addWidget(m_dateButton);
    row->addSpacing(4);

    m_addLink = headerIconButton(QStringLiteral("link.badge.plus"), QStringLiteral("Add Link"), header);
    connect(m_addLink, &QToolButton::clicked, this, [this] { editLink(QString()); });
    row->addWidget(m_addLink);
    row->addSpacing(16);

    m_done = new QPushButton(QStringLiteral("Done"), header);
    m_done->setAccessibleName(QStringLiteral("Done"));
    m_done->setFocusPolicy(Qt::TabFocus);
    m_done->setAutoDefault(false);
    m_done->setShortcut(shortcutKeys(Shortcut::saveNote));
    m_done->setToolTip(shortcutText(shortcutKeys(Shortcut::saveNote)) + QStringLiteral(" / ") +
                       shortcutText(shortcutKeys(Shortcut::saveNoteAndStay)) + QStringLiteral(" (save without close)"));
    connect(m_done, &QPushButton::clicked, this, &NoteEditSheet::saveAndClose);
    row->addWidget(m_done);
    return header;
}

// ---- editors ----

void NoteEditSheet::bindEditor(TextEditorWithPlaceholderZStack *editor, bool isTitle)
{
    QTextEdit *edit = editor->editor();
    // The sheet keeps the undo history (one step per change, none for the
    // cut at the limit); the editor's own would disagree with it.
    edit->setUndoRedoEnabled(false);
    edit->installEventFilter(this);
    showInEditor(edit, isTitle ? m_vm->editTitle() : m_vm->editComment());
    connect(editor, &TextEditorWithPlaceholderZStack::textChanged, this, [this, isTitle](const QString &text) {
        if (m_showingModelText)
            return;
        if (isTitle)
            m_vm->userEditTitle(text);
        else
            m_vm->userEditComment(text);
    });
    connect(m_vm, isTitle ? &ViewModelNoteEdit::editTitleChanged : &ViewModelNoteEdit::editCommentChanged, this,
            [this, edit](const QString &text) { showInEditor(edit, text); });
}

void NoteEditSheet::showInEditor(QTextEdit *editor, const QString &text)
{
    if (editor->toPlainText() == text)
        return;
    const int position = editor->textCursor().position();
    m_showingModelText = true;
    if (editor == m_title->editor())
        m_title->setText(text);
    else
        m_text->setText(text);
    m_showingModelText = false;
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(std::min<int>(position, static_cast<int>(text.size())));
    editor->setTextCursor(cursor);
}

bool NoteEditSheet::eventFilter(QObject *watched, QEvent *event)
{
    // A text editor claims the undo and redo keys for its own history; the
    // sheet's keys take them instead.
    if (event->type() == QEvent::ShortcutOverride && (watched == titleEditor() || watched == textEditor()) &&
        isUndoOrRedoKey(static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void NoteEditSheet::updateFocusedEditor(QWidget *now)
{
    if (now == titleEditor() || now == textEditor())
        m_focusedEditor = static_cast<QTextEdit *>(now);
    else if (now && now->window() == this)
        m_focusedEditor = nullptr; // another control of the sheet; a menu keeps the editor
    updateKeys();
}

void NoteEditSheet::updateKeys()
{
    const bool inEditor = !m_focusedEditor.isNull();
    m_undo->setEnabled(inEditor);
    m_redo->setEnabled(inEditor);
    m_insertDate->setEnabled(inEditor);
    m_insertTime->setEnabled(inEditor);
}

void NoteEditSheet::undo()
{
    if (m_focusedEditor == titleEditor())
        m_vm->undoTitle();
    else if (m_focusedEditor == textEditor())
        m_vm->undoComment();
}

void NoteEditSheet::redo()
{
    if (m_focusedEditor == titleEditor())
        m_vm->redoTitle();
    else if (m_focusedEditor == textEditor())
        m_vm->redoComment();
}

void NoteEditSheet::insertDate()
{
    insertAtCursor(formatEditDate(StorageUser().editDateFormatCustom(), QDateTime::currentDateTime()));
}

void NoteEditSheet::insertTime()
{
    insertAtCursor(formatEditTime(QDateTime::currentDateTime()));
}

void NoteEditSheet::insertAtCursor(const QString &text)
{
    if (!m_focusedEditor || text.isEmpty())
        return;
    // As if typed: replaces the selection, one undo step, within the limits.
    QTextCursor cursor = m_focusedEditor->textCursor();
    cursor.insertText(text);
    m_focusedEditor->setTextCursor(cursor);
}

// ---- header ----

void NoteEditSheet::updateHeaderTitle()
{
    m_headerTitle->setText(m_vm->postId().isEmpty() ? QStringLiteral("Create Note") : QStringLiteral("Edit Note"));
}

void NoteEditSheet::setExpanded(bool expanded)
{
    m_expanded = expanded;
    setFixedSize(sheetWidth, expanded ? expandedHeight : collapsedHeight);
    m_expand->setIcon(symbolIcon(expanded ? QStringLiteral("arrow.up.right.and.arrow.down.left")
                                          : QStringLiteral("arrow.down.left.and.arrow.up.right"),
                                 QStringLiteral("icColorMain")));
    m_expand->setToolTip(shortcutText(shortcutKeys(expanded ? Shortcut::collapseSheet : Shortcut::expandSheet)));
}

void NoteEditSheet::updateAttachmentCommands()
{
    m_addLink->setEnabled(m_vm->editLinks().size() < noteLinksLimit);
}

void NoteEditSheet::editLink(const QString &linkId)
{
    if (m_state->isPopoverOpen(NoteEditSheetState::Popover::editLink))
        return;
    m_vm->setLinkEditId(linkId);
    QPointer<ViewModelNoteEdit> model(m_vm);
    QDialog *editor = openLinkEditSheet(
        m_vm->editLinks(), m_vm->postId(), linkId,
        [model](const QList<LinkLite> &links) {
            if (model)
                model->setEditLinks(links);
        },
        m_env.vmGlobalMac, this);
    m_state->setPopoverOpen(NoteEditSheetState::Popover::editLink, true);
    connect(editor, &QDialog::finished, this,
            [this] { m_state->setPopoverOpen(NoteEditSheetState::Popover::editLink, false); });
}

// ---- saving and leaving ----

void NoteEditSheet::saveAndClose()
{
    if (m_state->anyPopoverOpen())
        return;
    if (explainRefusal(m_vm->saveAndSyncNote(false)))
        return;
    closeSheet();
}

void NoteEditSheet::saveAndStay()
{
    if (m_state->anyPopoverOpen())
        return;
    explainRefusal(m_vm->saveAndSyncNote(true));
}

bool NoteEditSheet::explainRefusal(ViewModelNoteEdit::SaveOutcome outcome)
{
    QString title;
    QString message;
    switch (outcome) {
    case ViewModelNoteEdit::SaveOutcome::tooManyLinks:
        title = QStringLiteral("Too Many Links");
        message = QStringLiteral("A note can have at most %1 links (now it has %2). Remove some and save again.")
                      .arg(noteLinksLimit)
                      .arg(m_vm->editLinks().size());
        break;
    case ViewModelNoteEdit::SaveOutcome::tooManyFiles:
        title = QStringLiteral("Too Many Files");
        message = QStringLiteral("A note can have at most %1 files (now it has %2). Remove some and save again.")
                      .arg(noteFilesLimit)
                      .arg(m_vm->editFiles().size());
        break;
    case ViewModelNoteEdit::SaveOutcome::noteMissing:
        title = QStringLiteral("Note Was Deleted");
        message = QStringLiteral("This note no longer exists, so your changes cannot be saved. Copy what you need, "
                                 "then close the editor.");
        break;
    default:
        return false;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Close, this);
    box->setInformativeText(message);
    box->setObjectName(QStringLiteral("saveRefused"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return true;
}

void NoteEditSheet::reject()
{
    if (m_closing)
        return;
    if (!m_vm->hasChanges()) {
        closeSheet();
        return;
    }
    const QString title = QStringLiteral("Exit without saving changes?");
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setInformativeText(QStringLiteral("Your edits will be lost"));
    box->setObjectName(QStringLiteral("exitWithoutSave"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *exit = box->addButton(QStringLiteral("Exit"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    connect(exit, &QPushButton::clicked, this, &NoteEditSheet::closeSheet);
    box->open();
}

void NoteEditSheet::closeEvent(QCloseEvent *event)
{
    // The window's close button asks like Escape does.
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    reject();
}

void NoteEditSheet::closeSheet()
{
    m_closing = true;
    m_vm->clear();
    done(QDialog::Accepted);
}

QDialog *openNoteEditSheet(const NoteEditValues &values, const WindowEnv &env, QWidget *parentWindow)
{
    auto *sheet = new NoteEditSheet(values, env, parentWindow);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace tsy
