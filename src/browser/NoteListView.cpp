#include "NoteListView.h"

#include "NoteDragDrop.h"
#include "NoteListModel.h"
#include "NoteRowActions.h"
#include "NoteRowDelegate.h"
#include "NoteRowExtras.h"
#include "NoteRowMenu.h"
#include "app/GlobalViewModels.h"
#include "app/Router.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace tsy
{

NoteListView::NoteListView(QAbstractItemModel *model, ItemNoteType type, const WindowEnv &env, QWidget *parent)
    : QListView(parent), m_type(type), m_env(env)
{
    setObjectName(QStringLiteral("noteList"));
    setAccessibleName(type == ItemNoteType::search ? QStringLiteral("Search results") : QStringLiteral("Notes"));
    m_cache = new NoteRowExtrasCache(env.store, this);
    m_delegate = new NoteRowDelegate(m_cache, type, env, this);
    // Rows whose extras are read for the first time (laid out or drawn, as
    // early as setModel) get their image strips then.
    connect(m_cache, &NoteRowExtrasCache::loaded, this, [this] { updateImageStrips(false); });
    setItemDelegate(m_delegate);
    setModel(model);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    setLayoutMode(Batched);
    setBatchSize(200);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    verticalScrollBar()->setSingleStep(24);
    connect(m_cache, &NoteRowExtrasCache::invalidated, this, &NoteListView::relayout);
    // Moved rows keep their heights but not their places.
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { scheduleDelayedItemsLayout(); });
    connect(m_cache, &NoteRowExtrasCache::dropped, this, [this](const QSet<QString> &postIds) {
        m_delegate->forgetLayouts(postIds);
        scheduleDelayedItemsLayout();
        viewport()->update();
        updateImageStrips();
    });
    // Rows are dragged onto other rows, of this list or another window's.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    if (env.vmGlobalDragging)
        connect(env.vmGlobalDragging, &ViewModelGlobalDragging::draggingPostIdChanged, viewport(),
                qOverload<>(&QWidget::update));
}

QString NoteListView::keyOf(const QModelIndex &index) const
{
    return index.data(NoteListModel::KeyRole).toString();
}

void NoteListView::relayout()
{
    m_delegate->forgetLayouts();
    scheduleDelayedItemsLayout();
    viewport()->update();
    updateImageStrips();
}

void NoteListView::setFitsContent(bool fits)
{
    m_fitsContent = fits;
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setLayoutMode(fits ? SinglePass : Batched);
    scheduleDelayedItemsLayout();
}

void NoteListView::updateGeometries()
{
    QListView::updateGeometries();
    if (m_fitsContent) {
        // An empty list has no contents size (-1): it is then as tall as its frame.
        const int height = std::max(0, contentsSize().height()) + 2 * frameWidth();
        if (height != this->height())
            setFixedHeight(height);
    }
}

void NoteListView::resizeEvent(QResizeEvent *event)
{
    m_delegate->setRowWidth(viewport()->width());
    m_delegate->forgetLayouts();
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
}

void NoteListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    updateImageStrips();
}

void NoteListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A changed note may change its row's height.
    scheduleDelayedItemsLayout();
    updateImageStrips();
}

void NoteListView::updateImageStrips(bool rebuild)
{
    if (!m_delegate->hasImageStripHook())
        return;
    m_stripsRebuild = m_stripsRebuild || rebuild;
    if (m_stripUpdateQueued)
        return;
    m_stripUpdateQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_stripUpdateQueued = false;
        const bool rebuildOpen = std::exchange(m_stripsRebuild, false);
        QAbstractItemModel *m = model();
        for (int row = 0; row < m->rowCount(); ++row) {
            const QModelIndex index = m->index(row, 0);
            if (isPersistentEditorOpen(index)) {
                if (!rebuildOpen)
                    continue;
                closePersistentEditor(index);
            }
            if (index.data(NoteListModel::KindRole).toInt() != int(NoteListItem::Kind::note))
                continue;
            const NoteRowExtras *extras = m_cache->find(keyOf(index));
            if (extras && !imageFiles(extras->files).isEmpty())
                openPersistentEditor(index);
        }
    });
}

void NoteListView::scrollToKey(const QString &key, QAbstractItemView::ScrollHint hint)
{
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, 0);
        if (keyOf(index) == key) {
            executeDelayedItemsLayout();
            scrollTo(index, hint);
            return;
        }
    }
}

QRect NoteListView::controlRect(const QModelIndex &index, const RowHit &hit) const
{
    return m_delegate->layoutFor(index).rectOf(hit).translated(visualRect(index).topLeft());
}

void NoteListView::setFocusHit(const RowHit &hit)
{
    m_focusHit = hit;
    m_delegate->setFocusedControl(currentIndex(), hit);
    viewport()->update();
}

void NoteListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    setFocusHit({RowControl::noteBlock, 0});
}

void NoteListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressIndex = index;
    m_pressHit = {};
    m_pressPos = event->position().toPoint();
    if (index.isValid() && index.data(NoteListModel::KindRole).toInt() == int(NoteListItem::Kind::note)) {
        const QPoint local = event->position().toPoint() - visualRect(index).topLeft();
        m_pressHit = m_delegate->layoutFor(index).hitAt(local);
    }
    QListView::mousePressEvent(event);
}

void NoteListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index != m_pressIndex ||
        index.data(NoteListModel::KindRole).toInt() != int(NoteListItem::Kind::note))
        return;
    const QPoint local = event->position().toPoint() - visualRect(index).topLeft();
    const RowHit hit = m_delegate->layoutFor(index).hitAt(local);
    if (hit != m_pressHit || hit.control == RowControl::none)
        return;
    activate(index, hit, event->modifiers());
}

void NoteListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click is one more click, not an edit.
    mousePressEvent(event);
}

void NoteListView::mouseMoveEvent(QMouseEvent *event)
{
    const bool dragging =
        (event->buttons() & Qt::LeftButton) && m_pressIndex.isValid() && m_pressHit.control == RowControl::noteBlock &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance();
    if (!dragging) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QModelIndex index = m_pressIndex;
    // The press becomes a drag, not a click.
    m_pressIndex = QPersistentModelIndex();
    m_pressHit = {};
    startNoteDrag(index);
}

void NoteListView::startNoteDrag(const QModelIndex &index)
{
    const std::optional<Notes> note = getNoteDataFromUi(*m_env.store, keyOf(index));
    if (!note || !m_env.vmGlobalDragging)
        return;
    beginNoteDrag(*m_env.vmGlobalDragging, *note);
    auto *drag = new QDrag(this);
    drag->setMimeData(noteDragMimeData(NoteDragAnDrop::forNote(*note)));
    drag->setPixmap(noteDragPreview(noteDisplayTitle(note), devicePixelRatioF()));
    drag->setHotSpot(QPoint(16, 16));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

QModelIndex NoteListView::dropTargetAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.data(NoteListModel::KindRole).toInt() != int(NoteListItem::Kind::note))
        return {};
    const std::optional<Notes> note = getNoteDataFromUi(*m_env.store, keyOf(index));
    if (!note || isInBin(*note))
        return {};
    return index;
}

void NoteListView::setDropHover(const QModelIndex &index)
{
    const QPersistentModelIndex before = m_delegate->dropHoverIndex();
    bool outline = false;
    if (index.isValid() && m_env.vmGlobalDragging) {
        const std::optional<Notes> note = getNoteDataFromUi(*m_env.store, keyOf(index));
        // Below a child, the dragged note's own subtree takes no drop either.
        outline = note && dropOutlineShown(*m_env.vmGlobalDragging, *note) && !m_draggedSubtree.contains(note->postId);
    }
    m_delegate->setDropHover(index, outline);
    if (before.isValid())
        viewport()->update(visualRect(before));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void NoteListView::dragEnterEvent(QDragEnterEvent *event)
{
    const std::optional<NoteDragAnDrop> payload = noteDragFromThisProcess(event->mimeData());
    if (!payload) {
        event->ignore();
        return;
    }
    const QStringList subtree = getNoteAndTreeAttachedFromUi(*m_env.store, payload->postId, false);
    m_draggedSubtree = QSet<QString>(subtree.begin(), subtree.end());
    // Accepted over the whole list, so that moves over gaps keep arriving.
    event->acceptProposedAction();
    setDropHover(dropTargetAt(event->position().toPoint()));
}

void NoteListView::dragMoveEvent(QDragMoveEvent *event)
{
    const QModelIndex index =
        noteDragFromThisProcess(event->mimeData()) ? dropTargetAt(event->position().toPoint()) : QModelIndex();
    setDropHover(index);
    if (index.isValid())
        event->acceptProposedAction();
    else
        event->ignore();
}

void NoteListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropHover({});
    m_draggedSubtree.clear();
    event->accept();
}

void NoteListView::dropEvent(QDropEvent *event)
{
    const QModelIndex index = dropTargetAt(event->position().toPoint());
    setDropHover({});
    m_draggedSubtree.clear();
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    performNoteDrop(m_env, event->mimeData(), keyOf(index));
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void NoteListView::activate(const QModelIndex &index, const RowHit &hit, Qt::KeyboardModifiers modifiers)
{
    const QString postId = keyOf(index);
    // The note as the store has it now.
    const std::optional<Notes> note = getNoteDataFromUi(*m_env.store, postId);
    if (!note)
        return;
    QWidget *window = this->window();
    auto scrollToTop = [this, postId] { scrollToKey(postId); };
    const NoteRowExtras extras = m_cache->extras(*note);
    switch (hit.control) {
    case RowControl::none:
    case RowControl::imageStrip:
        return;
    case RowControl::parentLine:
        showNoteInWindow(m_env, note->idParent);
        return;
    case RowControl::noteBlock:
        if (m_type == ItemNoteType::note_main) {
            if (modifiers & Qt::AltModifier) {
                if (requestNoteEdit(m_env, postId, window, scrollToTop))
                    Q_EMIT editRequested(postId);
            } else if ((modifiers & Qt::ControlModifier) && m_env.router && !m_env.router->isEmpty()) {
                openNoteWindow(m_env, postId);
            }
            return;
        }
        switch (clickOpenFor(modifiers)) {
        case ClickOpen::edit:
            if (requestNoteEdit(m_env, postId, window, scrollToTop))
                Q_EMIT editRequested(postId);
            return;
        case ClickOpen::newWindow:
            openNoteWindow(m_env, postId);
            return;
        case ClickOpen::inWindow:
            showNoteInWindow(m_env, postId);
            return;
        }
        return;
    case RowControl::deleteButton:
        if (confirmDeleteForever(window))
            deleteNoteOfRow(m_env, postId, m_type, m_needToCloseWindow);
        return;
    case RowControl::moveButton: {
        ActiveSheetOnItem request;
        request.kind = ActiveSheetOnItem::Kind::selectParentNoteSecondOpen;
        request.postId = note->postId;
        request.parentId = note->idParent;
        request.isOnWorkroomFirstLevel = note->isOnWorkroomFirstLevel;
        presentNoteSheet(m_env, request, window);
        return;
    }
    case RowControl::commentButton:
        requestPrivateCommentEdit(m_env, postId, window);
        return;
    case RowControl::editButton:
        if (requestNoteEdit(m_env, postId, window, scrollToTop))
            Q_EMIT editRequested(postId);
        return;
    case RowControl::linkRow:
        if (hit.index < extras.links.size())
            openNoteLink(extras.links.at(hit.index).linkUrl);
        return;
    case RowControl::linksSummary: {
        ActiveSheetOnItem request;
        request.kind = ActiveSheetOnItem::Kind::listLinks;
        request.links = extras.links;
        presentNoteSheet(m_env, request, window);
        return;
    }
    case RowControl::filesSummary: {
        ActiveSheetOnItem request;
        request.kind = ActiveSheetOnItem::Kind::listFiles;
        request.files = nonImageFiles(extras.files);
        presentNoteSheet(m_env, request, window);
        return;
    }
    }
}

QMenu *NoteListView::openRowMenu(const QModelIndex &index, const QPoint &viewportPos)
{
    if (!index.isValid() || index.data(NoteListModel::KindRole).toInt() != int(NoteListItem::Kind::note))
        return nullptr;
    const QString postId = keyOf(index);
    RowMenuHost host;
    host.env = m_env;
    host.type = m_type;
    host.window = window();
    host.needToCloseWindow = m_needToCloseWindow;
    QPointer<NoteListView> self(this);
    host.scrollToTop = [self, postId] {
        if (self)
            self->scrollToKey(postId);
    };
    // A pinned storage row knows the pinned notes in their order.
    if (m_type == ItemNoteType::storage && index.data(NoteListModel::PinnedGroupRole).toBool())
        for (int row = 0; row < model()->rowCount(); ++row) {
            const QModelIndex other = model()->index(row, 0);
            if (other.data(NoteListModel::PinnedGroupRole).toBool())
                host.pinnedOnStorage << keyOf(other);
        }
    QMenu *menu = buildRowMenu(postId, host, this);
    if (!menu)
        return nullptr;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(viewportPos));
    return menu;
}

void NoteListView::contextMenuEvent(QContextMenuEvent *event)
{
    QModelIndex index;
    QPoint at = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        at = visualRect(index).topLeft() + QPoint(24, 24);
    } else {
        index = indexAt(event->pos());
        setCurrentIndex(index);
    }
    if (openRowMenu(index, at))
        event->accept();
}

void NoteListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool onNote =
        current.isValid() && current.data(NoteListModel::KindRole).toInt() == int(NoteListItem::Kind::note);
    if (onNote && event->modifiers() == Qt::NoModifier) {
        const QList<RowHit> controls = m_delegate->layoutFor(current).controls();
        const int at = int(controls.indexOf(m_focusHit));
        switch (event->key()) {
        case Qt::Key_Right:
            if (!controls.isEmpty())
                setFocusHit(controls.at((at + 1) % controls.size()));
            return;
        case Qt::Key_Left:
            if (!controls.isEmpty())
                setFocusHit(controls.at((at - 1 + controls.size()) % controls.size()));
            return;
        default:
            break;
        }
    }
    if (onNote && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        const RowHit hit = m_focusHit.control == RowControl::none ? RowHit{RowControl::noteBlock, 0} : m_focusHit;
        activate(current, hit, event->modifiers());
        return;
    }
    if (onNote && event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        const QString postId = keyOf(current);
        const std::optional<Notes> note = getNoteDataFromUi(*m_env.store, postId);
        if (note && isActiveNote(*note))
            deleteNoteOfRow(m_env, postId, m_type, m_needToCloseWindow);
        else if (note && confirmDeleteForever(window()))
            deleteNoteOfRow(m_env, postId, m_type, m_needToCloseWindow);
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace tsy
