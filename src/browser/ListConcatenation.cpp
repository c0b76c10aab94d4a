/*
 * Joins list models end to end into one flat list, turning each source change into the same change
 * at shifted rows. Offsets are not cached: offsetOf() adds up the current row counts of the lists
 * before a given one. Only earlier lists count toward that sum, so a list's own insert, remove or
 * move leaves its offset unchanged. Each source signal is forwarded between a begin/end pair, and
 * a subclass's hooks run inside that pair.
 */
#include "ListConcatenation.h"

namespace tsy
{

ListConcatenation::ListConcatenation(QObject *parent) : QAbstractListModel(parent) {}

int ListConcatenation::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a child index; a flat list has no children.
    return parent.isValid() ? 0 : listedRows() + ownRowsAfter();
}

void ListConcatenation::addList(QAbstractItemModel *list)
{
    // The new list's rows start right after the current ones, so this is read before appending.
    // Example: lists of 3 and 5 rows, then adding 4, inserts rows 8..11.
    const int first = listedRows();
    const int count = list->rowCount();
    // An empty list is appended without any insert signal, since beginInsertRows needs at least
    // one row.
    if (count > 0)
        beginInsertRows({}, first, first + count - 1);
    m_lists.append(list);
    // The lambdas capture the list's position, which stays right because lists are only ever
    // appended here.
    connectList(int(m_lists.size()) - 1);
    if (count > 0)
        endInsertRows();
}

int ListConcatenation::listedRows() const
{
    return offsetOf(int(m_lists.size()));
}

// A linear pass over the lists before `list`. Example: counts 3 and 5 give offsetOf(2) = 8.
int ListConcatenation::offsetOf(int list) const
{
    int offset = 0;
    for (int i = 0; i < list; ++i)
        offset += m_lists.at(i)->rowCount();
    return offset;
}

// Subtracts each list's count in turn. Example: counts 3 and 5 give row 4 -> {1, 1} and row 9 ->
// {-1, 1}, the second own row.
std::pair<int, int> ListConcatenation::locate(int row) const
{
    for (int i = 0; i < m_lists.size(); ++i) {
        const int count = m_lists.at(i)->rowCount();
        if (row < count)
            return {i, row};
        row -= count;
    }
    return {-1, row};
}

// The default hooks do nothing.
void ListConcatenation::rowsArrived(int, int, int) {}
void ListConcatenation::rowsLeaving(int, int, int) {}
void ListConcatenation::rowsLeft() {}
void ListConcatenation::listReset(int) {}
void ListConcatenation::rowsChangedInLists() {}

void ListConcatenation::listDataChanged(int first, int last, const QList<int> &roles)
{
    // first and last are already rows of this model; only column 0 exists.
    Q_EMIT dataChanged(index(first), index(last), roles);
}

void ListConcatenation::connectList(int list)
{
    QAbstractItemModel *model = m_lists.at(list);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, list](const QModelIndex &, int first, int last) {
                const int offset = offsetOf(list);
                beginInsertRows({}, offset + first, offset + last);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, list](const QModelIndex &, int first, int last) {
        // rowsArrived() runs before endInsertRows() so that a subclass's state is ready before
        // views read the new rows.
        rowsArrived(list, first, last);
        endInsertRows();
        rowsChangedInLists();
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, list](const QModelIndex &, int first, int last) {
                // rowsLeaving() runs while the rows can still be read, before the removal is
                // announced.
                rowsLeaving(list, first, last);
                const int offset = offsetOf(list);
                beginRemoveRows({}, offset + first, offset + last);
            });
    // The range is not needed here: endRemoveRows() closes the removal that the matching
    // aboutToBeRemoved opened.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        rowsLeft();
        endRemoveRows();
        rowsChangedInLists();
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this, list](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                const int offset = offsetOf(list);
                beginMoveRows({}, offset + first, offset + last, {}, offset + destination);
            });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] {
        endMoveRows();
        rowsChangedInLists();
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, list](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                const int offset = offsetOf(list);
                listDataChanged(offset + topLeft.row(), offset + bottomRight.row(), roles);
            });
    // One list's reset resets the whole model, because the rows after it shift by an unknown
    // count.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this, list] {
        listReset(list);
        endResetModel();
        rowsChangedInLists();
    });
    // A layout change reorders the list's rows (their number stays): each of
    // this model's persistent indexes in the list follows its row there.
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, list, model] {
        Q_EMIT layoutAboutToBeChanged();
        const int offset = offsetOf(list);
        const int count = model->rowCount();
        m_layoutFrom.clear();
        m_layoutRows.clear();
        // Only this model's persistent indexes that fall inside the changing list are kept.
        // Example: offset 8 and count 4 keep rows 8..11.
        for (const QModelIndex &held : persistentIndexList()) {
            if (held.row() < offset || held.row() >= offset + count)
                continue;
            m_layoutFrom << held;
            // The source's own persistent index follows its row through the reorder; the two lists
            // stay paired by position.
            m_layoutRows << QPersistentModelIndex(model->index(held.row() - offset, 0));
        }
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this, list] {
        const int offset = offsetOf(list);
        QModelIndexList to;
        to.reserve(m_layoutRows.size());
        for (const QPersistentModelIndex &row : std::as_const(m_layoutRows))
            to << (row.isValid() ? index(offset + row.row()) : QModelIndex());
        // Moves each held index to its row's new place before the views hear of layoutChanged.
        changePersistentIndexList(m_layoutFrom, to);
        m_layoutFrom.clear();
        m_layoutRows.clear();
        Q_EMIT layoutChanged();
        rowsChangedInLists();
    });
}

} // namespace tsy
