/*
 * The note editor dialog. ViewModelNoteEdit holds the title and text, their undo histories, the
 * files and links, and performs the save; the sheet mirrors the model's texts into two
 * ExactTextEdit fields and feeds typing back, guarded by m_showingModelText so the two do not echo
 * each other. It routes the undo, redo, date, time and paste keys to the focused field, stages
 * attachments off the main thread, tracks its popovers in NoteEditSheetState so each opens once
 * and Done waits for them, and while a closing save is written it disables its commands and closes
 * on saveFinished. The free functions at the end choose how a sheet opens: directly, after reading
 * a long note off the main thread, or after asking about shortened texts.
 */
#include "NoteEditSheet.h"

#include "AttachmentStrips.h"
#include "EditDateText.h"
#include "EditableTexts.h"
#include "EditorRecords.h"
#include "EmojiPicker.h"
#include "FileStaging.h"
#include "HintMenuStyle.h"
#include "LinkEditSheet.h"
#include "LongTextQuestion.h"
#include "SaveRefusal.h"
#include "SavingNotice.h"
#include "app/PastedData.h"
#include "UserCharacters.h"
#include "app/ExitWithoutSaving.h"
#include "app/GlobalViewModels.h"
#include "app/RemoveConfirmation.h"
#include "app/ScreenView.h"
#include "app/SharedViews.h"
#include "app/Shortcuts.h"
#include "app/ShownName.h"
#include "app/Theme.h"
#include "app/UserWrites.h"
#include "platform/Completion.h"
#include "platform/Log.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/Errors.h"
#include "store/NoteAttributes.h"
#include "store/NoteFacts.h"
#include "store/OwnConnectionRead.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tsy
{

namespace
{

// The sheet's fixed width and its two fixed heights, collapsed and expanded.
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

// WindowShortcut lets the key work from any widget of the sheet window, buttons included.
QAction *keyAction(QWidget *owner, Shortcut shortcut, const QString &name)
{
    auto *action = new QAction(name, owner);
    action->setShortcut(shortcutKeys(shortcut));
    action->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(action);
    return action;
}

// The key pressed is compared with both the undo and the redo key.
bool isUndoOrRedoKey(QKeyEvent *event)
{
    const QKeySequence keys(event->keyCombination());
    return keys == shortcutKeys(Shortcut::undo) || keys == shortcutKeys(Shortcut::redo);
}

} // namespace

// The model is a child of the sheet and is filled before the editors are bound, because bindEditor
// shows the model's texts.
NoteEditSheet::NoteEditSheet(const NoteEditValues &values, const WindowEnv &env, QWidget *parentWindow,
                             ShortenedTexts shortened, std::optional<EditableNoteTexts> storedTexts)
    : QDialog(parentWindow), m_env(env), m_vm(new ViewModelNoteEdit(*env.store, this)),
      m_state(new NoteEditSheetState(this))
{
    setWindowModality(Qt::WindowModal);
    setAccessibleName(QStringLiteral("Note editor"));
    m_vm->fill(values, shortened, std::move(storedTexts));
    if (env.vmGlobal) {
        new PopoverVisibleGuard(env.vmGlobal, this);
        // The sheet counts as an open edit only while it exists, is shown and its model has
        // changes; vm is read only after the sheet check.
        env.vmGlobal->addOpenEdit(this, [sheet = QPointer<NoteEditSheet>(this), vm = m_vm] {
            return sheet && sheet->isVisible() && vm->hasChanges();
        });
    }

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(0);
    column->addSpacing(8);
    // The header creates m_savingNotice and m_expand, which the code below and setExpanded use, so
    // it comes first.
    column->addWidget(buildHeader());
    column->addSpacing(16);

    // The progress row stays hidden except while files are copied.
    m_progressRow = new QWidget(content);
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 8);
    m_progressLabel = new QLabel(m_progressRow);
    m_progressLabel->setTextFormat(Qt::PlainText);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setAccessibleName(QStringLiteral("Copying files"));
    progressLayout->addWidget(m_progressLabel);
    progressLayout->addWidget(m_progress, 1);
    m_progressRow->hide();
    column->addWidget(m_progressRow);

    m_strips = new AttachmentStrips(content);
    column->addWidget(m_strips);
    column->addSpacing(8);
    // The strips raise requests only; opening viewers and removing images are done by the sheet.
    connect(m_strips, &AttachmentStrips::imageClicked, this, &NoteEditSheet::openImage);
    connect(m_strips, &AttachmentStrips::imageDeleteRequested, this, &NoteEditSheet::confirmRemoveImage);
    connect(m_strips, &AttachmentStrips::filesRowClicked, this, [this] { openList(true); });
    connect(m_strips, &AttachmentStrips::linksRowClicked, this, [this] { openList(false); });

    QFont field = fontSize13Field();
    m_title = new PlaceholderTextEdit(QStringLiteral("Title"), field, QStringLiteral("txtColorMain"), true, content);
    m_title->editor()->setAccessibleName(QStringLiteral("Title"));
    m_title->editor()->setReturnMovesFocus(true);
    // A long title wraps and the field grows with it, up to a few lines.
    m_title->editor()->setLineWrapMode(QTextEdit::WidgetWidth);
    m_title->editor()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The title's height follows its document: once now and on each change of the document's size.
    fitTitleHeight();
    connect(m_title->editor()->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &NoteEditSheet::fitTitleHeight);
    m_text = new PlaceholderTextEdit(QStringLiteral("Text"), field, QStringLiteral("txtColorMain"), false, content);
    m_text->editor()->setAccessibleName(QStringLiteral("Text"));
    m_text->editor()->setTabTyped(true);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_text, 1);
    column->addSpacing(8);
    // Both editors are bound after the model is filled, so each starts with the model's text.
    bindEditor(m_title, true);
    bindEditor(m_text, false);
    m_savingNotice->addField(m_title->editor());
    m_savingNotice->addField(m_text->editor());
    // Files dragged onto the sheet are attached, wherever they land.
    setAcceptDrops(true);
    // Both fields defer non-text data to the sheet, which attaches it or refuses it as
    // attachmentUseOf decides.
    for (ExactTextEdit *edit : {m_title->editor(), m_text->editor()})
        edit->setDataHandler([this](const QMimeData *mime) { return attachmentUseOf(mime); },
                             [this](const QMimeData *mime) { attachFrom(mime); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ScreenFrame(QStringLiteral("ScreenNoteEdit"), content, this));

    m_toasts = new ToastOverlay(this);
    const QIcon warning = symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), colorLimitWarningYellow());
    // Each toast is tied to a state flag: setting the flag shows it, and the overlay clears the
    // flag when the toast goes.
    m_toasts->bindToast(
        m_state, &NoteEditSheetState::showErrorTooLongTitle, &NoteEditSheetState::setShowErrorTooLongTitle,
        &NoteEditSheetState::showErrorTooLongTitleChanged, ToastOptions{2000, true, 0, ToastDisplayMode::banner},
        [warning] {
            return ToastContent{warning, QStringLiteral("Title length limit is %1").arg(noteTitleLimit), {}};
        });
    m_toasts->bindToast(
        m_state, &NoteEditSheetState::showErrorTooLongDescription, &NoteEditSheetState::setShowErrorTooLongDescription,
        &NoteEditSheetState::showErrorTooLongDescriptionChanged, ToastOptions{3000, true, 0, ToastDisplayMode::banner},
        [warning] {
            return ToastContent{warning, QStringLiteral("Description length limit is %1").arg(noteCommentLimit), {}};
        });
    // The model reports a text cut at its limit; the sheet turns that into the matching toast.
    connect(m_vm, &ViewModelNoteEdit::titleLimitExceeded, m_state, [this] { m_state->setShowErrorTooLongTitle(true); });
    connect(m_vm, &ViewModelNoteEdit::commentLimitExceeded, m_state,
            [this] { m_state->setShowErrorTooLongDescription(true); });
    connect(m_vm, &ViewModelNoteEdit::postIdChanged, this, &NoteEditSheet::updateHeaderTitle);
    m_vm->setWindowToasts(m_env.vmWindowAlertToast);
    // A save ends here both when it closes the sheet and when it keeps it open.
    connect(m_vm, &ViewModelNoteEdit::saveFinished, this, [this](ViewModelNoteEdit::SaveOutcome outcome) {
        if (m_closing)
            return; // left meanwhile: a refusal is told on the window
        const bool refused = explainRefusal(outcome);
        // A later save still being written decides what comes next.
        if (m_vm->isSaving())
            return;
        // The closing flag is cleared either way, re-enabling the commands; the sheet closes only
        // when the finished save was one meant to close and was not refused.
        const bool close = isSavingToClose();
        setSavingToClose(false);
        if (!refused && close)
            closeSheet();
    });
    // Files and links both change the strips and what can still be added.
    const auto listsChanged = [this] {
        updateAttachmentCommands();
        m_strips->setContent(m_vm->editFiles(), m_vm->editLinks());
    };
    connect(m_vm, &ViewModelNoteEdit::editLinksChanged, this, listsChanged);
    connect(m_vm, &ViewModelNoteEdit::editFilesChanged, this, listsChanged);
    m_strips->setContent(m_vm->editFiles(), m_vm->editLinks());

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
    connect(keyAction(this, Shortcut::saveNote, QStringLiteral("Done")), &QAction::triggered, this,
            &NoteEditSheet::saveAndClose);
    connect(keyAction(this, Shortcut::saveNoteAndStay, QStringLiteral("Save")), &QAction::triggered, this,
            &NoteEditSheet::saveAndStay);
    m_pasteKey = keyAction(this, Shortcut::pasteAttachments, QStringLiteral("Paste files"));
    connect(m_pasteKey, &QAction::triggered, this, &NoteEditSheet::pasteFromClipboard);
    // The paste button follows the clipboard, enabled only while it holds something to attach.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &NoteEditSheet::updateClipboardState);
    updateClipboardState();
    // Tracks which field has the focus, for the keys and the emoji picker.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { updateFocusedEditor(now); });

    // Sets the initial fixed size of 600×500 and the expand button's icon.
    setExpanded(false);
    updateHeaderTitle();
    updateAttachmentCommands();
    updateKeys();
    m_title->editor()->setFocus();
    // Set directly so the emoji picker has a field to insert into before any focus change arrives.
    m_lastEditor = m_title->editor();
}

ExactTextEdit *NoteEditSheet::titleEditor() const
{
    return m_title->editor();
}

ExactTextEdit *NoteEditSheet::textEditor() const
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
    row->addSpacing(8);
    m_savingNotice = new SavingNotice(header);
    row->addWidget(m_savingNotice);
    row->addStretch(1);

    m_expand = headerIconButton(QStringLiteral("arrow.down.left.and.arrow.up.right"), QStringLiteral("Expand"), header);
    connect(m_expand, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    row->addWidget(m_expand);
    row->addSpacing(8);

    m_dateButton = headerIconButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Insert date or time"), header);
    // The menu belongs to the button and the style to the menu, so each goes with its owner.
    m_dateMenu = new QMenu(m_dateButton);
    m_dateMenu->setStyle(new HintMenuStyle(m_dateMenu));
    // The items start without text; it is set each time the menu opens, so they show the current
    // date and time.
    QAction *dateItem =
        m_dateMenu->addAction(symbolIcon(QStringLiteral("calendar"), QStringLiteral("icColorLight")), QString());
    QAction *timeItem =
        m_dateMenu->addAction(symbolIcon(QStringLiteral("clock"), QStringLiteral("icColorLight")), QString());
    connect(dateItem, &QAction::triggered, this, &NoteEditSheet::insertDate);
    connect(timeItem, &QAction::triggered, this, &NoteEditSheet::insertTime);
    connect(m_dateMenu, &QMenu::aboutToShow, this, [dateItem, timeItem] {
        const QDateTime now = QDateTime::currentDateTime();
        // The label, then its key as a grey hint; "&" would make a mnemonic.
        const auto label = [](const QString &text) { return QString(text).replace(u'&', QStringLiteral("&&")); };
        dateItem->setText(label(formatEditDate(StorageUser().editDateFormatCustom(), now)) + QLatin1Char('\t') +
                          shortcutText(shortcutKeys(Shortcut::insertDate)));
        timeItem->setText(label(formatEditTime(now)) + QLatin1Char('\t') +
                          shortcutText(shortcutKeys(Shortcut::insertTime)));
    });
    m_dateButton->setMenu(m_dateMenu);
    m_dateButton->setPopupMode(QToolButton::InstantPopup);
    // The button opens the menu on click, without an arrow beside its icon.
    m_dateButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    row->addWidget(m_dateButton);
    row->addSpacing(4);

    m_emoji = headerIconButton(QStringLiteral("face.smiling"), QStringLiteral("Emoji"), header);
    m_emoji->setToolTip(QStringLiteral("Emoji"));
    connect(m_emoji, &QToolButton::clicked, this, &NoteEditSheet::openEmojiPicker);
    row->addWidget(m_emoji);
    row->addSpacing(8);

    m_paste = headerIconButton(QStringLiteral("doc.text.image"), QStringLiteral("Paste files"), header);
    m_paste->setToolTip(QStringLiteral("insert files/screenshot from clipboard (") +
                        shortcutText(shortcutKeys(Shortcut::pasteAttachments)) + QStringLiteral(")"));
    connect(m_paste, &QToolButton::clicked, this, &NoteEditSheet::pasteFromClipboard);
    row->addWidget(m_paste);
    row->addSpacing(8);
    m_attach = headerIconButton(QStringLiteral("paperclip"), QStringLiteral("Select Files"), header);
    connect(m_attach, &QToolButton::clicked, this, &NoteEditSheet::selectFiles);
    row->addWidget(m_attach);
    row->addSpacing(8);

    m_addLink = headerIconButton(QStringLiteral("link.badge.plus"), QStringLiteral("Add Link"), header);
    // An empty link id opens the link editor to add a link.
    connect(m_addLink, &QToolButton::clicked, this, [this] { editLink(QString()); });
    row->addWidget(m_addLink);
    row->addSpacing(16);

    m_done = new QPushButton(QStringLiteral("Done"), header);
    m_done->setAccessibleName(QStringLiteral("Done"));
    m_done->setFocusPolicy(Qt::TabFocus);
    m_done->setAutoDefault(false);
    m_done->setToolTip(shortcutText(shortcutKeys(Shortcut::saveNote)) + QStringLiteral(" / ") +
                       shortcutText(shortcutKeys(Shortcut::saveNoteAndStay)) + QStringLiteral(" (save without close)"));
    connect(m_done, &QPushButton::clicked, this, &NoteEditSheet::saveAndClose);
    row->addWidget(m_done);
    return header;
}

// ---- editors ----

void NoteEditSheet::fitTitleHeight()
{
    // Example: a document 20.3 px high with a 1 px frame gives 21 + 2 + 4 = 27, raised to 35;
    // content of 150 is held at 110 and the scroll bar appears.
    constexpr int minimumHeight = 35;
    constexpr int maximumHeight = 110;
    ExactTextEdit *edit = m_title->editor();
    const int content = static_cast<int>(std::ceil(edit->document()->size().height())) + 2 * edit->frameWidth() + 4;
    const int height = std::clamp(content, minimumHeight, maximumHeight);
    edit->setVerticalScrollBarPolicy(content > maximumHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_title->setFixedHeight(height);
}

void NoteEditSheet::bindEditor(PlaceholderTextEdit *editor, bool isTitle)
{
    ExactTextEdit *edit = editor->editor();
    // The sheet keeps the undo history (one step per change, none for the
    // cut at the limit); the editor's own would disagree with it.
    edit->setUndoRedoEnabled(false);
    edit->installEventFilter(this);
    // The field starts with the model's text for it.
    showInEditor(edit, isTitle ? m_vm->editTitle() : m_vm->editComment());
    // Typed text goes to the model, unless the change came from showInEditor putting the model's
    // text in.
    connect(editor, &PlaceholderTextEdit::textChanged, this, [this, isTitle](const QString &text) {
        if (m_showingModelText)
            return;
        if (isTitle)
            m_vm->userEditTitle(text);
        else
            m_vm->userEditComment(text);
    });
    // Model changes, such as undo, redo or a cut at the limit, come back into the field.
    connect(m_vm, isTitle ? &ViewModelNoteEdit::editTitleChanged : &ViewModelNoteEdit::editCommentChanged, this,
            [this, edit](const QString &text) { showInEditor(edit, text); });
}

void NoteEditSheet::showInEditor(ExactTextEdit *editor, const QString &text)
{
    // An equal text is the echo of the user's own typing; leaving it alone keeps the caret and
    // selection as they are.
    if (editor->exactText() == text)
        return;
    // After an undo or redo the caret follows the text it put back.
    const int position = m_vm->restoredCaret() >= 0 ? static_cast<int>(m_vm->restoredCaret())
                                                    : editor->textCursor().position();
    m_showingModelText = true;
    editor->setExactText(text);
    m_showingModelText = false;
    QTextCursor cursor = editor->textCursor();
    // characterCount counts the final paragraph separator, so the last valid position is count −
    // 1: a text cut to "abc" has count 4, and a caret at 10 moves to 3.
    cursor.setPosition(std::min<int>(position, editor->document()->characterCount() - 1));
    editor->setTextCursor(cursor);
}

bool NoteEditSheet::eventFilter(QObject *watched, QEvent *event)
{
    // A text editor claims the undo and redo keys for its own history, and
    // the paste key; the sheet's keys take them instead, the paste key only
    // for files or a bare picture (text goes into the field, also with a
    // picture beside it).
    if (event->type() == QEvent::ShortcutOverride && (watched == titleEditor() || watched == textEditor()) &&
        (isUndoOrRedoKey(static_cast<QKeyEvent *>(event)) ||
         (m_pasteKey->isEnabled() &&
          QKeySequence(static_cast<QKeyEvent *>(event)->keyCombination()) == shortcutKeys(Shortcut::pasteAttachments) &&
          pastedKindOf(QGuiApplication::clipboard()->mimeData()) != PastedKind::text))) {
        // Ignoring the override keeps the editor from claiming the key, so it reaches the sheet's
        // window actions.
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void NoteEditSheet::updateFocusedEditor(QWidget *now)
{
    // Focus moving to another window, or to nothing, leaves both pointers as they are.
    if (now == titleEditor() || now == textEditor())
        m_focusedEditor = m_lastEditor = static_cast<ExactTextEdit *>(now);
    else if (now && now->window() == this)
        m_focusedEditor = nullptr; // another control of the sheet; a menu keeps the editor
    updateKeys();
}

void NoteEditSheet::updateKeys()
{
    // The keys act only in a field, and not while a save that closes the sheet is written.
    const bool inEditor = !m_focusedEditor.isNull() && !isSavingToClose();
    m_undo->setEnabled(inEditor);
    m_redo->setEnabled(inEditor);
    m_insertDate->setEnabled(inEditor);
    m_insertTime->setEnabled(inEditor);
}

void NoteEditSheet::undo()
{
    // Each field has its own history in the model; with no field focused the key does nothing.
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
    // The date uses the user's own format, as the menu item shows it.
    insertAtCursor(formatEditDate(StorageUser().editDateFormatCustom(), QDateTime::currentDateTime()));
}

void NoteEditSheet::insertTime()
{
    insertAtCursor(formatEditTime(QDateTime::currentDateTime()));
}

void NoteEditSheet::openEmojiPicker()
{
    // The editor that had the focus last gets the emoji.
    QPointer<ExactTextEdit> target(m_focusedEditor ? m_focusedEditor.data() : m_lastEditor.data());
    auto *picker = new EmojiPicker(emojiCatalog(), this);
    connect(picker, &EmojiPicker::emojiChosen, this, [this, target](const QString &emoji) {
        if (!target)
            return;
        target->setFocus();
        // Set at once rather than waiting for the focus change, because insertAtCursor writes into
        // m_focusedEditor.
        m_focusedEditor = target;
        insertAtCursor(emoji);
    });
    picker->popUp(m_emoji);
}

void NoteEditSheet::insertAtCursor(const QString &text)
{
    // Nothing is inserted without a focused, writable field or with empty text.
    if (!m_focusedEditor || m_focusedEditor->isReadOnly() || text.isEmpty())
        return;
    // As if typed: replaces the selection, one undo step, within the limits.
    m_focusedEditor->insertExactText(text);
}

// ---- header ----

void NoteEditSheet::updateHeaderTitle()
{
    m_headerTitle->setText(m_vm->postId().isEmpty() ? QStringLiteral("Create Note") : QStringLiteral("Edit Note"));
    setWindowTitle(m_headerTitle->text()); // the window list and title bar name the sheet as its header does
}

void NoteEditSheet::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // Only the height changes; the icon and tooltip then offer the opposite change.
    setFixedSize(sheetWidth, expanded ? expandedHeight : collapsedHeight);
    m_expand->setIcon(symbolIcon(expanded ? QStringLiteral("arrow.up.right.and.arrow.down.left")
                                          : QStringLiteral("arrow.down.left.and.arrow.up.right"),
                                 QStringLiteral("icColorMain")));
    m_expand->setToolTip(shortcutText(shortcutKeys(expanded ? Shortcut::collapseSheet : Shortcut::expandSheet)));
}

NoteEditSheet::~NoteEditSheet()
{
    // A running copy stops before its next chunk, and its worker, which holds its own copy of the
    // pointer, deletes the files it staged.
    m_cancelStaging->store(true);
    // The child widgets go after this object has stopped being an edit
    // sheet, and their going moves the focus: the application's signals
    // must no longer reach it.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
}

void NoteEditSheet::updateAttachmentCommands()
{
    const bool editable = !isSavingToClose();
    // Links can be added only below the link limit.
    m_addLink->setEnabled(editable && m_vm->editLinks().size() < noteLinksLimit);
    // Files can be added only below the file limit and while no copy runs; the paste key follows
    // the paste button.
    const bool room = editable && m_vm->editFiles().size() < noteFilesLimit && !m_staging;
    m_paste->setEnabled(room && m_hasFileInClipboard);
    m_pasteKey->setEnabled(m_paste->isEnabled());
    m_attach->setEnabled(room);
}

void NoteEditSheet::updateClipboardState()
{
    // Read again on every clipboard change, then the commands are updated.
    m_hasFileInClipboard = clipboardHasAttachment(QGuiApplication::clipboard()->mimeData());
    updateAttachmentCommands();
}

void NoteEditSheet::pasteFromClipboard()
{
    // The key action and the button share this path, so the button's state decides for both.
    if (!m_paste->isEnabled())
        return;
    printLine(QStringLiteral("вставим из буфера"));
    attachFrom(QGuiApplication::clipboard()->mimeData());
}

ExactTextEdit::DataUse NoteEditSheet::attachmentUseOf(const QMimeData *mime) const
{
    // Text goes into the field; anything else is attached, or refused when the note can take no
    // more.
    if (pastedKindOf(mime) == PastedKind::text)
        return ExactTextEdit::DataUse::text;
    // The attach button is enabled while the note can take more and no copy runs.
    return m_attach->isEnabled() ? ExactTextEdit::DataUse::taken : ExactTextEdit::DataUse::refused;
}

bool NoteEditSheet::acceptAttachmentDrop(QDropEvent *event) const
{
    // Outside the text fields only attachments can be dropped: a copy.
    if (attachmentUseOf(event->mimeData()) != ExactTextEdit::DataUse::taken) {
        // An ignored drop shows the "not allowed" cursor.
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void NoteEditSheet::dragEnterEvent(QDragEnterEvent *event)
{
    // Judged once as the drag enters; dragMoveEvent reuses the answer.
    m_dragTakesAttachments = acceptAttachmentDrop(event);
}

void NoteEditSheet::dragMoveEvent(QDragMoveEvent *event)
{
    // As judged when the drag came in: each read of its data asks the
    // program it comes from.
    if (!m_dragTakesAttachments) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void NoteEditSheet::dropEvent(QDropEvent *event)
{
    // The drop is checked again, with the data as it is at the drop.
    if (acceptAttachmentDrop(event))
        attachFrom(event->mimeData());
}

void NoteEditSheet::attachFrom(const QMimeData *mime)
{
    // The paste button takes a picture that came with text, too.
    if (!m_attach->isEnabled() || !clipboardHasAttachment(mime))
        return;
    // Files: the local ones are copied off the main thread, and any others are counted and refused
    // with one message.
    if (pastedKindOf(mime) == PastedKind::files) {
        int others = 0;
        const QStringList files = localFilesOf(mime, &others);
        if (others > 0)
            showRefusals({QStringLiteral("Only files on this computer can be attached; a web address is not read as "
                                         "a file.")});
        if (!files.isEmpty())
            startStaging(files);
        return;
    }
    // Web addresses that came with a picture (a copied web image) are no files.
    if (!mime || !mime->hasImage())
        return;
    // Room is what the note can still take; the image is saved here, on the main thread.
    const StagingRequest request{StorageUser().uid(), m_vm->postId(),
                                 static_cast<int>(noteFilesLimit - m_vm->editFiles().size())};
    QString refusal;
    if (const std::optional<FileUiTemp> image = stageImage(qvariant_cast<QImage>(mime->imageData()), request, &refusal))
        m_vm->addStagedFiles({*image});
    else if (!refusal.isEmpty())
        showRefusals({refusal});
}

void NoteEditSheet::selectFiles()
{
    if (!m_attach->isEnabled())
        return;
    auto *dialog = new QFileDialog(this, QStringLiteral("Select Files"));
    dialog->setObjectName(QStringLiteral("selectFiles"));
    // Only existing files; the chosen paths go to startStaging when the dialog is accepted, and
    // the dialog deletes itself.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Select Files"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, &NoteEditSheet::startStaging);
    dialog->open();
}

void NoteEditSheet::startStaging(const QStringList &paths)
{
    // One copy at a time; a second selection while one runs is dropped.
    if (paths.isEmpty() || m_staging)
        return;
    m_staging = true;
    updateAttachmentCommands();
    // Progress is shown in thousandths of the whole batch.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progressLabel->setText(QStringLiteral("Copying files"));
    m_progressRow->show();
    const StagingRequest request{StorageUser().uid(), m_vm->postId(),
                                 static_cast<int>(noteFilesLimit - m_vm->editFiles().size())};
    const auto cancel = m_cancelStaging;
    // The copies run off the main thread; their progress and their end come
    // back to the sheet, and are dropped once it is gone.
    const StagingProgress progress =
        completeOn<qint64, qint64, QString>(this, [this](qint64 done, qint64 total, const QString &fileName) {
            showStagingProgress(done, total, fileName);
        });
    const auto finished =
        completeOn<StagingOutcome>(this, [this](const StagingOutcome &outcome) { finishStaging(outcome); });
    runUserInitiated([paths, request, cancel, progress, finished] {
        StagingOutcome outcome = stageFiles(paths, request, progress, cancel.get());
        // The flag is set only when the sheet is destroyed, so copies made for a sheet that is
        // gone are removed.
        if (cancel->load()) {
            // The sheet is gone: nobody will list these copies.
            for (const FileUiTemp &file : outcome.staged)
                deleteFileIfExists(file.fileTmpPath);
            return;
        }
        finished(outcome);
    });
}

void NoteEditSheet::showStagingProgress(qint64 done, qint64 total, const QString &fileName)
{
    // Progress that arrives after the copy finished is ignored.
    if (!m_staging)
        return;
    m_progressLabel->setText(QStringLiteral("Copying %1").arg(shownName(fileName)));
    // Computed in 64 bits: 4 MiB done of 5 MiB gives 4194304 × 1000 / 5242880 = 800.
    m_progress->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
}

void NoteEditSheet::finishStaging(const StagingOutcome &outcome)
{
    m_staging = false;
    m_progressRow->hide();
    // Staged files are added even when some others were refused, and the refusals are then shown
    // together.
    m_vm->addStagedFiles(outcome.staged);
    updateAttachmentCommands();
    if (!outcome.refusals.isEmpty())
        showRefusals(outcome.refusals);
}

void NoteEditSheet::showRefusals(const QStringList &refusals)
{
    // One box lists every refusal, one per line; it deletes itself when closed.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Not Attached"),
                                QStringLiteral("Some files were not attached"), QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("notAttached"));
    box->setInformativeText(refusals.join(QLatin1Char('\n')));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void NoteEditSheet::confirmRemoveImage(const FileUiTemp &file)
{
    // The image is removed from the model by its fileId only after the user confirms.
    openRemoveConfirmation(this, QStringLiteral("confirmRemove"), QStringLiteral("Confirm Remove"),
                           shownName(file.fileName), [this, fileId = file.fileId] { m_vm->removeEditFile(fileId); });
}

void NoteEditSheet::openImage(const FileUiTemp &file)
{
    // The viewer's image popover over the edit: it can delete the image.
    if (m_state->isPopoverOpen(NoteEditSheetState::Popover::imageViewer) || !m_env.hooks ||
        !m_env.hooks->imageViewerPopover)
        return;
    // The callback may come after the sheet is gone; the QPointer then drops it.
    QPointer<ViewModelNoteEdit> model(m_vm);
    QDialog *popover = m_env.hooks->imageViewerPopover(
        m_vm->editFiles(), file, m_vm->postId(),
        [model](const QList<FileUiTemp> &files) {
            if (model)
                model->setEditFiles(files);
        },
        m_env, this);
    trackPopover(popover, NoteEditSheetState::Popover::imageViewer);
}

void NoteEditSheet::openList(bool files)
{
    // The files list and the links list are tracked as separate popovers, each opened once at a
    // time.
    const auto popover = files ? NoteEditSheetState::Popover::filesViewer : NoteEditSheetState::Popover::linksViewer;
    if (m_state->isPopoverOpen(popover) || !m_env.hooks)
        return;
    QPointer<ViewModelNoteEdit> model(m_vm);
    QDialog *sheet = nullptr;
    if (files && m_env.hooks->editFilesSheet) {
        // The attachments that are not images, as rows not yet downloaded.
        QList<FileUiTempDownloaded> rows;
        for (const FileUiTemp &file : m_vm->editFiles())
            if (!isImageAttachment(file))
                rows << file.notDownloadedRow();
        sheet = m_env.hooks->editFilesSheet(
            rows,
            [model](const QString &fileId) {
                if (model)
                    model->removeEditFile(fileId);
            },
            m_env, this);
    } else if (!files && m_env.hooks->editLinksSheet) {
        // The link editor opens over the links sheet.
        auto over = std::make_shared<QPointer<QDialog>>();
        const EditLinksSheet links = m_env.hooks->editLinksSheet(
            m_vm->editLinks(), [this, over](const QString &linkId) { editLink(linkId, *over); },
            [model](const QList<LinkLite> &links) {
                if (model)
                    model->setEditLinks(links);
            },
            m_env, this);
        sheet = links.sheet;
        *over = sheet;
        if (sheet && links.showLinks) {
            // The sheet shows the list again after the link editor changed it.
            connect(m_vm, &ViewModelNoteEdit::editLinksChanged, sheet,
                    [this, showLinks = links.showLinks] { showLinks(m_vm->editLinks()); });
        }
    }
    trackPopover(sheet, popover);
}

void NoteEditSheet::trackPopover(QDialog *popover, NoteEditSheetState::Popover which)
{
    // A null popover is not tracked, so it does not block later opening.
    if (!popover)
        return;
    m_state->setPopoverOpen(which, true);
    connect(popover, &QDialog::finished, this, [this, which] { m_state->setPopoverOpen(which, false); });
}

void NoteEditSheet::editLink(const QString &linkId, QWidget *over)
{
    // One link editor at a time.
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
        m_env.vmGlobal, over ? over : this);
    m_state->setPopoverOpen(NoteEditSheetState::Popover::editLink, true);
    connect(editor, &QDialog::finished, this,
            [this] { m_state->setPopoverOpen(NoteEditSheetState::Popover::editLink, false); });
}

// ---- saving and leaving ----

void NoteEditSheet::saveAndClose()
{
    // Files still being copied would be left out of the note.
    if (m_state->anyPopoverOpen() || m_staging || isSavingToClose())
        return;
    // A save that is being written closes the sheet when it finishes; a refused one keeps it open
    // with the reason shown; any other outcome closes it now.
    const ViewModelNoteEdit::SaveOutcome outcome = m_vm->saveAndSyncNote(false);
    if (outcome == ViewModelNoteEdit::SaveOutcome::saving) {
        // The edit stays until the store took it, and nothing more is typed
        // into it: the sheet closes then.
        setSavingToClose(true);
        return;
    }
    if (explainRefusal(outcome))
        return;
    closeSheet();
}

void NoteEditSheet::saveAndStay()
{
    if (m_state->anyPopoverOpen() || m_staging || isSavingToClose())
        return;
    // The sheet stays open whatever the outcome; only a refusal is told.
    explainRefusal(m_vm->saveAndSyncNote(true));
}

bool NoteEditSheet::isSavingToClose() const
{
    // The saving notice's state is the flag: it shows while a closing save is written.
    return m_savingNotice->isSaving();
}

void NoteEditSheet::setSavingToClose(bool saving)
{
    if (saving == isSavingToClose())
        return;
    m_savingNotice->setSaving(saving);
    // The date menu, emoji, Done and the strips stop while the sheet waits to close; the
    // attachment commands and keys follow through their own updates.
    for (QWidget *command : {static_cast<QWidget *>(m_dateButton), static_cast<QWidget *>(m_emoji),
                             static_cast<QWidget *>(m_done), static_cast<QWidget *>(m_strips)})
        command->setEnabled(!saving);
    updateAttachmentCommands();
    updateKeys();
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
        // A deleted note has its own message and no title or text here.
        showNoteWasDeleted(this);
        return true;
    case ViewModelNoteEdit::SaveOutcome::parentMissing:
        title = QStringLiteral("Parent Note Was Deleted");
        message = QStringLiteral("The note this one was to go under no longer exists. Save again to keep it at the "
                                 "top level of the storage.");
        break;
    case ViewModelNoteEdit::SaveOutcome::refused:
        title = QStringLiteral("Note Not Saved");
        // The refusal text comes from the model when it has one; otherwise the message is empty.
        message = m_vm->refusal() ? refusedWriteText(*m_vm->refusal()) : QString();
        break;
    default:
        return false;
    }
    showSaveRefusal(this, title, message);
    return true;
}

void NoteEditSheet::reject()
{
    // After closeSheet the sheet is already going; Escape and the close button do nothing more.
    if (m_closing)
        return;
    // While the save that closes the sheet is written there is nothing to
    // leave unsaved: the sheet goes, and a refusal is told on the window.
    if (!m_vm->hasChanges() || isSavingToClose()) {
        m_vm->discardEdit();
        closeSheet();
        return;
    }
    // The QPointer keeps the answer from reaching a sheet deleted while the question was open.
    askExitWithoutSaving(this, [sheet = QPointer<NoteEditSheet>(this)] {
        if (!sheet)
            return;
        sheet->m_vm->discardEdit();
        sheet->closeSheet();
    });
}

void NoteEditSheet::closeEvent(QCloseEvent *event)
{
    // The window's close button asks like Escape does.
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    // The event is refused here, so the sheet closes only through closeSheet.
    event->ignore();
    reject();
}

void NoteEditSheet::closeSheet()
{
    // Set first, so the close that done() brings about passes closeEvent and a later saveFinished
    // is ignored.
    m_closing = true;
    // The opener reads the saved note's postId from this property, a new note's included.
    setProperty(savedNoteProperty, m_vm->postId()); // a new note has one once saved
    m_vm->clear();
    done(QDialog::Accepted);
}

namespace
{

// Opens the sheet over `shown`; when a text opened shortened, the question
// "Note Too Long to Edit" comes first and is returned instead.
QDialog *openShown(const NoteEditValues &shown, ShortenedTexts shortened, const WindowEnv &env, QWidget *parentWindow,
                   const std::optional<EditableNoteTexts> &storedTexts = std::nullopt)
{
    // The sheet deletes itself when closed; storedTexts go along so the model can tell an
    // untouched shortened text from a changed one.
    const auto open = [env, parentWindow, storedTexts](const NoteEditValues &values, ShortenedTexts cut) {
        auto *sheet = new NoteEditSheet(values, env, parentWindow, cut, storedTexts);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return sheet;
    };
    QStringList overLimit;
    // One line per shortened text: a shortened title and text give two lines.
    if (shortened.title)
        overLimit << overLimitLine(QStringLiteral("title"), noteTitleLimit);
    if (shortened.comment)
        overLimit << overLimitLine(QStringLiteral("text"), noteCommentLimit);
    // Nothing shortened: the sheet opens at once and is returned.
    if (overLimit.isEmpty())
        return open(shown, shortened);
    return askToEditShortened(
        overLimit, [shown, shortened, open] { open(shown, shortened); }, parentWindow);
}

// The values with the stored texts as the editor takes them.
NoteEditValues withTexts(NoteEditValues values, const EditableNoteTexts &texts, ShortenedTexts *shortened)
{
    values.title = texts.title.text;
    values.comment = texts.comment.text;
    *shortened = ShortenedTexts{texts.title.shortened, texts.comment.shortened};
    return values;
}

// The object name that marks a window whose long note is still being read.
const char readingName[] = "noteEditReading";

// A note holding long texts, read off the main thread (on a connection of
// its own, not behind the background context's work): the question or the
// sheet opens once it is read, if the user may still edit the note. One
// such read at a time per window: the key pressed again meanwhile opens
// nothing more.
void openLongNote(const QString &postId, const WindowEnv &env, QWidget *parentWindow)
{
    // A read already running for this window, found by its marker, makes this call do nothing.
    if (parentWindow->findChild<QObject *>(QLatin1String(readingName), Qt::FindDirectChildrenOnly))
        return;
    // The marker is a child of the window: if the window goes, the marker and the delivery of the
    // result go with it.
    auto *reading = new QObject(parentWindow);
    reading->setObjectName(QLatin1String(readingName));
    // The uid is taken when the read starts and checked against the note once it is read.
    const QString uid = StorageUser().uid();
    using Read = StoreResult<std::optional<NoteForEdit>>;
    const auto opened = completeOn<Read>(reading, [reading, env, parentWindow, uid](const Read &read) {
        // The marker goes as soon as the result is in, so the key can open a note again.
        delete reading;
        if (!read) {
            reportError(read.error().description, TSY_CONTEXT("openNoteEditSheet(_:_:_:)"));
            return;
        }
        // Deleted, moved to the bin or no longer the user's meanwhile.
        if (!read.value() || !isEditableBy(read.value()->note, uid))
            return;
        const NoteForEdit &found = *read.value();
        ShortenedTexts shortened;
        const NoteEditValues shown =
            withTexts(NoteEditValues{found.note.postId, found.note.idParent, found.note.isOnWorkroomFirstLevel,
                                     QString(), QString(), found.linksAndFiles.links, found.linksAndFiles.files},
                      found.texts, &shortened);
        QDialog *dialog = openShown(shown, shortened, env, parentWindow, found.texts);
        // The sheet counts itself as open; the question, which its opener
        // counts when it comes at once, is counted here.
        if (env.vmGlobal && qobject_cast<QMessageBox *>(dialog))
            new PopoverVisibleGuard(env.vmGlobal, dialog);
    });
    // Without a context the result is empty, and nothing opens, as for a note gone meanwhile.
    readOnOwnConnection(*env.store, [postId, opened](StoreContext *context) {
        opened(context ? readNoteForEdit(*context, postId) : Read(std::optional<NoteForEdit>()));
    });
}

} // namespace

QDialog *openNoteEditSheet(const NoteEditValues &values, const WindowEnv &env, QWidget *parentWindow)
{
    // A new note, or no store, opens at once with no texts shortened.
    if (values.postId.isEmpty() || !env.store)
        return openShown(values, {}, env, parentWindow);
    // A note with long texts is read off the main thread when there is a window to mark; the sheet
    // or question then opens later, so nullptr is returned.
    if (parentWindow && holdLongTexts(env.store->viewContext(), Predicate::equals("postId", values.postId))) {
        openLongNote(values.postId, env, parentWindow);
        return nullptr;
    }
    // A note from the service may hold more than the editor takes: only
    // the start of such a text is read, and nothing is cut in the store
    // unless the user changes it and saves.
    NoteEditValues shown = values;
    ShortenedTexts shortened;
    const auto texts = readEditableNoteTexts(env.store->viewContext(), values.postId);
    // A failed read is reported and the sheet opens on the values as given, nothing shortened; a
    // note with no stored texts opens on them too.
    if (!texts)
        reportError(texts.error().description, TSY_CONTEXT("openNoteEditSheet(_:_:_:)"));
    else if (const std::optional<EditableNoteTexts> &read = texts.value())
        shown = withTexts(values, *read, &shortened);
    return openShown(shown, shortened, env, parentWindow);
}

} // namespace tsy
