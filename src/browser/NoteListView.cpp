#include "NoteListView.h"

#include "NoteListAccessible.h"
#include "NoteRowCommands.h"
#include "NoteRowDelegate.h"
#include "NoteRowsModel.h"
#include "app/GlobalViewModels.h"
#include "app/NoteCommands.h"
#include "app/NoteDragDrop.h"
#include "app/Router.h"
#include "store/NoteReads.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace tsy
{

NoteListView::NoteListView(QAbstractItemModel *model, ItemNoteType type, const WindowEnv &env, QWidget *parent)
    : QListView(parent), m_type(type), m_env(env)
{
    // (before any screen reader asks for the list)
    installNoteListAccessibility();
    setObjectName(QStringLiteral("noteList"));
    setAccessibleName(type == ItemNoteType::search ? QStringLiteral("Search results") : QStringLiteral("Notes"));
    m_delegate = new NoteRowDelegate(type, env, this);
    connect(m_delegate, &NoteRowDelegate::faviconArrived, viewport(), qOverload<>(&QWidget::update));
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    // Every row is placed at once (cheaply: rows not shown yet get a height
    // told from their texts' lengths), so that any row can be scrolled to.
    setLayoutMode(SinglePass);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The list shows what is behind it: nothing fills its background (no
    // style sheet for that: a list with one lays all its rows out again when
    // it is reparented, as a page of a stack is, and draws through the
    // slower style sheet style).
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // The heights the delegate gives by row move with removed rows before
    // the list hears of the removal (it may place its rows as it does).
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { m_delegate->rowsRemoved(first, last - first + 1); });
    // The rows come last: with rows in place, setting the scroll mode lays
    // them all out, at a width the list does not have yet.
    setModel(model);
    // Moved rows keep their heights but not their places: the heights move
    // with them, and only the moved rows and their neighbours, old and new
    // (their paddings), are checked again.
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, [this](const QModelIndex &, int first, int last) {
        recheckRows(first - 1, first - 1);
        recheckRows(last + 1, last + 1);
    });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                const int count = last - first + 1;
                m_delegate->rowsMoved(first, count, destination);
                const int at = destination > first ? destination - count : destination;
                recheckRows(at - 1, at + count);
                // (the list places its rows again itself: QAbstractItemView follows a move so)
            });
    // Rows a read to the end appended meanwhile are placed once it is over.
    if (auto *rows = qobject_cast<NoteRowsModel *>(model))
        connect(rows, &NoteRowsModel::readToEndOver, this, [this] {
            if (std::exchange(m_placingOwed, false))
                scheduleDelayedItemsLayout();
        });
    // Rows whose data or neighbours may have changed have their heights
    // checked again (the rest keep theirs without a look at their data).
    const auto recheckAll = [this] { m_delegate->recheckAll(); };
    connect(model, &QAbstractItemModel::modelReset, this, recheckAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, recheckAll);
    // Rows are dragged onto other rows, of this list or another window's.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    if (env.vmGlobalDragging)
        connect(env.vmGlobalDragging, &ViewModelGlobalDragging::draggingPostIdChanged, viewport(),
                qOverload<>(&QWidget::update));

    // What the user asks, done by the window's commands.
    if (NoteCommands *commands = env.commands) {
        connect(this, &NoteListView::rowActivated, commands,
                [this, commands](const QString &postId, const RowHit &hit, Qt::KeyboardModifiers modifiers) {
                    activateRowControl(*commands, siteOf(postId), postId, hit, modifiers);
                });
        connect(this, &NoteListView::rowCommandChosen, commands,
                [this, commands](const QString &postId, RowCommand command) {
                    runRowCommand(*commands, siteOf(postId), command, postId);
                });
        connect(this, &NoteListView::noteDropped, commands, &NoteCommands::drop);
    }
    // The rows' image strips open as the rows come on screen (after the first layout).
}

RowSite NoteListView::siteOf(const QString &postId)
{
    RowSite site;
    site.type = m_type;
    QPointer<NoteListView> self(this);
    site.scrollToTop = [self, postId] {
        if (self)
            self->scrollToKey(postId);
    };
    return site;
}

QStringList NoteListView::pinnedOnStorage(const QString &postId) const
{
    // A pinned storage row knows the pinned notes in their order.
    QStringList pinned;
    const int row = model()->rowCount() > 0 ? keyRow(postId) : -1;
    if (m_type == ItemNoteType::storage && row >= 0 &&
        model()->index(row, 0).data(NoteRowsModel::PinnedGroupRole).toBool())
        // (the pinned notes come first)
        for (int other = 0; other < model()->rowCount(); ++other) {
            const QModelIndex index = model()->index(other, 0);
            if (!index.data(NoteRowsModel::PinnedGroupRole).toBool())
                break;
            pinned << keyOf(index);
        }
    return pinned;
}

int NoteListView::keyRow(const QString &key) const
{
    if (const auto *rows = qobject_cast<const NoteRowsModel *>(model()))
        return rows->rowOf(key);
    for (int row = 0; row < model()->rowCount(); ++row)
        if (keyOf(model()->index(row, 0)) == key)
            return row;
    return -1;
}

QString NoteListView::keyOf(const QModelIndex &index) const
{
    return index.data(NoteRowsModel::KeyRole).toString();
}

void NoteListView::setFitsContent(bool fits)
{
    m_fitsContent = fits;
    // (it reads on as its screen shows it: readOnNearTheEnd())
    if (auto *rows = qobject_cast<NoteRowsModel *>(model()))
        rows->setReadsOnWhenAsked(fits);
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // A fitted list lays its rows out as they come into the part of it its
    // screen shows, as a scrolling list does (rows off it keep a height told
    // from their texts' lengths), and reads on as that part nears its end.
    scheduleDelayedItemsLayout();
}

QRect NoteListView::shownArea() const
{
    // A fitted list scrolls with its screen: the part of it not clipped away.
    return m_fitsContent ? viewport()->visibleRegion().boundingRect() : viewport()->rect();
}

void NoteListView::followScreenScroll()
{
    if (!m_fitsContent || m_screenScroll)
        return;
    for (QWidget *above = parentWidget(); above; above = above->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(above)) {
            m_screenScroll = area->verticalScrollBar();
            const auto follow = [this] {
                if (!m_layingOut && !m_inScrollTo)
                    layOutRowsOnScreen();
                readOnNearTheEnd();
            };
            connect(m_screenScroll, &QScrollBar::valueChanged, this, follow);
            connect(m_screenScroll, &QScrollBar::rangeChanged, this, follow);
            return;
        }
}

void NoteListView::readOnNearTheEnd()
{
    if (!m_fitsContent || !model() || !model()->canFetchMore({}) || !isVisible())
        return;
    // The part shown, or the current row (keys move it before the page
    // follows), within a screen of the rows read so far: the next batch
    // (read in the background).
    const QRect shown = shownArea();
    const int screen = m_screenScroll ? m_screenScroll->pageStep() : viewport()->height();
    const QModelIndex current = currentIndex();
    const bool shownNearTheEnd = !shown.isEmpty() && shown.bottom() + screen >= viewport()->height();
    const bool currentNearTheEnd = current.isValid() && visualRect(current).bottom() + screen >= viewport()->height();
    if (shownNearTheEnd || currentNearTheEnd) {
        if (auto *rows = qobject_cast<NoteRowsModel *>(model()))
            rows->readOn();
        else
            model()->fetchMore({});
    }
}

void NoteListView::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    followScreenScroll();
    // (a fitted list shown, or shown again as a page of a stack is: the
    // strips of the rows it shows, which it kept or never had; once more
    // when its screen has placed it)
    updateImageStripsOnScreen();
    QTimer::singleShot(0, this, [this] {
        readOnNearTheEnd();
        updateImageStripsOnScreen();
    });
}

void NoteListView::doItemsLayout()
{
    // Rows placed wider than the list leaves them once their scroll bar
    // shows (or narrower once it hides) would all be placed and laid out
    // again right after.
    setRowWidth(m_viewportWidthOnce ? viewport()->width() : widthForRows());
    m_viewportWidthOnce = false;
    // At the top of the list, the rows that will be on screen are known
    // before the rows are placed: laid out first, they are placed at their
    // heights at once instead of placed again once laid out.
    if (!m_fitsContent && model() && verticalScrollBar()->value() == 0)
        layOutRowsFillingTheTop();
    QListView::doItemsLayout();
}

int NoteListView::heightOfTopRows(const std::function<int(const QModelIndex &)> &noteRowHeight)
{
    const int height = viewport()->height();
    int total = 0;
    for (int row = 0; row < model()->rowCount() && total <= height; ++row) {
        const QModelIndex index = model()->index(row, 0);
        total += NoteRowsModel::isNoteRow(index) ? noteRowHeight(index) : sizeHintForIndex(index).height();
    }
    return total;
}

int NoteListView::layOutRowsFillingTheTop()
{
    return heightOfTopRows([this](const QModelIndex &index) { return m_delegate->layoutFor(index).height; });
}

int NoteListView::widthForRows()
{
    const int current = viewport()->width();
    const QScrollBar *bar = verticalScrollBar();
    if (m_fitsContent || !model() || verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
        return current;
    const int full = maximumViewportSize().width();
    const int narrow = full - bar->sizeHint().width();
    if (current != full && current != narrow)
        return current; // not laid out as a scroll area yet
    const int rows = model()->rowCount();
    const int height = viewport()->height();
    // No row is lower than its header: this many overflow whatever they show.
    if (qint64(rows) * rowmetrics::headerHeight > height)
        return narrow;
    // Nor lower than a line of each of its texts at any width.
    const int least = heightOfTopRows([this](const QModelIndex &index) {
        return leastNoteRowHeight(m_delegate->inputFor(index), index.data(NoteRowsModel::TopPaddingRole).toInt(),
                                  index.data(NoteRowsModel::BottomPaddingRole).toInt());
    });
    if (least > height)
        return narrow;
    // A few rows: whether they overflow at the width they have now, as they
    // would once placed (all of them on screen, or as many as fill it).
    setRowWidth(current);
    return layOutRowsFillingTheTop() > height ? narrow : full;
}

void NoteListView::setRowWidth(int width)
{
    if (width == m_delegate->rowWidth())
        return;
    m_delegate->setRowWidth(width);
    m_delegate->forgetLayouts();
}

void NoteListView::updateGeometries()
{
    QListView::updateGeometries();
    // Rows placed for a scroll bar that did not come (or went) are placed
    // again at the width the list has.
    if (viewport()->width() != m_delegate->rowWidth() && !m_viewportWidthOnce) {
        m_viewportWidthOnce = true;
        scheduleDelayedItemsLayout();
    }
    if (m_fitsContent) {
        // An empty list has no contents size (-1): it is then as tall as its frame.
        const int height = std::max(0, contentsSize().height()) + 2 * frameWidth();
        if (height != this->height())
            setFixedHeight(height);
        // (once its screen has placed it)
        QTimer::singleShot(0, this, [this] { readOnNearTheEnd(); });
    }
    // The rows the new places bring on screen.
    if (!m_layingOut && !m_inScrollTo)
        layOutRowsOnScreen();
}

void NoteListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (!m_layingOut && !m_inScrollTo)
        layOutRowsOnScreen();
}

void NoteListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    // A row painted before it was laid out (its layout made while painting,
    // at the height told before): the rows are placed again right after.
    if (m_lateLayoutAsked)
        return;
    const auto [first, last] = rowsOnScreen();
    for (int row = first; row <= last; ++row)
        if (!hasItsHeight(model()->index(row, 0))) {
            m_lateLayoutAsked = true;
            QTimer::singleShot(0, this, [this] {
                m_lateLayoutAsked = false;
                if (layOutRowsOnScreen())
                    viewport()->update();
            });
            return;
        }
}

bool NoteListView::hasItsHeight(const QModelIndex &index) const
{
    if (index.data(NoteRowsModel::KindRole).toInt() != int(NoteRowsModel::Kind::note))
        return true;
    return m_delegate->layoutFor(index).height == placedHeight(index);
}

int NoteListView::placedHeight(const QModelIndex &index) const
{
    // (not visualRect's height: that is the row's size hint as it is now,
    // whatever height the row was placed at)
    const QRect rect = rectForIndex(index);
    if (!rect.isValid())
        return 0; // not placed yet
    const QRect next = rectForIndex(model()->index(index.row() + 1, 0));
    return (next.isValid() ? next.top() : contentsSize().height()) - rect.top();
}

std::pair<int, int> NoteListView::rowsOnScreen() const
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return {-1, -2};
    const QRect shown = shownArea();
    if (shown.isEmpty())
        return {-1, -2};
    const int height = shown.bottom() + 1;
    QModelIndex top = indexAt(QPoint(viewport()->width() / 2, shown.top()));
    int first = top.isValid() ? top.row() : 0;
    // indexAt misses above the first row and in the gaps: walk from there.
    while (first > 0 && visualRect(model()->index(first, 0)).top() > shown.top())
        --first;
    int last = first - 1;
    for (int row = first; row < rows; ++row) {
        const QRect rect = visualRect(model()->index(row, 0));
        if (rect.isValid() && rect.top() >= height)
            break;
        if (rect.isValid() && rect.bottom() < shown.top()) {
            first = row + 1;
            continue;
        }
        last = row;
    }
    return {first, last};
}

bool NoteListView::layOutRowsOnScreen(const QModelIndex &anchor)
{
    if (m_layingOut || !model() || model()->rowCount() == 0)
        return false;
    m_layingOut = true;
    bool changed = false;
    for (int pass = 0; pass < 16; ++pass) {
        const auto [first, last] = rowsOnScreen();
        QModelIndex keep = anchor;
        bool differ = false;
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model()->index(row, 0);
            // (A row laid out off screen, for a click or a key, may still
            // be placed at its told height.)
            if (!hasItsHeight(index))
                differ = true;
            else if (!keep.isValid())
                keep = index;
        }
        if (!differ)
            break;
        changed = true;
        if (!keep.isValid())
            keep = model()->index(first, 0);
        const int keptTop = visualRect(keep).top();
        doItemsLayout();
        const int moved = visualRect(keep).top() - keptTop;
        if (moved != 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
    }
    m_layingOut = false;
    updateImageStripsOnScreen();
    return changed;
}

void NoteListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || m_inScrollTo || m_layingOut) {
        QListView::scrollTo(index, hint);
        return;
    }
    m_inScrollTo = true;
    executeDelayedItemsLayout();
    // The row itself first, then the rows it brings on screen, the row kept
    // in its place meanwhile; placed again until nothing on screen moves.
    if (hasItsHeight(index)) {
        QListView::scrollTo(index, hint);
    } else {
        m_layingOut = true;
        doItemsLayout();
        m_layingOut = false;
        QListView::scrollTo(index, hint);
    }
    for (int pass = 0; pass < 8 && layOutRowsOnScreen(index); ++pass)
        QListView::scrollTo(index, hint);
    m_inScrollTo = false;
    updateImageStripsOnScreen();
}

void NoteListView::resizeEvent(QResizeEvent *event)
{
    // A new width lays the rows out anew (each as it comes on screen); a new
    // height keeps their layouts. The scroll bar that placing the rows made
    // appear leaves them the width they were placed at: nothing to place
    // again then.
    const bool newWidth = viewport()->width() != m_delegate->rowWidth();
    setRowWidth(viewport()->width());
    QListView::resizeEvent(event);
    if (newWidth || state() != ExpandingState)
        scheduleDelayedItemsLayout();
}

void NoteListView::recheckRows(int first, int last)
{
    QStringList keys;
    for (int row = std::max(0, first); row <= last && row < model()->rowCount(); ++row)
        keys << keyOf(model()->index(row, 0));
    m_delegate->recheck(keys, first, last);
}

void NoteListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    m_delegate->rowsInserted(start, end - start + 1);
    // (and the rows on either side: their paddings may change)
    recheckRows(start - 1, end + 1);
    // Rows a read to the end appends are placed once, when it is over, not
    // after each of its steps: placing every row of a long list takes a
    // look at each (the rows placed so far keep their places meanwhile).
    if (!parent.isValid() && end == model()->rowCount() - 1 && isReadingToEnd()) {
        m_placingOwed = true;
        // (their heights told now, a step's rows at a time: that placing
        // then only adds them up)
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        for (int row = start; row <= end; ++row)
            m_delegate->sizeHint(option, model()->index(row, 0));
        QAbstractItemView::rowsInserted(parent, start, end); // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    QListView::rowsInserted(parent, start, end);
}

bool NoteListView::isReadingToEnd() const
{
    const auto *rows = qobject_cast<const NoteRowsModel *>(model());
    return rows && rows->isReadingToEnd();
}

void NoteListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    recheckRows(start - 1, start - 1);
    recheckRows(end + 1, end + 1);
    // The current row leaves: the keys go to the next row, unless that is no
    // note (the help footer after the last one); then to the note above.
    const int current = currentIndex().row();
    if (!parent.isValid() && current >= start && current <= end &&
        !NoteRowsModel::isNoteRow(model()->index(end + 1, 0))) {
        const QModelIndex above = model()->index(start - 1, 0);
        if (NoteRowsModel::isNoteRow(above))
            setCurrentIndex(above);
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void NoteListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QList<int> heightsBefore;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        heightsBefore << m_delegate->heightGiven(row);
    recheckRows(topLeft.row(), bottomRight.row());
    // Not QListView's: it places every row again for any change of any
    // row's data; here only a change of a row's height does.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles); // NOLINT(bugprone-parent-virtual-call)
    // A changed note may change its row's height: then the list is laid out
    // again (every row), else only the pictures' places may have moved.
    if (!keepsRowHeights(topLeft.row(), heightsBefore)) {
        // (a row on screen is placed at its height as it is painted)
        if (isReadingToEnd())
            m_placingOwed = true;
        else
            scheduleDelayedItemsLayout();
    } else {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            if (indexWidget(model()->index(row, 0))) {
                updateEditorGeometries();
                break;
            }
    }
    // Only new extras can bring other pictures.
    if (roles.contains(NoteRowsModel::ExtrasRole))
        updateImageStrips(topLeft.row(), bottomRight.row(), true);
}

bool NoteListView::keepsRowHeights(int first, const QList<int> &heightsBefore) const
{
    const QAbstractItemModel *m = model();
    for (int i = 0; i < heightsBefore.size() && first + i < m->rowCount(); ++i) {
        const QModelIndex index = m->index(first + i, 0);
        if (!NoteRowsModel::isNoteRow(index))
            continue; // the footer's height is fixed
        const int before = heightsBefore.at(i) > 0 ? heightsBefore.at(i) : m_delegate->lastHeight(keyOf(index));
        if (before < 0 || sizeHintForIndex(index).height() != before)
            return false;
    }
    return true;
}

void NoteListView::updateImageStrips(int first, int last, bool rebuild)
{
    if (!m_delegate->hasImageStripHook())
        return;
    const auto hasPictures = [](const QModelIndex &index) { return index.data(NoteRowsModel::HasImagesRole).toBool(); };
    // The open strips of these rows: made anew, or closed for a row that
    // has no pictures any more (a row that went has lost its strip).
    m_stripRows.removeIf([](const QPersistentModelIndex &index) { return !index.isValid(); });
    QList<QPersistentModelIndex> closed;
    for (const QPersistentModelIndex &index : std::as_const(m_stripRows))
        if (index.row() >= first && index.row() <= last && (rebuild || !hasPictures(index)))
            closed << index;
    closeImageStrips(closed);
    // Those of these rows on screen.
    const auto [shownFirst, shownLast] = rowsOnScreen();
    for (int row = std::max(first, shownFirst); row <= std::min(last, shownLast); ++row) {
        const QModelIndex index = model()->index(row, 0);
        if (!hasPictures(index) || isPersistentEditorOpen(index))
            continue;
        openPersistentEditor(index);
        m_stripRows << index;
        ++m_stripsMade;
    }
}

void NoteListView::closeImageStrips(const QList<QPersistentModelIndex> &rows)
{
    for (const QPersistentModelIndex &index : rows) {
        m_stripRows.removeOne(index);
        closePersistentEditor(index);
    }
}

void NoteListView::updateImageStripsOnScreen()
{
    if (!m_delegate->hasImageStripHook() || m_layingOut)
        return;
    // (a list out of sight keeps its strips until it shows again)
    const QRect shown = shownArea();
    if (shown.isEmpty())
        return;
    const auto [first, last] = rowsOnScreen();
    updateImageStrips(first, last, false);
    // Strips of rows more than two screens away are closed; they open again
    // when their rows come back.
    const int screen = shown.height();
    QList<QPersistentModelIndex> far;
    for (const QPersistentModelIndex &index : std::as_const(m_stripRows)) {
        if (index.row() >= first && index.row() <= last)
            continue;
        const QRect rect = visualRect(index);
        if (rect.bottom() < shown.top() - 2 * screen || rect.top() > shown.bottom() + 2 * screen)
            far << index;
    }
    closeImageStrips(far);
}

void NoteListView::scrollToKey(const QString &key, QAbstractItemView::ScrollHint hint)
{
    const QModelIndex index = indexOfKey(key);
    if (!index.isValid())
        return;
    executeDelayedItemsLayout();
    scrollTo(index, hint);
}

QRect NoteListView::controlRect(const QModelIndex &index, const RowHit &hit) const
{
    return m_delegate->layoutFor(index).rectOf(hit).translated(visualRect(index).topLeft());
}

void NoteListView::setFocusHit(const RowHit &hit)
{
    const bool moved = hit != m_focusHit;
    m_focusHit = hit;
    m_delegate->setFocusedControl(currentIndex(), hit);
    viewport()->update();
    // A screen reader hears which control of the row the keyboard is on.
    const QModelIndex current = currentIndex();
    const QString name =
        NoteRowsModel::isNoteRow(current) ? m_delegate->layoutFor(current).controlName(hit) : QString();
    if (name != accessibleDescription()) {
        setAccessibleDescription(name);
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    // And the control itself takes the focus (the row does, for the note).
    if (moved && hasFocus() && current.isValid() && hit.control != RowControl::none &&
        hit.control != RowControl::noteBlock)
        announceFocusedControl(this);
}

QModelIndex NoteListView::indexOfKey(const QString &key) const
{
    const int row = keyRow(key);
    return row < 0 ? QModelIndex() : model()->index(row, 0);
}

void NoteListView::focusControl(const QString &postId, const RowHit &hit)
{
    const QModelIndex index = indexOfKey(postId);
    if (!index.isValid())
        return;
    setFocus(Qt::OtherFocusReason);
    setCurrentIndex(index);
    scrollTo(index);
    setFocusHit(hit);
}

void NoteListView::pressControl(const QString &postId, const RowHit &hit)
{
    if (indexOfKey(postId).isValid())
        Q_EMIT rowActivated(postId, hit, Qt::NoModifier);
}

QList<RowHit> NoteListView::currentRowControls() const
{
    const QModelIndex current = currentIndex();
    return NoteRowsModel::isNoteRow(current) ? m_delegate->layoutFor(current).controls() : QList<RowHit>();
}

bool NoteListView::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab go through the current row's controls (its buttons,
    // link rows and summaries) before they leave the list.
    if (hasFocus()) {
        const QList<RowHit> controls = currentRowControls();
        const qsizetype at = controls.indexOf(m_focusHit);
        const qsizetype to = at < 0 ? (next ? 0 : -1) : at + (next ? 1 : -1);
        if (to >= 0 && to < controls.size()) {
            setFocusHit(controls.at(to));
            return true;
        }
    }
    return QListView::focusNextPrevChild(next);
}

void NoteListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Come back to by Shift+Tab: on the current row's last control.
    if (event->reason() == Qt::BacktabFocusReason) {
        const QList<RowHit> controls = currentRowControls();
        if (!controls.isEmpty())
            setFocusHit(controls.last());
    } else if (event->reason() == Qt::TabFocusReason) {
        setFocusHit({RowControl::noteBlock, 0});
    }
}

void NoteListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Not QListView's: it names every row the current one passes through,
    // a row on its way out among them; a reader hears the row that has the
    // keys once the change is over.
    QAbstractItemView::currentChanged(current, previous); // NOLINT(bugprone-parent-virtual-call)
    announceCurrentRowLater(this);
    setFocusHit({RowControl::noteBlock, 0});
    readOnNearTheEnd();
}

void NoteListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressIndex = index;
    m_pressHit = {};
    m_pressPos = event->position().toPoint();
    if (NoteRowsModel::isNoteRow(index)) {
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
    if (!NoteRowsModel::isNoteRow(index) || index != m_pressIndex)
        return;
    const QPoint local = event->position().toPoint() - visualRect(index).topLeft();
    const RowHit hit = m_delegate->layoutFor(index).hitAt(local);
    if (hit != m_pressHit || hit.control == RowControl::none)
        return;
    Q_EMIT rowActivated(keyOf(index), hit, event->modifiers());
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
    const Notes note = index.data(NoteRowsModel::NoteRole).value<Notes>();
    if (note.postId.isEmpty() || !m_env.vmGlobalDragging)
        return;
    beginNoteDrag(*m_env.vmGlobalDragging, note);
    auto *drag = new QDrag(this);
    drag->setMimeData(noteDragMimeData(NoteDragAnDrop::forNote(note)));
    drag->setPixmap(noteDragPreview(index.data(Qt::DisplayRole).toString(), devicePixelRatioF()));
    drag->setHotSpot(QPoint(16, 16));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    endNoteDrag();
}

QModelIndex NoteListView::dropTargetAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!NoteRowsModel::isNoteRow(index))
        return {};
    if (isInBin(index.data(NoteRowsModel::NoteRole).value<Notes>()))
        return {};
    return index;
}

void NoteListView::setDropHover(const QModelIndex &index)
{
    const QPersistentModelIndex before = m_delegate->dropHoverIndex();
    bool outline = false;
    if (index.isValid() && m_env.vmGlobalDragging) {
        const Notes note = index.data(NoteRowsModel::NoteRole).value<Notes>();
        // Below a child, the dragged note's own subtree takes no drop either.
        outline = dropOutlineShown(*m_env.vmGlobalDragging, note) && !m_draggedSubtree.contains(note.postId);
    }
    m_delegate->setDropHover(index, outline);
    if (before.isValid())
        viewport()->update(visualRect(before));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void NoteListView::dragEnterEvent(QDragEnterEvent *event)
{
    const std::optional<NoteDragAnDrop> payload =
        dropFromThisProcess(event->source()) ? noteDragFromThisProcess(event->mimeData()) : std::nullopt;
    if (!payload) {
        event->ignore();
        return;
    }
    const QStringList subtree = m_env.commands ? m_env.commands->noteAndDescendants(payload->postId) : QStringList();
    m_draggedSubtree = QSet<QString>(subtree.begin(), subtree.end());
    // Accepted over the whole list, so that moves over gaps keep arriving.
    event->acceptProposedAction();
    setDropHover(dropTargetAt(event->position().toPoint()));
}

void NoteListView::dragMoveEvent(QDragMoveEvent *event)
{
    const QModelIndex index = dropFromThisProcess(event->source()) && noteDragFromThisProcess(event->mimeData())
                                  ? dropTargetAt(event->position().toPoint())
                                  : QModelIndex();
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
    if (!index.isValid() || !dropFromThisProcess(event->source())) {
        event->ignore();
        return;
    }
    Q_EMIT noteDropped(event->mimeData(), keyOf(index));
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

QMenu *NoteListView::openRowMenu(const QModelIndex &index, const QPoint &viewportPos)
{
    if (!NoteRowsModel::isNoteRow(index))
        return nullptr;
    const QString postId = keyOf(index);
    // The menu offers what fits the note as the store has it now.
    const std::optional<Notes> note = m_env.commands ? m_env.commands->note(postId) : std::nullopt;
    if (!note)
        return nullptr;
    const bool pathEmpty = !m_env.router || m_env.router->isEmpty();
    QMenu *menu = buildRowMenu(*note, m_type, pinnedOnStorage(postId), pathEmpty, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<NoteListView> self(this);
    connect(menu, &QMenu::triggered, this, [self, postId](QAction *action) {
        if (!self || !action->data().isValid())
            return;
        // The keyboard stays on the row acted on: from a widget over the
        // row (an image tile), it comes to the list first, which keeps it
        // when the command moves the row (a tile goes with its row).
        QWidget *focused = QApplication::focusWidget();
        if (focused && focused != self && self->isAncestorOf(focused)) {
            self->setFocus(Qt::OtherFocusReason);
            self->setCurrentIndex(self->indexOfKey(postId));
        }
        Q_EMIT self->rowCommandChosen(postId, RowCommand(action->data().toInt()));
    });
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
    // End goes to the end of the whole list: the rows not read yet are read
    // in the background first (the window takes keys meanwhile; any other
    // key in the list drops the End still waiting).
    if (auto *rows = qobject_cast<NoteRowsModel *>(model())) {
        const bool end = event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier;
        if (end && rows->canFetchMore({})) {
            QPointer<NoteListView> self(this);
            rows->readToEnd([self] {
                if (!self)
                    return;
                QKeyEvent again(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                self->executeDelayedItemsLayout(); // (the rows read are placed)
                self->QListView::keyPressEvent(&again);
            });
            return;
        }
        const bool modifierAlone = event->key() >= Qt::Key_Shift && event->key() <= Qt::Key_ScrollLock;
        if (!end && !modifierAlone)
            rows->stopReadingToEnd();
    }
    const QModelIndex current = currentIndex();
    const bool onNote = NoteRowsModel::isNoteRow(current);
    if (onNote && event->modifiers() == Qt::NoModifier) {
        const QList<RowHit> controls = currentRowControls();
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
        Q_EMIT rowActivated(keyOf(current), hit, event->modifiers());
        return;
    }
    if (onNote && event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        Q_EMIT rowCommandChosen(keyOf(current), RowCommand::deleteNote);
        return;
    }
    // Shift+F10 opens the current row's menu, as the Menu key does.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QPoint at = visualRect(current).center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu);
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace tsy
