#include "NoteRowsModel.h"

#include "StorageLists.h"
#include "store/LiveListModel.h"
#include "store/NoteReads.h"

namespace tsy
{

NoteRowsModel::NoteRowsModel(QList<LiveListModel *> parts, bool withFooter, QObject *parent)
    : QAbstractListModel(parent), m_parts(std::move(parts)), m_withFooter(withFooter)
{
    for (int i = 0; i < m_parts.size(); ++i) {
        m_parts.at(i)->setParent(this);
        connectPart(i);
    }
    m_footerShown = m_withFooter && noteCount() > 0;
}

int NoteRowsModel::noteCount() const
{
    int count = 0;
    for (const LiveListModel *part : m_parts)
        count += part->rowCount();
    return count;
}

int NoteRowsModel::offsetOf(int part) const
{
    int offset = 0;
    for (int i = 0; i < part; ++i)
        offset += m_parts.at(i)->rowCount();
    return offset;
}

std::pair<int, int> NoteRowsModel::locate(int row) const
{
    for (int i = 0; i < m_parts.size(); ++i) {
        const int count = m_parts.at(i)->rowCount();
        if (row < count)
            return {i, row};
        row -= count;
    }
    return {-1, 0};
}

void NoteRowsModel::connectPart(int part)
{
    LiveListModel *model = m_parts.at(part);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, part](const QModelIndex &, int first, int last) {
                const int offset = offsetOf(part);
                beginInsertRows({}, offset + first, offset + last);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        endInsertRows();
        afterChange();
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, part](const QModelIndex &, int first, int last) {
                const int offset = offsetOf(part);
                beginRemoveRows({}, offset + first, offset + last);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        endRemoveRows();
        afterChange();
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this, part](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                const int offset = offsetOf(part);
                beginMoveRows({}, offset + first, offset + last, {}, offset + destination);
            });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] {
        endMoveRows();
        afterChange();
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, part](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                const int offset = offsetOf(part);
                Q_EMIT dataChanged(index(offset + topLeft.row()), index(offset + bottomRight.row()));
                Q_EMIT rowsChanged();
            });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_footerShown = m_withFooter && noteCount() > 0;
        endResetModel();
        Q_EMIT rowsChanged();
    });
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { Q_EMIT layoutAboutToBeChanged(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        Q_EMIT layoutChanged();
        afterChange();
    });
}

void NoteRowsModel::afterChange()
{
    // The footer follows whether any note is listed.
    const bool wanted = m_withFooter && noteCount() > 0;
    if (wanted && !m_footerShown) {
        const int row = noteCount();
        beginInsertRows({}, row, row);
        m_footerShown = true;
        endInsertRows();
    } else if (!wanted && m_footerShown) {
        beginRemoveRows({}, 0, 0);
        m_footerShown = false;
        endRemoveRows();
    }
    // Paddings depend on each row's place in its group: the rows at the
    // edges of the groups may have changed theirs.
    for (int i = 0; i < m_parts.size(); ++i) {
        const int count = m_parts.at(i)->rowCount();
        if (count == 0)
            continue;
        const int offset = offsetOf(i);
        for (int row : {offset, offset + 1, offset + count - 2, offset + count - 1})
            if (row >= offset && row < offset + count)
                Q_EMIT dataChanged(index(row), index(row),
                                   {NoteListModel::TopPaddingRole, NoteListModel::BottomPaddingRole});
    }
    Q_EMIT rowsChanged();
}

int NoteRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : noteCount() + (m_footerShown ? 1 : 0);
}

QString NoteRowsModel::keyAt(int row) const
{
    const auto [part, at] = locate(row);
    return part < 0 ? bottomTooltipId : m_parts.at(part)->keyAt(at);
}

QVariant NoteRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto [part, at] = locate(index.row());
    if (part < 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QStringLiteral("Keyboard shortcuts");
        case NoteListModel::KeyRole:
            return bottomTooltipId;
        case NoteListModel::KindRole:
            return int(NoteListItem::Kind::footer);
        case NoteListModel::TopPaddingRole:
            return 8;
        case NoteListModel::BottomPaddingRole:
            return 24;
        default:
            return {};
        }
    }
    const LiveListModel *model = m_parts.at(part);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return noteDisplayTitle(model->rowAt<Notes>(at));
    case NoteListModel::KeyRole:
        return model->keyAt(at);
    case NoteListModel::KindRole:
        return int(NoteListItem::Kind::note);
    case NoteListModel::NoteRole:
        return QVariant::fromValue(model->rowAt<Notes>(at));
    case NoteListModel::TopPaddingRole: {
        const bool first = at == 0 && offsetOf(part) == 0;
        return first ? 16 : 8;
    }
    case NoteListModel::BottomPaddingRole:
        return at == model->rowCount() - 1 ? 16 : 8;
    case NoteListModel::PinnedGroupRole:
        return part == 0 && m_parts.size() > 1;
    default:
        return {};
    }
}

Qt::ItemFlags NoteRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (locate(index.row()).first < 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool NoteRowsModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid())
        return false;
    for (const LiveListModel *part : m_parts)
        if (part->canFetchMore({}))
            return true;
    return false;
}

void NoteRowsModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    // In order: a later part only shows once the ones above are complete.
    for (LiveListModel *part : m_parts)
        if (part->canFetchMore({})) {
            part->fetchMore({});
            return;
        }
}

void NoteRowsModel::fetchAll()
{
    while (canFetchMore({}))
        fetchMore({});
}

int NoteRowsModel::rowOf(const QString &key) const
{
    int offset = 0;
    for (const LiveListModel *part : m_parts) {
        const int row = part->rowOfKey(key);
        if (row >= 0)
            return offset + row;
        offset += part->rowCount();
    }
    if (m_footerShown && key == bottomTooltipId)
        return offset;
    return -1;
}

QStringList NoteRowsModel::noteIds() const
{
    QStringList ids;
    for (const LiveListModel *part : m_parts)
        for (int i = 0; i < part->rowCount(); ++i)
            ids << part->keyAt(i);
    return ids;
}

} // namespace tsy
