#pragma once

#include "SteppedHash.h"

#include <QList>
#include <QString>

namespace tsy
{

// The place of each key in a list of distinct keys, found without walking
// the list. The list tells it how its keys moved (inserted, removed, moved,
// appended, replaced); a place recorded before is brought up to date by
// those changes when next asked for, so a change costs nothing for the keys
// it did not name, and no change walks the whole list (a full rebuild comes
// only after many changes, or after the list was replaced). Rows appended
// grow it in steps (SteppedHash): no append rehashes every key.
class KeyRowIndex
{
  public:
    // The row of `key` in `keys` (the list this index follows), or -1.
    qsizetype rowOf(const QList<QString> &keys, const QString &key) const;

    void inserted(const QList<QString> &keys, qsizetype first, qsizetype count);
    void removed(const QList<QString> &removedKeys, qsizetype first);
    void moved(qsizetype from, qsizetype to);                   // as QList::move
    void appended(const QList<QString> &keys, qsizetype first); // rows first.. are new, at the end
    void replaced();                                            // every row may be another

  private:
    struct Shift {
        enum Kind { insert, remove, move } kind;
        qsizetype a = 0, b = 0; // insert/remove: first, count; move: from, to
    };
    // A place recorded at `step` brought to now; -1 when its row left.
    qsizetype follow(qsizetype row, qsizetype step) const;
    void rebuild(const QList<QString> &keys) const;
    void record(Shift shift);

    struct Place {
        qsizetype row = 0;
        qsizetype step = 0; // the shifts before it was recorded
    };
    mutable SteppedHash<Place> m_places;
    mutable QList<Shift> m_shifts;
    mutable qsizetype m_firstStep = 0; // the step of m_shifts.first()
    mutable bool m_stale = true;       // rebuilt when next asked
};

} // namespace tsy
