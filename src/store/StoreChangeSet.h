#pragma once

#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace tsy
{

// What happened to rows of one entity, by key (the entity's unique key: the
// postId of a note, the fileId of an attachment...; for the marker tables the
// id they hold).
struct EntityChanges {
    QSet<QString> inserted;
    QSet<QString> updated;
    QSet<QString> removed;
    // A write the store could not key (plain SQL on behalf of the entity):
    // any row may have changed.
    bool anyRow = false;
    // The attributes in which the updated rows may differ from before: those
    // named here, or any when anyColumnUpdated (an update that did not say,
    // or a row removed and inserted again). Inserted and removed rows differ
    // in every attribute, whatever this says.
    QSet<QString> updatedColumns;
    bool anyColumnUpdated = false;

    // Whether the row with `key` may have changed.
    bool touches(const QString &key) const
    {
        return anyRow || inserted.contains(key) || updated.contains(key) || removed.contains(key);
    }
    // Whether an updated row may differ in attribute `column`.
    bool mayHaveUpdated(const QString &column) const
    {
        return anyRow || (!updated.isEmpty() && (anyColumnUpdated || updatedColumns.contains(column)));
    }
    friend bool operator==(const EntityChanges &, const EntityChanges &) = default;
};

// The changes of one or more committed saves: per entity, the keys of the
// rows inserted, updated and removed. Recording in order folds the history of
// a key: inserted then updated is inserted, inserted then removed is nothing
// (the entity stays named), removed then inserted is updated.
class StoreChangeSet
{
  public:
    enum class Kind { inserted, updated, removed };

    void record(const QString &entity, Kind kind, const QString &key);
    // An update of `key` that changed only the attributes `columns`.
    void recordUpdate(const QString &entity, const QString &key, const QSet<QString> &columns);
    // Any row of `entity` may have changed.
    void recordAnyRow(const QString &entity);
    // Folds in `later`, which happened after everything recorded here (of
    // it only the entities in `only`, when given; not its usersOwn()).
    void merge(const StoreChangeSet &later, const QStringList *only = nullptr);

    bool isEmpty() const { return m_entities.isEmpty(); }
    // Names of the entities touched, sorted.
    QStringList entities() const;
    bool contains(const QString &entity) const { return m_entities.contains(entity); }
    // The changes of `entity` (empty when it was not touched).
    EntityChanges of(const QString &entity) const { return m_entities.value(entity); }

    // Of these changes, those the user's own saves made (folded on their
    // own), as opposed to the program's (a sync answer's): empty when none.
    // Set by the change feed.
    const StoreChangeSet &usersOwn() const;
    void setUsersOwn(StoreChangeSet own);

    friend bool operator==(const StoreChangeSet &a, const StoreChangeSet &b)
    {
        return a.m_entities == b.m_entities && (a.m_usersOwn == b.m_usersOwn || a.usersOwn() == b.usersOwn());
    }

  private:
    static void fold(EntityChanges &changes, Kind kind, const QString &key);
    QHash<QString, EntityChanges> m_entities;
    std::shared_ptr<const StoreChangeSet> m_usersOwn; // (null: none)
};

// The notices that arrive while the sync engine applies an answer, gathered
// for one look at its end: their changes of the `entities` watched, merged
// while they name at most `bound` rows of them, beyond that (or once one could touch any row of
// them) only that they named more: its follower then reads everything
// again, and a first sync's thousands of slices cost nothing to gather.
class GatheredChanges
{
  public:
    GatheredChanges(QStringList entities, qsizetype bound) : m_entities(std::move(entities)), m_bound(bound) {}

    void add(const StoreChangeSet &changes);
    bool isEmpty() const { return !m_many && m_changes.isEmpty(); }
    // Whether they named more rows than the bound: m_changes holds nothing then.
    bool isMany() const { return m_many; }
    // The notices merged (empty when many), and nothing gathered from now on.
    StoreChangeSet take();

  private:
    QStringList m_entities;
    qsizetype m_bound;
    StoreChangeSet m_changes;
    bool m_many = false;
};

} // namespace tsy

Q_DECLARE_METATYPE(tsy::StoreChangeSet)
