/*
 * Keeps a flat list of rows and serves each row's key, kind, note, paddings and pinned flag
 * through item-data roles. setItems turns a whole new list into the fewest row signals its two
 * passes find. First it removes rows whose keys are gone, in runs from the bottom. Then it walks
 * the new order, keeping, moving up or inserting one row per position. Rows that keep their place
 * but differ only send dataChanged.
 */
#include "NoteListModel.h"

#include "store/NoteReads.h"

#include <QHash>
#include <QSet>

namespace tsy
{

NoteListModel::NoteListModel(QObject *parent) : QAbstractListModel(parent) {}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const NoteListItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The footer row has a fixed name; note rows show their note's display title.
        return item.kind == NoteListItem::Kind::footer ? QStringLiteral("Keyboard shortcuts")
                                                       : noteDisplayTitle(item.note);
    case KeyRole:
        return item.key;
    case KindRole:
        return int(item.kind);
    case NoteRole:
        return QVariant::fromValue(item.note);
    case TopPaddingRole:
        return item.topPadding;
    case BottomPaddingRole:
        return item.bottomPadding;
    case PinnedGroupRole:
        return item.pinnedGroup;
    default:
        return {};
    }
}

Qt::ItemFlags NoteListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The footer is enabled but not selectable, so selection and the current row stay on notes.
    if (m_items.at(index.row()).kind == NoteListItem::Kind::footer)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int NoteListModel::rowOf(const QString &key) const
{
    // A linear scan, so each lookup costs one pass over the rows.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            return i;
    return -1;
}

QStringList NoteListModel::noteIds() const
{
    QStringList ids;
    ids.reserve(m_items.size());
    for (const NoteListItem &item : m_items)
        if (item.kind == NoteListItem::Kind::note)
            ids << item.key;
    return ids;
}

void NoteListModel::setItems(const QList<NoteListItem> &items)
{
    // 1. Rows whose key is gone, from the bottom up.
    QSet<QString> newKeys;
    newKeys.reserve(items.size());
    for (const NoteListItem &item : items)
        newKeys.insert(item.key);
    for (int row = int(m_items.size()) - 1; row >= 0; --row) {
        if (newKeys.contains(m_items.at(row).key))
            continue;
        // The run is widened upward over neighbouring gone rows so that one removal covers it. For
        // rows A,B,C,D with B and C gone, the loop starts at row 2, widens to row 1 and removes
        // rows 1–2 at once. Then row becomes 1, and the loop goes on at row 0.
        int first = row;
        while (first > 0 && !newKeys.contains(m_items.at(first - 1).key))
            --first;
        beginRemoveRows({}, first, row);
        m_items.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }

    // With no rows left, the new list goes in with one insertion; empty to empty sends nothing.
    if (m_items.isEmpty()) {
        if (!items.isEmpty()) {
            beginInsertRows({}, 0, int(items.size()) - 1);
            m_items = items;
            endInsertRows();
        }
        return;
    }

    // 2. Walk the new order: keep, move up or insert each row in place.
    QHash<QString, int> position; // key -> row in m_items, rebuilt lazily after moves
    auto rebuild = [&] {
        position.clear();
        for (int i = 0; i < m_items.size(); ++i)
            position.insert(m_items.at(i).key, i);
    };
    rebuild();
    for (int target = 0; target < items.size(); ++target) {
        const NoteListItem &wanted = items.at(target);
        if (target < m_items.size() && m_items.at(target).key == wanted.key) {
            // Equal keys but a differing field (the defaulted ==) replace the row in place.
            if (!(m_items.at(target) == wanted)) {
                m_items[target] = wanted;
                const QModelIndex changed = index(target);
                Q_EMIT dataChanged(changed, changed);
            }
            continue;
        }
        const auto found = position.constFind(wanted.key);
        // Rows above target already match the new order, so with unique keys a known row can only
        // be found below. Such a row is moved up; a key not found is inserted.
        if (found != position.constEnd() && found.value() > target) {
            const int from = found.value();
            beginMoveRows({}, from, from, {}, target);
            m_items.move(from, target);
            endMoveRows();
            if (!(m_items.at(target) == wanted)) {
                m_items[target] = wanted;
                const QModelIndex changed = index(target);
                Q_EMIT dataChanged(changed, changed);
            }
        } else {
            beginInsertRows({}, target, target);
            m_items.insert(target, wanted);
            endInsertRows();
        }
        // Moves and inserts shift the rows below, so the key-to-row map is rebuilt after each
        // step.
        rebuild();
    }
}

} // namespace tsy
