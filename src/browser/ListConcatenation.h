#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPersistentModelIndex>

namespace tsy
{

// The rows of list models one after another, then rows of its own
// (ownRowsAfter(), a footer), as one list. Every change of a list passes on
// as the same change of this model: inserts, removals, moves, data changes,
// layout changes (with the views' persistent indexes following their rows)
// and resets (of this whole model). QConcatenateTablesProxyModel would do the
// same but for moves, which it does not pass on; the live lists move rows.
//
// A subclass answers data() and hears of each change through the hooks.
class ListConcatenation : public QAbstractListModel
{
    Q_OBJECT
  public:
    int rowCount(const QModelIndex &parent = {}) const override;

  protected:
    explicit ListConcatenation(QObject *parent = nullptr);

    // Appends a list's rows after those of the lists added before.
    void addList(QAbstractItemModel *list);
    const QList<QAbstractItemModel *> &lists() const { return m_lists; }
    // The rows of all the lists (not the own rows after them).
    int listedRows() const;
    // This model's row of the first row of list `list`.
    int offsetOf(int list) const;
    // The list and its row of a row of this model; list -1 for an own row
    // (its number among the own rows then).
    std::pair<int, int> locate(int row) const;

    virtual int ownRowsAfter() const { return 0; }
    // Rows first..last of `list` arrived; the views hear of them after this.
    virtual void rowsArrived(int list, int first, int last);
    // Rows first..last of `list` are about to go; they are still there.
    virtual void rowsLeaving(int list, int first, int last);
    // The rows announced by rowsLeaving() are gone; the views hear of it after this.
    virtual void rowsLeft();
    // List `list` was reset; the views hear of this model's reset after this.
    virtual void listReset(int list);
    // Rows first..last of this model changed `roles` in their list; by
    // default the views hear of the same roles.
    virtual void listDataChanged(int first, int last, const QList<int> &roles);
    // After the views heard of any change of the lists' rows (not of data).
    virtual void rowsChangedInLists();

  private:
    void connectList(int list);

    QList<QAbstractItemModel *> m_lists;
    // During a list's layout change: this model's persistent indexes in that
    // list, and the list's own persistent index of each.
    QModelIndexList m_layoutFrom;
    QList<QPersistentModelIndex> m_layoutRows;
};

} // namespace tsy
