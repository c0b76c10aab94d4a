/*
 * Reads and keeps, per note postId, what a note row shows besides the note: parent title, child
 * count, links and attachments, plus helpers that split attachments by file name. load() picks the
 * notes not yet cached and hands them to loadBatch() in groups of 500; extras() reads a single
 * note on a miss. loadBatch() runs one query each for child counts, parents, links and files over
 * the whole group. onStoreChanged() listens to the store: it either clears everything and emits
 * invalidated, or removes only the entries a change may have touched and emits dropped, so those
 * rows are read again when next drawn.
 */
#include "NoteRowExtras.h"

#include "store/Errors.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/WorkFolders.h"

#include <QSet>

namespace tsy
{

QList<Files> imageFiles(const QList<Files> &files)
{
    // Keeps the input order, so a newest-first list stays newest first.
    QList<Files> images;
    for (const Files &file : files)
        if (isImageFileName(file.fileName))
            images << file;
    return images;
}

QList<Files> nonImageFiles(const QList<Files> &files)
{
    QList<Files> others;
    for (const Files &file : files)
        if (!isImageFileName(file.fileName))
            others << file;
    return others;
}

NoteRowExtrasCache::NoteRowExtrasCache(PersistenceController *store, QObject *parent) : QObject(parent), m_store(store)
{
    connect(&store->changes(), &StoreChanges::changed, this, &NoteRowExtrasCache::onStoreChanged);
}

QSet<QString> NoteRowExtrasCache::ownersOf(const char *table, const char *keyColumn, const QSet<QString> &keys)
{
    // An empty key set returns without running a query.
    QSet<QString> owners;
    if (keys.isEmpty())
        return owners;
    const Predicate where = Predicate::in(keyColumn, QStringList(keys.begin(), keys.end()));
    m_store->viewContext().select(
        QStringLiteral("SELECT postId FROM ") + QString::fromLatin1(table) + QStringLiteral(" WHERE ") + where.sql(),
        where.arguments(), [&owners](const QSqlQuery &q) { owners << q.value(0).toString(); });
    return owners;
}

void NoteRowExtrasCache::onStoreChanged(const StoreChangeSet &changes)
{
    // With nothing cached there is nothing to drop, so no query is run.
    if (m_extras.isEmpty())
        return;
    const EntityChanges notes = changes.of(QStringLiteral("Notes"));
    const EntityChanges links = changes.of(QStringLiteral("Links"));
    const EntityChanges files = changes.of(QStringLiteral("Files"));
    // An anyRow change on Notes, Links or Files clears every entry and emits invalidated instead
    // of dropped, without looking at any keys.
    if (notes.anyRow || links.anyRow || files.anyRow) {
        clear();
        Q_EMIT invalidated();
        return;
    }
    QSet<QString> stale;
    if (changes.contains(QStringLiteral("Notes"))) {
        // A cached note is stale when it changed itself, when its parent changed (the parent
        // title), or when its child count in the store differs from the cached one. For example, a
        // child moved in from elsewhere gives 3 against a cached 2. A note with no children has no
        // group row, so value() gives 0 and matches a cached 0.
        const QSet<QString> keys = notes.inserted + notes.updated + notes.removed;
        QHash<QString, int> counts; // children per parent, over the whole store (one query)
        m_store->viewContext().select(
            QStringLiteral("SELECT idParent, count(*) FROM Notes WHERE idParent != '' GROUP BY idParent"), {},
            [&counts](const QSqlQuery &q) { counts.insert(q.value(0).toString(), q.value(1).toInt()); });
        for (auto it = m_extras.cbegin(); it != m_extras.cend(); ++it)
            if (keys.contains(it.key()) || keys.contains(it->idParent) || counts.value(it.key()) != it->childCount)
                stale << it.key();
    }
    // Links and attachments: the notes that held a changed one, and those
    // that hold one now.
    auto collect = [&](const EntityChanges &entity, const char *table, const char *keyColumn, auto listOf) {
        // Removed items no longer have rows to query, so the cached lists catch their old owners.
        // Inserted and updated items are looked up in the table to find their current owner, which
        // covers an item moved to another note. Owners that are not cached are skipped.
        const QSet<QString> keys = entity.inserted + entity.updated + entity.removed;
        if (keys.isEmpty())
            return;
        for (auto it = m_extras.cbegin(); it != m_extras.cend(); ++it)
            for (const auto &item : listOf(*it))
                if (keys.contains(item))
                    stale << it.key();
        for (const QString &owner : ownersOf(table, keyColumn, entity.inserted + entity.updated))
            if (m_extras.contains(owner))
                stale << owner;
    };
    collect(links, "Links", "linkId", [](const NoteRowExtras &e) {
        QStringList ids;
        for (const Links &l : e.links)
            ids << l.linkId;
        return ids;
    });
    collect(files, "Files", "fileId", [](const NoteRowExtras &e) {
        QStringList ids;
        for (const Files &f : e.files)
            ids << f.fileId;
        return ids;
    });
    if (stale.isEmpty())
        return;
    for (const QString &postId : stale)
        m_extras.remove(postId);
    Q_EMIT dropped(stale);
}

const NoteRowExtras &NoteRowExtrasCache::extras(const Notes &note)
{
    // On a miss, only this note is read.
    auto found = m_extras.constFind(note.postId);
    if (found != m_extras.constEnd())
        return found.value();
    loadBatch({note});
    // The entry exists here because loadBatch() inserts one for every note it is given, even when
    // its queries fail.
    return m_extras[note.postId];
}

const NoteRowExtras *NoteRowExtrasCache::find(const QString &postId) const
{
    auto found = m_extras.constFind(postId);
    return found == m_extras.constEnd() ? nullptr : &found.value();
}

void NoteRowExtrasCache::load(const QList<Notes> &notes)
{
    QList<Notes> missing;
    for (const Notes &note : notes)
        if (!m_extras.contains(note.postId))
            missing << note;
    // For example, 1,200 missing notes are read in batches of 500, 500 and 200.
    constexpr int batchSize = 500;
    for (qsizetype start = 0; start < missing.size(); start += batchSize)
        loadBatch(missing.mid(start, batchSize));
}

void NoteRowExtrasCache::clear()
{
    m_extras.clear();
}

void NoteRowExtrasCache::loadBatch(const QList<Notes> &notes)
{
    // An empty batch returns without emitting loaded().
    if (notes.isEmpty())
        return;
    StoreContext &context = m_store->viewContext();
    QStringList ids;
    QStringList parentIds;
    for (const Notes &note : notes) {
        ids << note.postId;
        // Entries are inserted before any query, so the query results find them. A note for which
        // no query returns anything still ends up cached with empty values.
        NoteRowExtras fresh;
        fresh.idParent = note.idParent;
        m_extras.insert(note.postId, fresh);
        if (!note.idParent.isEmpty())
            parentIds << note.idParent;
    }
    const QString where = QStringLiteral("loadBatch(_:): ");

    // Only notes of this batch that have children get a group row; the others keep childCount 0.
    const Predicate children = Predicate::in("idParent", ids);
    const StoreResult<int> counted = context.select(QStringLiteral("SELECT idParent, count(*) FROM Notes WHERE ") +
                                                        children.sql() + QStringLiteral(" GROUP BY idParent"),
                                                    children.arguments(), [this](const QSqlQuery &q) {
                                                        auto found = m_extras.find(q.value(0).toString());
                                                        if (found != m_extras.end())
                                                            found->childCount = q.value(1).toInt();
                                                    });
    // A failed query is reported and the batch goes on; the affected fields keep their defaults.
    if (!counted)
        reportError(AppErrors::crashlyticsError(counted.error().description), where + QStringLiteral("children"));

    if (!parentIds.isEmpty()) {
        QHash<QString, QString> titles;
        const StoreResult<QList<Notes>> parents = context.fetch<Notes>(Predicate::in("postId", parentIds));
        if (parents) {
            for (const Notes &parent : parents.value())
                titles.insert(parent.postId, firstNoteTitle({parent}));
        } else {
            reportError(AppErrors::crashlyticsError(parents.error().description), where + QStringLiteral("parents"));
        }
        for (const Notes &note : notes)
            if (!note.idParent.isEmpty())
                m_extras[note.postId].parentTitle = titles.value(note.idParent);
    }

    // Rows arrive newest first and are appended in that order, which keeps each note's list newest
    // first.
    const StoreResult<QList<Links>> links =
        context.fetch<Links>(Predicate::in("postId", ids), {descending("tsCreated")});
    if (links) {
        for (const Links &link : links.value())
            m_extras[link.postId].links << link;
    } else {
        reportError(AppErrors::crashlyticsError(links.error().description), where + QStringLiteral("links"));
    }
    const StoreResult<QList<Files>> files =
        context.fetch<Files>(Predicate::in("postId", ids), {descending("tsCreated")});
    if (files) {
        for (const Files &file : files.value())
            m_extras[file.postId].files << file;
    } else {
        reportError(AppErrors::crashlyticsError(files.error().description), where + QStringLiteral("files"));
    }
    // This is emitted even when some queries failed, since the entries were inserted regardless.
    Q_EMIT loaded();
}

} // namespace tsy
