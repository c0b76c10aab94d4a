/*
 * Builds per-entity change sets by folding each key's history through fold(). It can also merge a
 * later set onto an earlier one, and it caps what a gathering of sync notices keeps. merge()
 * replays the other set's keys through the same folding, so its argument must be the set that
 * happened later. GatheredChanges merges only the watched entities. Once they pass the bound, it
 * drops them and reports only that there were many.
 */
#include "StoreChangeSet.h"

#include <algorithm>

namespace tsy
{

void StoreChangeSet::record(const QString &entity, Kind kind, const QString &key)
{
    EntityChanges &changes = m_entities[entity];
    // An update that names no columns may have changed any attribute; recordUpdate() widens
    // updatedColumns instead.
    if (kind == Kind::updated)
        changes.anyColumnUpdated = true;
    fold(changes, kind, key);
}

void StoreChangeSet::recordUpdate(const QString &entity, const QString &key, const QSet<QString> &columns)
{
    EntityChanges &changes = m_entities[entity];
    changes.updatedColumns += columns;
    fold(changes, Kind::updated, key);
}

// The key's history folded; the column hints are the caller's.
void StoreChangeSet::fold(EntityChanges &changes, Kind kind, const QString &key)
{
    switch (kind) {
    case Kind::inserted:
        // A row removed earlier and inserted again was replaced: in any attribute.
        if (changes.removed.remove(key)) {
            changes.updated.insert(key);
            changes.anyColumnUpdated = true;
        } else {
            changes.inserted.insert(key);
        }
        break;
    case Kind::updated:
        // An update of a row inserted in this same set stays an insert, since inserted rows
        // already differ in every attribute.
        if (!changes.inserted.contains(key))
            changes.updated.insert(key);
        break;
    case Kind::removed:
        // A row nobody saw before it went is no change of any row.
        if (!changes.inserted.remove(key)) {
            // Updated then removed leaves only the removal: updated {k} followed by removed k
            // gives removed {k}.
            changes.updated.remove(key);
            changes.removed.insert(key);
        }
        break;
    }
}

void StoreChangeSet::recordAnyRow(const QString &entity)
{
    m_entities[entity].anyRow = true;
}

void StoreChangeSet::merge(const StoreChangeSet &later, const QStringList *only)
{
    for (auto it = later.m_entities.cbegin(); it != later.m_entities.cend(); ++it) {
        if (only && !only->contains(it.key()))
            continue;
        const EntityChanges &changes = it.value();
        EntityChanges &mine = m_entities[it.key()];
        mine.anyRow = mine.anyRow || changes.anyRow;
        mine.updatedColumns += changes.updatedColumns;
        mine.anyColumnUpdated = mine.anyColumnUpdated || changes.anyColumnUpdated;
        // Within one change set a key is in at most one of the three sets, so
        // the order of these loops does not matter.
        for (const QString &key : changes.inserted)
            fold(mine, Kind::inserted, key);
        for (const QString &key : changes.updated)
            fold(mine, Kind::updated, key);
        for (const QString &key : changes.removed)
            fold(mine, Kind::removed, key);
    }
}

const StoreChangeSet &StoreChangeSet::usersOwn() const
{
    static const StoreChangeSet none;
    return m_usersOwn ? *m_usersOwn : none;
}

void StoreChangeSet::setUsersOwn(StoreChangeSet own)
{
    // The held copy carries no usersOwn of its own. An empty one is kept as null, and usersOwn()
    // answers null with the shared empty set.
    own.m_usersOwn.reset();
    m_usersOwn = own.isEmpty() ? nullptr : std::make_shared<const StoreChangeSet>(std::move(own));
}

QStringList StoreChangeSet::entities() const
{
    QStringList names = m_entities.keys();
    std::sort(names.begin(), names.end());
    return names;
}

void GatheredChanges::add(const StoreChangeSet &changes)
{
    if (m_many)
        return;
    m_changes.merge(changes, &m_entities);
    // The count covers only watched entities, and an anyRow entity counts as past the bound at
    // once. For example, bound 100 with 60 inserted and 50 updated gives 110, which is many.
    qsizetype named = 0;
    for (const QString &entity : std::as_const(m_entities)) {
        if (!m_changes.contains(entity))
            continue;
        const EntityChanges found = m_changes.of(entity); // (shares its sets)
        if (found.anyRow) {
            named = m_bound + 1;
            break;
        }
        named += found.inserted.size() + found.updated.size() + found.removed.size();
    }
    if (named > m_bound) {
        m_many = true;
        // Dropping the merged keys keeps memory flat; isMany() alone tells the follower to read
        // everything.
        m_changes = {};
    }
}

StoreChangeSet GatheredChanges::take()
{
    // After take(), gathering starts afresh, even after a many.
    m_many = false;
    return std::exchange(m_changes, {});
}

} // namespace tsy
