#pragma once

#include "store/Entities.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>

namespace tsy
{

// One row of a note list: a note, or the help footer at the end of the
// storage list. Paddings place the row in its group (16 at the group's edge,
// else 8).
struct NoteListItem {
    enum class Kind { note, footer };
    Kind kind = Kind::note;
    QString key; // the note's postId, or the footer's id
    Notes note;
    int topPadding = 8;
    int bottomPadding = 8;
    bool pinnedGroup = false; // in the pinned group of the storage list

    friend bool operator==(const NoteListItem &, const NoteListItem &) = default;
};

// A flat list of note rows that takes a whole new list at a time and tells
// its views only what changed: rows removed, inserted, moved and changed,
// matched by key, never a reset.
class NoteListModel : public QAbstractListModel
{
    Q_OBJECT
  public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        NoteRole,
        TopPaddingRole,
        BottomPaddingRole,
        PinnedGroupRole,
    };

    explicit NoteListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces the rows; keys must be unique.
    void setItems(const QList<NoteListItem> &items);
    const QList<NoteListItem> &items() const { return m_items; }
    const NoteListItem &item(int row) const { return m_items.at(row); }
    // Row of the key, -1 when absent.
    int rowOf(const QString &key) const;
    // postIds of the note rows, in order.
    QStringList noteIds() const;

  private:
    QList<NoteListItem> m_items;
};

} // namespace tsy

Q_DECLARE_METATYPE(tsy::Notes)
