#include "KeyRowIndex.h"

namespace tsy
{

namespace
{
// Past this many changes a place is found again by one walk of the list
// rather than followed through each of them.
constexpr qsizetype maxShifts = 64;
} // namespace

qsizetype KeyRowIndex::rowOf(const QList<QString> &keys, const QString &key) const
{
    if (m_stale)
        rebuild(keys);
    Place *found = m_places.find(key);
    if (!found)
        return -1;
    const qsizetype row = follow(found->row, found->step);
    if (row < 0 || row >= keys.size() || keys.at(row) != key) {
        // (every change is told, so this is not expected: found by a walk)
        rebuild(keys);
        const Place *again = m_places.find(key);
        return again ? again->row : -1;
    }
    found->row = row;
    found->step = m_firstStep + m_shifts.size();
    return row;
}

qsizetype KeyRowIndex::follow(qsizetype row, qsizetype step) const
{
    if (step < m_firstStep)
        return -1; // (recorded before the shifts kept: replaced since)
    for (qsizetype i = step - m_firstStep; i < m_shifts.size() && row >= 0; ++i) {
        const Shift &s = m_shifts.at(i);
        switch (s.kind) {
        case Shift::insert:
            if (row >= s.a)
                row += s.b;
            break;
        case Shift::remove:
            if (row >= s.a + s.b)
                row -= s.b;
            else if (row >= s.a)
                row = -1;
            break;
        case Shift::move:
            if (row == s.a)
                row = s.b;
            else if (s.a < s.b && row > s.a && row <= s.b)
                --row;
            else if (s.a > s.b && row >= s.b && row < s.a)
                ++row;
            break;
        }
    }
    return row;
}

void KeyRowIndex::record(Shift shift)
{
    if (m_stale)
        return;
    if (m_shifts.size() >= maxShifts) {
        m_stale = true;
        return;
    }
    m_shifts.append(shift);
}

void KeyRowIndex::inserted(const QList<QString> &keys, qsizetype first, qsizetype count)
{
    record({Shift::insert, first, count});
    if (m_stale)
        return;
    const qsizetype step = m_firstStep + m_shifts.size();
    for (qsizetype i = first; i < first + count && i < keys.size(); ++i)
        m_places.insert(keys.at(i), {i, step});
}

void KeyRowIndex::removed(const QList<QString> &removedKeys, qsizetype first)
{
    record({Shift::remove, first, removedKeys.size()});
    if (m_stale)
        return;
    for (const QString &key : removedKeys)
        m_places.remove(key);
}

void KeyRowIndex::moved(qsizetype from, qsizetype to)
{
    if (from != to)
        record({Shift::move, from, to});
}

void KeyRowIndex::appended(const QList<QString> &keys, qsizetype first)
{
    // A list read to its end is first asked for a key once read: an index
    // left stale until then was rebuilt from all its rows in that one turn
    // (100,000 rows: some 90 ms). It is brought up to date here, while its
    // rows are as few as a batch or so, and follows each batch after.
    if (m_stale) {
        rebuild(keys);
        return;
    }
    // (no place before `first` moves)
    const qsizetype step = m_firstStep + m_shifts.size();
    for (qsizetype i = first; i < keys.size(); ++i)
        m_places.insert(keys.at(i), {i, step});
}

void KeyRowIndex::replaced()
{
    m_stale = true;
}

void KeyRowIndex::rebuild(const QList<QString> &keys) const
{
    m_firstStep += m_shifts.size() + 1;
    m_shifts.clear();
    m_places.clear();
    m_places.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_places.insert(keys.at(i), {i, m_firstStep});
    m_stale = false;
}

} // namespace tsy
