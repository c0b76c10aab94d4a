#include "StoreChangeSet.h"

#include <algorithm>

namespace tsy
{

void StoreChangeSet::record(const QString &entity, Kind kind, const QString &key)
{
    EntityChanges &changes = m_entities[entity];
    switch (kind) {
    case Kind::inserted:
        // A row removed earlier and inserted again was replaced.
        if (changes.removed.remove(key))
            changes.updated.insert(key);
        else
            changes.inserted.insert(key);
        break;
    case Kind::updated:
        if (!changes.inserted.contains(key))
            changes.updated.insert(key);
        break;
    case Kind::removed:
        // A row nobody saw before it went is no change of any row.
        if (!changes.inserted.remove(key)) {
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

void StoreChangeSet::merge(const StoreChangeSet &later)
{
    for (auto it = later.m_entities.cbegin(); it != later.m_entities.cend(); ++it) {
        const EntityChanges &changes = it.value();
        EntityChanges &mine = m_entities[it.key()];
        mine.anyRow = mine.anyRow || changes.anyRow;
        // Within one change set a key is in at most one of the three sets, so
        // the order of these loops does not matter.
        for (const QString &key : changes.inserted)
            record(it.key(), Kind::inserted, key);
        for (const QString &key : changes.updated)
            record(it.key(), Kind::updated, key);
        for (const QString &key : changes.removed)
            record(it.key(), Kind::removed, key);
    }
}

QStringList StoreChangeSet::entities() const
{
    QStringList names = m_entities.keys();
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tsy
