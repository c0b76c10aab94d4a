#include "StorageWithSearchScreen.h"

#include "NoteListView.h"
#include "NoteRowLayout.h"
#include "NoteRowsModel.h"
#include "StorageLists.h"
#include "ViewModelSearch.h"
#include "app/GlobalViewModels.h"
#include "app/NoFilesHere.h"
#include "app/NoteCommands.h"
#include "app/PlainKeys.h"
#include "app/RateProposal.h"
#include "app/Router.h"
#include "app/ScreenToolbar.h"
#include "app/ScreenView.h"
#include "app/SharedViews.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "platform/Analytics.h"
#include "platform/widgets/ColourEmojiField.h"
#include "store/LiveListModel.h"
#include "store/PersistenceController.h"
#include "sync/SyncOutcome.h"
#include "sync/ViewModelGw.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tsy
{

namespace
{

// The other first-level notes are read in batches of this many as the list
// scrolls. The first read takes only what a window shows (a 4K screen shows
// about 30 rows of one-line notes; a taller list reads on before it paints),
// the rest of the batch follows once the list has painted.
constexpr int storageBatch = 200;
constexpr int storageFirstBatch = 64;

QLabel *lightText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(fontSize13());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    followNamedColor(label, QPalette::WindowText, QStringLiteral("txtColorLight"));
    return label;
}

} // namespace

StorageWithSearchScreen::StorageWithSearchScreen(const WindowEnv &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("storageWithSearch"));
    setProperty("carriesAddNote", true); // the shell leaves "Add" to this screen
    m_search = new ViewModelSearch(*m_env.store, this);
    // Pinned notes in pin order (all of them: they head the list), then the
    // other first-level notes, read in batches as the list scrolls.
    m_storagePart = new LiveListModel(*m_env.store, LiveQuery<Notes>::of(storageNotesFetchRequest())
                                                        .cuttingTexts(noteRowTextCut(ItemNoteType::storage))
                                                        .inBatchesOf(storageBatch)
                                                        .firstBatchOf(storageFirstBatch));
    m_storageModel =
        new NoteRowsModel(*m_env.store, *m_env.settings,
                          {new LiveListModel(*m_env.store, LiveQuery<Notes>::of(pinnedNotesFetchRequest())
                                                               .cuttingTexts(noteRowTextCut(ItemNoteType::storage))
                                                               .inBatchesOf(100000)),
                           m_storagePart},
                          true, this);
    // The results: the found notes in the order of the search, live like
    // any other list of rows, fed with the rows the search read
    // (NoteRowsModel::showRows).
    auto *resultsPart = new LiveListModel(
        *m_env.store,
        LiveQuery<Notes>().keyedBy("postId").cuttingTexts(noteRowTextCut(ItemNoteType::search)).inKeyOrder());
    m_resultsModel = new NoteRowsModel(*m_env.store, *m_env.settings, {resultsPart}, false, this);
    // A note that moves between the pinned and the other notes leaves one
    // part and enters the other: the row the user was on is noted before the
    // list's selection moves to a neighbour, and made current again when the
    // note comes back (connected before the list exists, so it runs first).
    connect(m_storageModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                const QModelIndex current = m_storageList ? m_storageList->currentIndex() : QModelIndex();
                if (current.isValid() && current.row() >= first && current.row() <= last) {
                    m_movingCurrentKey = m_storageModel->keyAt(current.row());
                    // Gone for good when it has not come back by the next turn.
                    QTimer::singleShot(0, this, [this] { m_movingCurrentKey.clear(); });
                }
            });

    m_focusSink = new QWidget(this);
    m_focusSink->setObjectName(QStringLiteral("focusSink"));
    m_focusSink->setFocusPolicy(Qt::NoFocus); // focused only by code: never a Tab stop
    m_focusSink->setFixedSize(0, 0);
    m_focusSink->setAccessibleName(QStringLiteral("Storage"));

    m_storageList = new NoteListView(m_storageModel, ItemNoteType::storage, env);
    m_storageList->setObjectName(QStringLiteral("storageList"));
    m_unpainted = m_storageList->viewport();
    m_unpainted->installEventFilter(this); // for its first paint
    m_resultsList = new NoteListView(m_resultsModel, ItemNoteType::search, env);
    m_resultsList->setObjectName(QStringLiteral("resultsList"));

    // The empty storage: the add hint.
    m_storageEmpty = new QWidget;
    m_storageEmpty->setObjectName(QStringLiteral("storageEmpty"));
    {
        auto *column = new QVBoxLayout(m_storageEmpty);
        column->addStretch(1);
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        line->addStretch(1);
        QLabel *hint = lightText(QStringLiteral("Add notes with text, files and links"));
        hint->setObjectName(QStringLiteral("addHint"));
        hint->setWordWrap(false);
        hint->setContentsMargins(8, 0, 8, 0);
        line->addWidget(hint);
        const QStringList keys = shortcutKeyNames(shortcutKeys(Shortcut::newNote));
        for (int i = 0; i < keys.size(); ++i) {
            auto *cap = new TextLikeKeyboardKey(keys.at(i));
            cap->setFixedSize(qMax(20, cap->fontMetrics().horizontalAdvance(keys.at(i)) + 10), 20);
            line->addWidget(cap);
            if (i < keys.size() - 1)
                line->addSpacing(4);
        }
        line->addStretch(1);
        column->addLayout(line);
        column->addSpacing(8);
        auto *add = new QPushButton(QStringLiteral("Add Note"));
        add->setObjectName(QStringLiteral("addNoteButton"));
        add->setAccessibleName(QStringLiteral("Add Note"));
        add->setToolTip(shortcutText(shortcutKeys(Shortcut::newNote)));
        connect(add, &QPushButton::clicked, this, &StorageWithSearchScreen::actionAddNote);
        column->addWidget(add, 0, Qt::AlignHCenter);
        // The keyboard's place in the empty storage: a named control.
        m_storageEmpty->setFocusProxy(add);
        column->addStretch(1);
    }

    // The search without results.
    m_resultsEmpty = new QWidget;
    m_resultsEmpty->setObjectName(QStringLiteral("resultsEmpty"));
    {
        auto *column = new QVBoxLayout(m_resultsEmpty);
        column->addStretch(1);
        m_resultsEmptyText = lightText(QString());
        m_resultsEmptyText->setObjectName(QStringLiteral("resultsEmptyText"));
        m_resultsEmptyText->setContentsMargins(16, 0, 16, 0);
        column->addWidget(m_resultsEmptyText);
        auto *close = new QPushButton(QStringLiteral("Close Search"));
        close->setObjectName(QStringLiteral("closeSearchButton"));
        close->setAccessibleName(QStringLiteral("Close Search"));
        connect(close, &QPushButton::clicked, this, &StorageWithSearchScreen::dismissSearch);
        column->addWidget(close, 0, Qt::AlignHCenter);
        m_resultsEmpty->setFocusProxy(close);
        column->addStretch(1);
    }

    m_content = new QStackedWidget;
    m_content->addWidget(m_storageList);
    m_content->addWidget(m_storageEmpty);
    m_content->addWidget(m_resultsList);
    m_content->addWidget(m_resultsEmpty);
    m_content->installEventFilter(this); // for its height
    m_content->setMinimumSize(400, 400);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_content);
    body->setAutoFillBackground(true);
    followNamedColor(body, QPalette::Window, QStringLiteral("bgColorMain"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    if (!m_toolbar->inWindow()) // on its own (no window to hold the toolbar): above the content
        layout->addWidget(m_toolbar);
    layout->addWidget(new ScreenFrame(QStringLiteral("ScreenNotesStorage"), body));
    buildShortcuts();

    connect(m_storageModel, &NoteRowsModel::rowsChanged, this, &StorageWithSearchScreen::onStorageRowsChanged);
    // The note the user is on stays loaded and in view through rows a sync
    // adds or takes around it.
    connect(m_storageList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                m_storageModel->keepLoaded(
                    NoteRowsModel::isNoteRow(current) ? current.data(NoteRowsModel::KeyRole).toString() : QString());
            });
    for (const auto aboutToChange :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(m_storageModel, aboutToChange, this, [this](const QModelIndex &, int first) {
            // (rows that come or go below it, as a read on does, leave it where it is)
            const QModelIndex current = m_storageList->currentIndex();
            if (m_currentShownKey.isEmpty() && NoteRowsModel::isNoteRow(current) && first <= current.row() &&
                m_storageList->viewport()->rect().intersects(m_storageList->visualRect(current)))
                m_currentShownKey = current.data(NoteRowsModel::KeyRole).toString();
        });
    connect(m_search, &ViewModelSearch::searchedNotesListChanged, this, &StorageWithSearchScreen::onResultsChanged);
    connect(m_search, &ViewModelSearch::searchTextChanged, this, &StorageWithSearchScreen::updateTexts);
    if (m_env.vmGw) {
        connect(m_env.vmGw, &ViewModelGw::isConnectedChanged, this, &StorageWithSearchScreen::updateTexts);
        connect(m_env.vmGw, &ViewModelGw::isSyncingChanged, this, &StorageWithSearchScreen::updateTexts);
    }
    if (m_env.vmGlobalShowOnboarding)
        connect(m_env.vmGlobalShowOnboarding, &ViewModelGlobalShowOnboarding::showOnboardingChanged, this,
                &StorageWithSearchScreen::updateTexts);
    connect(&SyncOutcome::shared(), &SyncOutcome::changed, this, &StorageWithSearchScreen::updateTexts);

    if (m_env.router) {
        // (the note to land on is taken when the path empties: a note opened
        // again before the landing below ran is opened from that row)
        connect(m_env.router, &Router::pathChanged, this, [this] {
            if (m_env.router->isEmpty())
                m_landingKey = std::exchange(m_openedKey, QString());
            else if (m_openedKey.isEmpty())
                m_openedKey = m_env.router->path().first().postId;
        });
        // After the stack has shown this screen again and moved the focus.
        connect(m_env.router, &Router::pathChanged, this, &StorageWithSearchScreen::landAfterPop, Qt::QueuedConnection);
    }

    m_firstStorageKey = m_storageModel->noteCount() > 0 ? m_storageModel->keyAt(0) : QString();
    updateContent();
    updateTexts();
}

void StorageWithSearchScreen::landAfterPop()
{
    if (!m_env.router || !m_env.router->isEmpty() || m_landingKey.isEmpty())
        return;
    const QString key = std::exchange(m_landingKey, QString());
    // The list shown before the note was opened, on the note's row.
    NoteListView *list = m_isSearching ? m_resultsList : m_storageList;
    QWidget *page = m_content->currentWidget();
    if (page != list) {
        page->setFocus(Qt::OtherFocusReason);
        return;
    }
    const int row = m_isSearching ? m_resultsModel->rowOf(key) : m_storageModel->rowOf(key);
    if (row >= 0) {
        const QModelIndex index = list->model()->index(row, 0);
        list->setCurrentIndex(index);
        list->scrollTo(index);
    }
    list->setFocus(Qt::OtherFocusReason);
}

StorageWithSearchScreen::~StorageWithSearchScreen() = default;

void StorageWithSearchScreen::buildToolbar()
{
    m_toolbar = new ScreenToolbar(QStringLiteral("Storage"), this, m_env.window);
    m_toolbar->setObjectName(QStringLiteral("storageToolbar"));

    auto *titles = new QWidget;
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(8, 2, 8, 2);
    titleColumn->setSpacing(0);
    m_titleLabel = new QLabel;
    m_titleLabel->setObjectName(QStringLiteral("storageTitle"));
    QFont titleFont = fontSize13();
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_subtitleLabel = new QLabel;
    m_subtitleLabel->setObjectName(QStringLiteral("storageSubtitle"));
    QFont subtitleFont = fontSize13();
    subtitleFont.setPixelSize(11);
    m_subtitleLabel->setFont(subtitleFont);
    followNamedColor(m_subtitleLabel, QPalette::WindowText, QStringLiteral("txtColorLight"));
    titleColumn->addWidget(m_titleLabel);
    titleColumn->addWidget(m_subtitleLabel);
    m_toolbar->addWidget(titles);

    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    m_searchField = new QLineEdit;
    refuseFilesIn(m_searchField);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setAccessibleName(QStringLiteral("Search"));
    m_searchField->setClearButtonEnabled(true);
    // The field's clear button is named for screen readers.
    for (QToolButton *clear : m_searchField->findChildren<QToolButton *>())
        clear->setAccessibleName(QStringLiteral("Clear Search"));
    m_searchField->setMinimumWidth(160);
    m_searchField->setMaximumWidth(260);
    drawEmojiInColour(m_searchField); // a search is typed or pasted note text
    m_searchField->installEventFilter(this);
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
        setSearching(true); // typing into the field starts the search
        m_search->setSearchText(text);
    });
    m_toolbar->addWidget(m_searchField);

    m_addButton = new QToolButton;
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setText(QStringLiteral("Add"));
    m_addButton->setAccessibleName(QStringLiteral("Add"));
    m_addButton->setToolTip(shortcutText(shortcutKeys(Shortcut::newNote)));
    m_addButton->setContentsMargins(4, 0, 4, 0);
    m_addButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_addButton, &QToolButton::clicked, this, &StorageWithSearchScreen::actionAddNote);
    m_addAction = m_toolbar->addWidget(m_addButton);
}

void StorageWithSearchScreen::buildShortcuts()
{
    auto add = [this](Shortcut shortcut, auto slot) {
        auto *key = new QShortcut(shortcutKeys(shortcut), this, slot);
        key->setContext(Qt::WindowShortcut);
        return key;
    };
    add(Shortcut::scrollListToTop, [this] { scrollListToTop(); });
    add(Shortcut::scrollListToBottom, [this] { scrollListToBottom(); });
    m_dismissShortcut = add(Shortcut::dismissSearch, [this] { dismissSearch(); });
    // Escape too, wherever the keys are in the searching window (its results,
    // "Close Search"), not only in the field.
    m_dismissShortcut->setKeys({shortcutKeys(Shortcut::dismissSearch), QKeySequence(Qt::Key_Escape)});
    m_dismissShortcut->setEnabled(false);
    const Shortcut positions[] = {Shortcut::openListPosition1, Shortcut::openListPosition2, Shortcut::openListPosition3,
                                  Shortcut::openListPosition4, Shortcut::openListPosition5};
    for (int i = 0; i < 5; ++i)
        add(positions[i], [this, i] { openNoteByListPosition(i); });
    m_addShortcut = add(Shortcut::newNote, [this] { actionAddNote(); });
    // The desktop's search key puts the focus in the field and starts the search.
    auto *find = new QShortcut(QKeySequence::Find, this, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
        setSearching(true);
    });
    find->setContext(Qt::WindowShortcut);
}

void StorageWithSearchScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window opens on its notes, not in the search field.
    if (!m_shownOnce) {
        m_shownOnce = true;
        readRowsTheListShows();
        m_content->currentWidget()->setFocus(Qt::OtherFocusReason);
    }
    updateTexts();
}

void StorageWithSearchScreen::readRowsTheListShows()
{
    // The rows are placed by now (at the list's own show); a list taller
    // than the first batch reads on before it paints, as it would once
    // scrolled to its end.
    if (m_content->currentWidget() != m_storageList)
        return;
    while (m_storageModel->canFetchMore({})) {
        const QModelIndex last = m_storageModel->index(m_storageModel->rowCount() - 1, 0);
        if (!m_storageList->viewport()->rect().intersects(m_storageList->visualRect(last)))
            return;
        m_storageModel->fetchMoreNow();
    }
}

bool StorageWithSearchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_unpainted && event->type() == QEvent::Paint) {
        // Painted: the rest of the first batch, as the list had it read at
        // once, read on the store's background context (after a first sync
        // its pages are in no cache of the window's connection: tens of ms).
        m_unpainted->removeEventFilter(this);
        m_unpainted = nullptr;
        QTimer::singleShot(0, this, [this] {
            if (m_storagePart->rowCount() < storageBatch && m_storagePart->canFetchMore({}))
                m_storagePart->fetchMoreInBackground();
        });
        return false;
    }
    if (watched == m_content && event->type() == QEvent::Resize) {
        // The rows a search answers first: those the results list can show
        // (a row is at least its header between two gaps), one more cut at
        // each edge. (The list itself is resized only once shown.)
        constexpr int smallestRow = rowmetrics::headerHeight + 2 * 8;
        m_search->setFirstRows(m_content->height() / smallestRow + 2);
        return false;
    }
    if (watched == m_searchField) {
        // A click on the field starts the search; the focus alone does not
        // (it comes back there after a sheet, a pop or a Tab).
        if (event->type() == QEvent::MouseButtonPress && !m_isSearching)
            setSearching(true);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            dismissSearch();
            return true;
        }
        if (event->type() == QEvent::KeyPress && enterResults(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool StorageWithSearchScreen::enterResults(const QKeyEvent &key)
{
    const bool down = key.key() == Qt::Key_Down;
    const bool open = isReturnKey(key);
    if ((!down && !open) || heldModifiers(key) != Qt::NoModifier || !m_isSearching ||
        m_content->currentWidget() != m_resultsList || m_resultsModel->rowCount() == 0)
        return false;
    // Down goes into the results, Return opens the first one; either way the
    // first result is current, so that back lands there.
    m_resultsList->setCurrentIndex(m_resultsModel->index(0, 0));
    m_resultsList->setFocus(Qt::TabFocusReason);
    if (open)
        openNoteByListPosition(0);
    return true;
}

QString StorageWithSearchScreen::title() const
{
    return storageTitle(m_isSearching);
}

QString StorageWithSearchScreen::subtitle() const
{
    SubtitleState state;
    state.isSearching = m_isSearching;
    state.searchText = m_search->searchText();
    state.resultCount = m_search->searchedNotesCount();
    if (m_env.vmGw) {
        state.gateway = m_env.vmGw->isConnected();
        state.isSyncing = m_env.vmGw->isSyncing();
    } else {
        state.gateway = ViewModelGw::WsStatus::failed;
    }
    state.showOnboarding = m_env.vmGlobalShowOnboarding && m_env.vmGlobalShowOnboarding->showOnboarding();
    state.lastSyncFoundDiskFull = SyncOutcome::shared().lastRunFoundDiskFull();
    return storageSubtitle(state);
}

QWidget *StorageWithSearchScreen::currentContent() const
{
    return m_content->currentWidget();
}

void StorageWithSearchScreen::setSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    m_dismissShortcut->setEnabled(searching);
    // While searching there is no "Add" and no Ctrl+Shift+N.
    m_addAction->setVisible(!searching);
    m_addButton->setVisible(!searching);
    m_addShortcut->setEnabled(!searching);
    updateContent();
    updateTexts();
    Q_EMIT searchingChanged(searching);
}

void StorageWithSearchScreen::dismissSearch()
{
    if (!m_isSearching)
        return;
    // Park the focus first: the page that held it goes away, and the focus
    // must not fall back into the search field.
    const bool focusHere = m_searchField->hasFocus() || isAncestorOf(QApplication::focusWidget());
    if (focusHere)
        m_focusSink->setFocus(Qt::OtherFocusReason);
    setSearching(false);
    if (focusHere && m_content->currentWidget() == m_storageList)
        m_storageList->setFocus(Qt::OtherFocusReason);
}

void StorageWithSearchScreen::onStorageRowsChanged()
{
    const bool listWasShown = m_content->currentWidget() == m_storageList && m_storageList->isVisible();
    const QString first = m_storageModel->noteCount() > 0 ? m_storageModel->keyAt(0) : QString();
    const bool firstChanged = first != m_firstStorageKey;
    m_firstStorageKey = first;
    updateContent();
    if (!m_movingCurrentKey.isEmpty()) {
        const int row = m_storageModel->rowOf(m_movingCurrentKey);
        if (row >= 0) {
            m_movingCurrentKey.clear();
            // Current again without scrolling to it: the list keeps the
            // scroll to its first note when that changed in this move (the
            // selection following the removal scrolled away from it).
            const bool autoScroll = m_storageList->hasAutoScroll();
            m_storageList->setAutoScroll(false);
            m_storageList->setCurrentIndex(m_storageModel->index(row, 0));
            m_storageList->setAutoScroll(autoScroll);
            if (!m_firstShownThisTurn.isEmpty() && !firstChanged)
                m_storageList->scrollToKey(m_firstShownThisTurn);
        }
    }
    // A new first note of a list already on screen: show it, and maybe ask for a rating.
    if (firstChanged && listWasShown && !first.isEmpty()) {
        if (m_firstShownThisTurn.isEmpty())
            QTimer::singleShot(0, this, [this] { m_firstShownThisTurn.clear(); });
        m_firstShownThisTurn = first;
        m_storageList->scrollToKey(first);
        QPointer<QWidget> window(this->window());
        maybeShowRateProposal(*m_env.store, *m_env.analytics, [window] {
            if (window)
                RateDialog::requestReview(window);
        });
    }
    landOnWrittenNote();
    // The current note the user saw stays on screen (rows added above it
    // push it down; the new first note above scrolls it away).
    if (const QString shown = std::exchange(m_currentShownKey, QString()); !shown.isEmpty()) {
        const QModelIndex current = m_storageList->currentIndex();
        if (current.isValid() && current.data(NoteRowsModel::KeyRole).toString() == shown)
            m_storageList->scrollTo(current);
    }
}

void StorageWithSearchScreen::onResultsChanged(bool restAdded)
{
    const QList<Notes> &results = m_search->searchedNotesList();
    m_resultsModel->showRows(0, results, m_search->searchedExtras());
    updateContent();
    updateTexts();
    if (m_isSearching && !results.isEmpty() && !restAdded)
        m_resultsList->scrollToKey(results.first().postId);
}

void StorageWithSearchScreen::updateContent()
{
    QWidget *page = nullptr;
    if (m_isSearching) {
        page = m_search->searchedNotesList().isEmpty() ? m_resultsEmpty : static_cast<QWidget *>(m_resultsList);
        m_resultsEmptyText->setText(m_search->searchText().isEmpty() ? QStringLiteral("Type text to search for a note")
                                                                     : QStringLiteral("Nothing found"));
    } else {
        page = m_storageModel->rowCount() == 0 ? m_storageEmpty : static_cast<QWidget *>(m_storageList);
    }
    if (m_content->currentWidget() != page) {
        const bool hadFocus = m_content->currentWidget() && m_content->currentWidget()->hasFocus();
        m_content->setCurrentWidget(page);
        if (hadFocus)
            page->setFocus(Qt::OtherFocusReason);
    }
}

void StorageWithSearchScreen::updateTexts()
{
    const QString text = subtitle();
    m_titleLabel->setText(title());
    m_subtitleLabel->setText(text);
    m_subtitleLabel->setAccessibleName(text);
    m_subtitleLabel->setVisible(!text.isEmpty());
    if (m_env.window && isVisible())
        m_env.window->setWindowTitle(text.isEmpty() ? title() : title() + QStringLiteral(" — ") + text);
    if (m_isSearching)
        updateContent();
    Q_EMIT subtitleChanged(text);
}

void StorageWithSearchScreen::actionAddNote()
{
    if (m_isSearching || !m_env.commands)
        return;
    QDialog *sheet = m_env.commands->addNote();
    if (!sheet)
        return;
    // Typing after the sheet closes must not land in the search field; the
    // note just written becomes the current row, now or once its row comes.
    QPointer<StorageWithSearchScreen> self(this);
    connect(sheet, &QDialog::finished, this, [self, sheet] {
        if (!self)
            return;
        QWidget *target = self->m_content->currentWidget() == self->m_storageList
                              ? static_cast<QWidget *>(self->m_storageList)
                              : self->m_focusSink;
        target->setFocus(Qt::OtherFocusReason);
        self->m_writtenKey = sheet->property(savedNoteProperty).toString();
        self->landOnWrittenNote();
    });
}

void StorageWithSearchScreen::landOnWrittenNote()
{
    if (m_writtenKey.isEmpty() || m_isSearching)
        return;
    const int row = m_storageModel->rowOf(m_writtenKey);
    if (row < 0)
        return;
    m_writtenKey.clear();
    // Only while the keys are still where the sheet left them (the window's
    // focus, whether or not the window is active again yet).
    QWidget *focus = window()->focusWidget();
    if (focus != m_focusSink && focus != m_storageList && focus != m_storageEmpty &&
        !m_storageEmpty->isAncestorOf(focus))
        return;
    const QModelIndex index = m_storageModel->index(row, 0);
    m_storageList->setCurrentIndex(index);
    m_storageList->scrollTo(index);
    m_storageList->setFocus(Qt::OtherFocusReason);
}

// Both scroll the list on screen: the results while searching, else the
// storage list (a kept search text's results stay hidden then).
void StorageWithSearchScreen::scrollListToTop()
{
    m_storageModel->stopReadingToEnd(); // (a Ctrl+Down still reading does not scroll back down)
    if (m_isSearching) {
        if (!m_search->searchedNotesList().isEmpty())
            m_resultsList->scrollToKey(m_search->searchedNotesList().first().postId, QAbstractItemView::PositionAtTop);
    } else if (!m_firstStorageKey.isEmpty()) {
        m_storageList->scrollToKey(m_firstStorageKey, QAbstractItemView::PositionAtTop);
    }
}

void StorageWithSearchScreen::scrollListToBottom()
{
    if (m_isSearching) {
        if (!m_search->searchedNotesList().isEmpty())
            m_resultsList->scrollToKey(m_search->searchedNotesList().last().postId,
                                       QAbstractItemView::PositionAtBottom);
    } else if (m_storageModel->rowCount() > 0) {
        // The rows not read yet are read in the background first.
        m_storageModel->readToEnd(
            [this] { m_storageList->scrollToKey(bottomTooltipId, QAbstractItemView::PositionAtBottom); });
    }
}

void StorageWithSearchScreen::openNoteByListPosition(int position)
{
    const NoteRowsModel *rows = m_isSearching ? m_resultsModel : m_storageModel;
    if (position < 0 || position >= rows->noteCount() || !m_env.router)
        return;
    m_env.router->pushNoteViewer(rows->keyAt(position));
}

} // namespace tsy
