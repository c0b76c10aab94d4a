#include "NoteViewerScreen.h"

#include "ImagesContainer.h"
#include "RowWidgets.h"
#include "app/GlobalViewModels.h"
#include "app/NavigationStack.h"
#include "app/Router.h"
#include "app/ScreenToolbar.h"
#include "app/ScreenView.h"
#include "app/SharedViews.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "platform/Log.h"
#include "store/LiveListModel.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/StorageUser.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>
#include <cstdio>

namespace tsy
{

namespace
{
const char *hintProperty = "hintLabel";

// A row of the list: the content centred, at most maxWidth wide (0: no limit).
QWidget *centred(QWidget *content, int maxWidth, int top, int bottom)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, top, 0, bottom);
    layout->setSpacing(0);
    if (maxWidth > 0) {
        content->setMaximumWidth(maxWidth);
        layout->addStretch(1);
        layout->addWidget(content, 100);
        layout->addStretch(1);
    } else {
        layout->addWidget(content, 1);
    }
    return row;
}

QLabel *hintText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(fontSize13());
    followNamedColor(label, QPalette::WindowText, QStringLiteral("txtColorLight"));
    return label;
}

// One hint: the label, then its keys and texts (a text starts with "#").
QWidget *hint(const QString &label, const QStringList &parts)
{
    auto *row = new QWidget;
    row->setProperty(hintProperty, label);
    row->setAccessibleName(label + QStringLiteral(": ") +
                           QStringList(parts).replaceInStrings(QStringLiteral("#"), QString()).join(QLatin1Char(' ')));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    QLabel *name = hintText(label);
    name->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(name);
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1Char('#'))) {
            QLabel *text = hintText(part.mid(1));
            if (part != QStringLiteral("#+ note click"))
                text->setContentsMargins(4, 0, 4, 0);
            layout->addWidget(text);
        } else {
            layout->addWidget(new TextLikeKeyboardKey(part));
            static const QStringList modifiers = {QStringLiteral("Ctrl"), QStringLiteral("Shift"),
                                                  QStringLiteral("Alt")};
            if (modifiers.contains(part))
                layout->addSpacing(4);
        }
    }
    layout->addStretch(1);
    return row;
}

QStringList keysOf(Shortcut shortcut)
{
    return shortcutKeyNames(shortcutKeys(shortcut));
}

// The image tiles drawn in a list, row by row from the top.
QList<QWidget *> tilesIn(QAbstractItemView *list)
{
    QList<ImagesContainer *> strips = list->viewport()->findChildren<ImagesContainer *>(Qt::FindDirectChildrenOnly);
    std::sort(strips.begin(), strips.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QList<QWidget *> tiles;
    for (ImagesContainer *strip : std::as_const(strips))
        for (ImageStripTile *tile : strip->tiles())
            tiles << tile;
    return tiles;
}

// As the browser's main row: a text far past a note's limits shows its start,
// not a 20 MB label laid out whole. The viewer reads no more of it.
constexpr int shownTextLimit = 40000;
} // namespace

NoteViewerScreen::NoteViewerScreen(const QString &postId, const WindowEnv &env, QWidget *parent)
    : QWidget(parent), m_postId(postId), m_env(env),
      m_main(new LiveListModel(
          *env.store,
          LiveQuery<Notes>()
              .keyedBy("postId")
              .cuttingTexts({{QStringLiteral("title"), QStringLiteral("comment"), QStringLiteral("privateComment")},
                             shownTextLimit})
              .inKeyOrder({postId})
              .firstReadingLargeRowsInBackground(),
          this)),
      m_scroll(new QScrollArea), m_addButton(new QPushButton(QStringLiteral("Add"))), m_mainRowHolder(new QWidget),
      m_notesLabel(new QLabel(QStringLiteral("NOTES"))), m_addNoteButton(new QPushButton(QStringLiteral("Add Note"))),
      m_childRows(new QWidget), m_hints(new QWidget)
{
    printLine(QStringLiteral("открывается PostId: ") + postId);
    setMinimumSize(400, 400);
    setAutoFillBackground(true);
    followNamedColor(this, QPalette::Window, QStringLiteral("bgColorMain"));

    // The toolbar's "Add".
    const QString addHelp = shortcutText(shortcutKeys(Shortcut::newNote));
    m_addButton->setToolTip(addHelp);
    m_addButton->setAccessibleName(QStringLiteral("Add"));
    m_addButton->setAutoDefault(false);
    m_addButton->setFocusPolicy(Qt::TabFocus); // a click leaves the focus with the note
    connect(m_addButton, &QPushButton::clicked, this, [this] { openCreateChildNote(); });
    m_toolbar = new ScreenToolbar(QStringLiteral("Note"), this, env.window);
    m_toolbar->setObjectName(QStringLiteral("noteToolbar"));
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_addAction = m_toolbar->addWidget(m_addButton);

    // The list.
    auto *list = new QWidget;
    m_column = new QVBoxLayout(list);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *mainLayout = new QVBoxLayout(m_mainRowHolder);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_mainRowHolder);

    m_notesLabel->setFont(fontSize13());
    m_notesLabel->setContentsMargins(0, 8, 0, 8);
    followNamedColor(m_notesLabel, QPalette::WindowText, QStringLiteral("txtColorLight"));
    m_addNoteButton->setToolTip(addHelp);
    m_addNoteButton->setAccessibleName(QStringLiteral("Add Note"));
    m_addNoteButton->setAutoDefault(false);
    connect(m_addNoteButton, &QPushButton::clicked, this, [this] { openCreateChildNote(); });
    auto *header = new QWidget;
    header->setMinimumHeight(32);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    headerLayout->addWidget(m_notesLabel);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_addNoteButton);
    m_column->addWidget(centred(header, 600, 0, 0));

    auto *childLayout = new QVBoxLayout(m_childRows);
    childLayout->setContentsMargins(0, 0, 0, 0);
    childLayout->setSpacing(0);
    m_column->addWidget(m_childRows);

    auto *hintsLayout = new QVBoxLayout(m_hints);
    hintsLayout->setContentsMargins(0, 0, 0, 0);
    hintsLayout->setSpacing(0);
    m_column->addWidget(centred(m_hints, 600, 24, 24));
    m_column->addStretch(1);

    list->setAutoFillBackground(false);
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own (it has no name and draws no focus): Tab goes
    // to the controls it holds, and it scrolls them into view.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    if (!m_toolbar->inWindow()) // on its own (no window to hold the toolbar): above the content
        contentLayout->addWidget(m_toolbar);
    contentLayout->addWidget(m_scroll, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScreenFrame(QStringLiteral("ScreenNoteViewer"), content));

    connect(m_main, &LiveListModel::refreshed, this, &NoteViewerScreen::onStoreChanged);
    connect(m_main, &QAbstractItemModel::modelReset, this, &NoteViewerScreen::onStoreChanged);
    // The rows' owner, sign-in and path decide what is offered too.
    connect(env.router, &Router::pathChanged, this, &NoteViewerScreen::rebuildHints);
    bindKeys();

    const auto note = mainNote();
    m_hadNote = note.has_value();
    if (note)
        m_lastStatus = note->idPostStatus;
    m_shownEditable = isMainNoteEditable();
    buildMainRow();
    buildChildRows();
    orderTabStops();
    updateEditable();
    rebuildHints();
}

NoteViewerScreen::~NoteViewerScreen()
{
    if (m_ownsTitle && m_env.window && m_env.window->windowTitle() == title())
        m_env.window->setWindowTitle(m_titleBefore);
}

std::optional<Notes> NoteViewerScreen::mainNote() const
{
    if (m_main->rowCount() == 0)
        return std::nullopt;
    return m_main->rowAt<Notes>(0);
}

QStringList NoteViewerScreen::childIds() const
{
    QStringList ids;
    const QAbstractItemModel *model = m_childList ? m_childList->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row)
        ids << model->index(row, 0).data(LiveListModel::keyRole).toString();
    return ids;
}

bool NoteViewerScreen::isMainNoteEditable() const
{
    const auto note = mainNote();
    return note && isEditableBy(*note, StorageUser().uid());
}

QString NoteViewerScreen::title() const
{
    return noteDisplayTitle(mainNote());
}

void NoteViewerScreen::onStoreChanged()
{
    if (m_closed)
        return;
    const auto note = mainNote();
    const bool hadNote = m_hadNote;
    const auto lastStatus = m_lastStatus;
    m_hadNote = note.has_value();
    m_lastStatus = note ? std::optional<qint16>(note->idPostStatus) : std::nullopt;

    updatePlainMainRow();
    if (hadNote != note.has_value() || isMainNoteEditable() != m_shownEditable) {
        m_shownEditable = isMainNoteEditable();
        updateEditable();
        rebuildHints();
    }
    updateTitle();

    // A note deleted for good, a note back from the bin, or a note a
    // synchronisation moved to the bin leaves the path it was pushed on.
    const bool deleted = hadNote && !note;
    const bool restored = lastStatus && note && *lastStatus == PostStatus::inBin && isActiveNote(*note);
    const bool binned = lastStatus && note && *lastStatus == PostStatus::active && isInBin(*note);
    if (deleted || restored || binned)
        leavePath(); // may delete this viewer: nothing follows
}

bool NoteViewerScreen::isPushed() const
{
    // A root screen is built before its stack; a pushed one inside it, just
    // before the stack lists it (-1 then).
    if (const NavigationStack *stack = NavigationStack::of(this))
        return stack->depthOf(this) != 0;
    return m_env.router && !m_env.router->isEmpty();
}

void NoteViewerScreen::leavePath()
{
    if (NavigationStack *stack = NavigationStack::of(this))
        stack->pop(this);
}

void NoteViewerScreen::buildMainRow()
{
    QWidget *row = nullptr;
    if (m_env.hooks && m_env.hooks->noteRow)
        row = m_env.hooks->noteRow(m_postId, ItemNoteType::note_main, m_env, nullptr);
    if (!row) {
        // Without the browser: the note's texts, kept current here.
        row = new QWidget;
        auto *layout = new QVBoxLayout(row);
        layout->setContentsMargins(16, 8, 16, 8);
        m_plainTitle = new QLabel;
        m_plainComment = new QLabel;
        for (QLabel *label : {m_plainTitle, m_plainComment}) {
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            followNamedColor(label, QPalette::WindowText, QStringLiteral("txtColorMain"));
            layout->addWidget(label);
        }
        QFont bold = m_plainTitle->font();
        bold.setBold(true);
        m_plainTitle->setFont(bold);
        updatePlainMainRow();
    }
    if (row->focusPolicy() != Qt::NoFocus)
        m_mainRowFocus = row;
    if (auto *view = qobject_cast<QAbstractItemView *>(row)) {
        // Told apart from the list of its children.
        view->setAccessibleName(QStringLiteral("Note"));
        view->viewport()->installEventFilter(this);
    }
    m_mainRow = centred(row, 0, 16, 16);
    m_mainRowHolder->layout()->addWidget(m_mainRow);
}

void NoteViewerScreen::updatePlainMainRow()
{
    if (!m_plainTitle)
        return;
    const auto note = mainNote(); // its texts cut at shownTextLimit
    const QString title = note ? note->title : QString();
    const QString comment = note ? note->comment : QString();
    m_plainTitle->setText(title.isEmpty() ? comment : title);
    m_plainComment->setText(title.isEmpty() ? QString() : comment);
    m_plainComment->setVisible(!title.isEmpty() && !comment.isEmpty());
    m_plainTitle->parentWidget()->setAccessibleName(noteDisplayTitle(note));
}

void NoteViewerScreen::buildChildRows()
{
    QWidget *rows = nullptr;
    if (m_env.hooks && m_env.hooks->childNotesList)
        rows = m_env.hooks->childNotesList(m_postId, m_env, nullptr);
    if (!rows) {
        // Without the browser: the children's titles, a click opens one.
        auto *model = new LiveListModel(
            *m_env.store,
            LiveQuery<Notes>::of(childNotesFetchRequest(m_postId)).columns({QStringLiteral("title")}).keyedBy("postId"),
            this);
        auto *list = new QListView;
        list->setObjectName(QStringLiteral("childNotesList"));
        list->setModel(model);
        list->setFrameShape(QFrame::NoFrame);
        list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(list, &QListView::activated, this, [this](const QModelIndex &index) {
            if (m_env.router)
                m_env.router->pushNoteViewer(index.data(LiveListModel::keyRole).toString());
        });
        rows = list;
    }
    m_childList = qobject_cast<QAbstractItemView *>(rows);
    if (m_childList) {
        m_childList->setAccessibleName(QStringLiteral("Child notes"));
        m_childList->viewport()->installEventFilter(this);
    }
    if (m_childList && m_childList->model()) {
        QAbstractItemModel *model = m_childList->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &NoteViewerScreen::updateNotesLabel);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &NoteViewerScreen::updateNotesLabel);
        connect(model, &QAbstractItemModel::modelReset, this, &NoteViewerScreen::updateNotesLabel);
    }
    m_childRows->layout()->addWidget(centred(rows, 600, 0, 0));
}

bool NoteViewerScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A row's image strip is made when the row shows, and again when its
    // pictures change: its tiles join the Tab order where they are drawn,
    // as the strip shows (placed and whole by then: a Tab right after finds
    // them), and once more after the turn that made it.
    if (event->type() == QEvent::ChildPolished)
        orderTabStops();
    if (event->type() == QEvent::ChildAdded && !m_tabOrderQueued) {
        m_tabOrderQueued = true;
        QMetaObject::invokeMethod(this, &NoteViewerScreen::orderTabStops, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void NoteViewerScreen::orderTabStops()
{
    m_tabOrderQueued = false;
    // Tab follows the page: the note's row and its pictures, "Add Note", then
    // the children and theirs.
    QList<QWidget *> stops;
    if (m_mainRowFocus) {
        stops << m_mainRowFocus;
        if (auto *view = qobject_cast<QAbstractItemView *>(m_mainRowFocus.data()))
            stops << tilesIn(view);
    }
    stops << m_addNoteButton;
    if (m_childList)
        stops << m_childList << tilesIn(m_childList);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void NoteViewerScreen::updateEditable()
{
    const bool editable = isMainNoteEditable();
    m_addAction->setVisible(editable);
    m_addNoteButton->setVisible(editable);
    if (m_mainRow)
        m_mainRow->setVisible(m_hadNote);
    updateNotesLabel();
}

void NoteViewerScreen::updateNotesLabel()
{
    const bool hasChildren = m_childList && m_childList->model() && m_childList->model()->rowCount() > 0;
    m_notesLabel->setVisible(m_hadNote && (isMainNoteEditable() || hasChildren));
    // An empty list shows nothing: no Tab stop either.
    if (!m_childList)
        return;
    m_childList->setFocusPolicy(hasChildren ? Qt::StrongFocus : Qt::NoFocus);
    if (!hasChildren && m_childList->hasFocus())
        handKeysFromEmptyChildList();
}

void NoteViewerScreen::handKeysFromEmptyChildList()
{
    // The last child left while the keys were on it: they go to the note's
    // own row, or to "Add Note", whose focus a reader hears.
    for (QWidget *next : {m_mainRowFocus.data(), static_cast<QWidget *>(m_addNoteButton)})
        if (next && next->isVisibleTo(this) && next->isEnabled() && next->focusPolicy() != Qt::NoFocus) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    focusNextChild();
}

void NoteViewerScreen::rebuildHints()
{
    QLayout *layout = m_hints->layout();
    dropRowWidgets(layout);
    const bool editable = isMainNoteEditable();
    const bool pushed = isPushed();
    const QString ctrl = modifierKeyName(Qt::ControlModifier);
    QList<QWidget *> rows;
    if (editable) {
        rows << hint(QStringLiteral("Edit Main Note"), keysOf(Shortcut::editNote));
        rows << hint(QStringLiteral("Edit Main Note Comment"), keysOf(Shortcut::editPrivateComment));
    }
    rows << hint(QStringLiteral("Delete Main Note"), keysOf(Shortcut::deleteNote));
    if (editable) {
        rows << hint(QStringLiteral("Edit Note"),
                     {modifierKeyName(editNoteClickModifier), QStringLiteral("#+ note click")});
        rows << hint(QStringLiteral("Add Child Note"), keysOf(Shortcut::newNote));
    }
    rows << hint(QStringLiteral("Open Note by list position"),
                 {ctrl, QStringLiteral("1"), QStringLiteral("#..."), QStringLiteral("5")});
    rows << hint(QStringLiteral("Open in New Window"), {ctrl, QStringLiteral("#+ note click")});
    if (pushed)
        rows << hint(QStringLiteral("Navigate Back"), keysOf(Shortcut::navigateBack));
    rows << hint(QStringLiteral("Scroll to top / bottom"),
                 {ctrl, QStringLiteral("↑"), QStringLiteral("#/"), QStringLiteral("↓")});
    for (QWidget *row : rows)
        layout->addWidget(row);
    if (!rows.isEmpty())
        rows.last()->layout()->setContentsMargins(0, 0, 0, 8);
}

QStringList NoteViewerScreen::hintLabels() const
{
    QStringList labels;
    for (int i = 0; i < m_hints->layout()->count(); ++i)
        if (QWidget *row = m_hints->layout()->itemAt(i)->widget())
            labels << row->property(hintProperty).toString();
    return labels;
}

void NoteViewerScreen::updateTitle()
{
    if (!isVisible() || !m_env.window)
        return;
    if (!m_ownsTitle) {
        m_titleBefore = m_env.window->windowTitle();
        m_ownsTitle = true;
    }
    m_env.window->setWindowTitle(title());
    setAccessibleName(title());
}

void NoteViewerScreen::closeEvent(QCloseEvent *event)
{
    m_closed = true;
    QWidget::closeEvent(event);
}

void NoteViewerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTitle();
    // The note's keys act while the focus is inside it: a window opening on
    // the note, or a screen popped back to it, puts the focus here rather
    // than in the window's toolbar.
    QWidget *focused = window()->focusWidget();
    if (!focused || !isAncestorOf(focused))
        focusFirstRow();
}

void NoteViewerScreen::focusFirstRow()
{
    // The note's own row; without the note, its first child; without any,
    // the viewer itself (named by the note's title).
    const auto rowOf = [](QAbstractItemView *view) -> QAbstractItemView * {
        if (!view || !view->isVisibleTo(view->window()) || !view->model() || view->model()->rowCount() == 0)
            return nullptr;
        if (!view->currentIndex().isValid())
            view->setCurrentIndex(view->model()->index(0, 0));
        return view;
    };
    QWidget *target = m_hadNote ? rowOf(qobject_cast<QAbstractItemView *>(m_mainRowFocus.data())) : nullptr;
    if (!target && m_hadNote && m_mainRowFocus)
        target = m_mainRowFocus; // the plain row
    if (!target)
        target = rowOf(m_childList);
    (target ? target : this)->setFocus(Qt::OtherFocusReason);
}

void NoteViewerScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Back to what the window showed before, unless a screen above renamed it.
    if (m_ownsTitle && m_env.window && m_env.window->windowTitle() == title() && !m_env.window->isHidden())
        m_env.window->setWindowTitle(m_titleBefore);
    m_ownsTitle = false;
}

void NoteViewerScreen::bindKeys()
{
    const auto bind = [this](const QKeySequence &keys, std::function<void()> action,
                             std::function<bool()> enabled = {}) {
        // Anywhere in the window (its toolbar included) while this viewer is
        // the screen shown: a viewer under another on the path is hidden.
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [action, enabled] {
            if (!enabled || enabled())
                action();
        });
    };
    bind(shortcutKeys(Shortcut::scrollToNote), [this] { scrollMainNoteToTop(); });
    bind(shortcutKeys(Shortcut::scrollToHints), [this] { scrollToShortcutHints(); });
    bind(
        shortcutKeys(Shortcut::editNote), [this] { openEditMainNote(); }, [this] { return isMainNoteEditable(); });
    bind(
        shortcutKeys(Shortcut::editPrivateComment), [this] { openPrivateComment(); },
        [this] { return isMainNoteEditable(); });
    bind(
        shortcutKeys(Shortcut::deleteNote), [this] { askDeleteMainNote(); },
        [this] { return !m_env.vmGlobal || !m_env.vmGlobal->isPopoverVisible(); });
    const Shortcut digits[] = {Shortcut::openChildNote1, Shortcut::openChildNote2, Shortcut::openChildNote3,
                               Shortcut::openChildNote4, Shortcut::openChildNote5};
    for (int i = 0; i < 5; ++i)
        bind(shortcutKeys(digits[i]), [this, i] { openChildNote(i); });
    bind(
        shortcutKeys(Shortcut::newNote), [this] { openCreateChildNote(); }, [this] { return isMainNoteEditable(); });
}

void NoteViewerScreen::scrollTo(QWidget *row, bool toBottom)
{
    if (!row)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const QPoint at = row->mapTo(m_scroll->widget(), QPoint(0, 0));
    bar->setValue(toBottom ? at.y() + row->height() - m_scroll->viewport()->height() : at.y());
}

void NoteViewerScreen::scrollMainNoteToTop()
{
    if (mainNote())
        scrollTo(m_mainRow, false);
}

void NoteViewerScreen::scrollToShortcutHints()
{
    scrollTo(m_hints->parentWidget(), true);
}

void NoteViewerScreen::openChildNote(int position)
{
    // The key of the list's row at that position: no note is read.
    const QStringList ids = childIds();
    if (position >= 0 && position < ids.size() && !ids.at(position).isEmpty() && m_env.router)
        m_env.router->pushNoteViewer(ids.at(position));
}

NoteSite NoteViewerScreen::site()
{
    QPointer<NoteViewerScreen> self(this);
    return NoteSite{true, [self] {
                        if (self)
                            self->scrollMainNoteToTop();
                    }};
}

void NoteViewerScreen::askDeleteMainNote()
{
    if (mainNote() && m_env.commands)
        m_env.commands->askToDeleteNote(m_postId, site());
}

QMessageBox *NoteViewerScreen::deleteConfirmation() const
{
    return m_env.commands ? m_env.commands->confirmation() : nullptr;
}

void NoteViewerScreen::openCreateChildNote()
{
    if (m_env.commands)
        m_env.commands->addNote(m_postId);
}

void NoteViewerScreen::openEditMainNote()
{
    if (m_env.commands)
        m_env.commands->editNote(m_postId, site());
}

void NoteViewerScreen::openPrivateComment()
{
    // The keys and buttons offer it for the user's own active note only.
    if (isMainNoteEditable() && m_env.commands)
        m_env.commands->editPrivateComment(m_postId, site());
}

} // namespace tsy
