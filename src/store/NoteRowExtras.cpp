/*
 * Gathers what note rows show besides the note itself, for a batch of notes at once: child counts
 * and child keys, the parent's short title, links and attachments. readNoteRowExtras() first makes
 * one entry per requested note. It then runs grouped queries only for the parts selected in
 * `parts` and fills the entries in place; links and files are attached through holdIn(). The
 * smaller helpers read one column for a set of keys, so callers can find which notes a changed
 * note, link or file touches before rereading their extras.
 */
#include "NoteRowExtras.h"

#include "NoteReads.h"
#include "StoreContext.h"
#include "TextHeads.h"
#include "WorkFolders.h"

#include <QSqlQuery>

namespace tsy
{

// imageFiles and nonImageFiles split one list by the same test and keep its order, so together
// they hold each file once.
QList<Files> imageFiles(const QList<Files> &files)
{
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

namespace
{
// A link or attachment goes to its note's extras, its postId the note's key
// itself (a long list holds hundreds of thousands of them).
template <class Part> void holdIn(QHash<QString, NoteRowExtras> &extras, Part &part, QList<Part> NoteRowExtras::*list)
{
    // A part whose note has no entry yet gets one, though the fetches below ask only for parts of
    // requested notes.
    auto note = extras.find(part.postId);
    if (note == extras.end())
        note = extras.insert(part.postId, {});
    // The part's postId becomes the hash key's own string, so all parts of a note share one
    // implicitly shared copy.
    part.postId = note.key();
    ((*note).*list) << std::move(part);
}
} // namespace

StoreResult<QHash<QString, NoteRowExtras>> readNoteRowExtras(StoreContext &context, const QList<NoteRowKey> &notes,
                                                             int parts)
{
    namespace extrasPart = noteRowExtrasPart;
    QHash<QString, NoteRowExtras> extras;
    // With no notes, no query runs and the hash is empty.
    if (notes.isEmpty())
        return extras;
    QStringList ids;
    QStringList parentIds;
    for (const NoteRowKey &note : notes) {
        ids << note.postId;
        // Entries are made before any part is read, so each requested note is answered even when
        // no part finds anything for it.
        extras[note.postId].idParent = note.idParent;
        // Notes with an empty idParent need no parent title.
        if (!note.idParent.isEmpty())
            parentIds << note.idParent;
    }

    // Children: how many each note has, and the keys of those that have no
    // more than maxHeldChildIds (through the idParent index), newest first.
    if (parts & extrasPart::children) {
        const Predicate childrenOf = Predicate::in("idParent", ids);
        QStringList fewChildren;
        const StoreResult<int> counted = context.select(
            QStringLiteral("SELECT idParent, count(*) FROM Notes WHERE ") + childrenOf.sql() +
                QStringLiteral(" GROUP BY idParent"),
            childrenOf.arguments(), [&extras, &fewChildren](const QSqlQuery &q) {
                auto found = extras.find(q.value(0).toString());
                if (found == extras.end())
                    return;
                found->childCount = q.value(1).toInt();
                // Example: a note with 12 children gets its keys read; one with 300 keeps
                // childCount 300 and an empty childIds, so holdsChildIds() is false.
                if (found->childCount <= maxHeldChildIds)
                    fewChildren << found.key();
            });
        if (!counted)
            return counted.error();
        if (!fewChildren.isEmpty()) {
            const Predicate keysOf = Predicate::in("idParent", fewChildren);
            // Ordering by tsSaved, then rowid, both descending, gives newest-first childIds with a
            // fixed order for equal save times.
            const StoreResult<int> read =
                context.select(QStringLiteral("SELECT idParent, postId FROM Notes WHERE ") + keysOf.sql() +
                                   QStringLiteral(" ORDER BY tsSaved DESC, rowid DESC"),
                               keysOf.arguments(), [&extras](const QSqlQuery &q) {
                                   auto found = extras.find(q.value(0).toString());
                                   // (a child that came after the count: counted at the next change)
                                   if (found != extras.end() && found->childIds.size() < found->childCount)
                                       found->childIds << q.value(1).toString();
                               });
            if (!read)
                return read.error();
        }
    }

    if ((parts & extrasPart::parentTitle) && !parentIds.isEmpty()) {
        // What firstNoteTitle() looks at, and no more: the title, or without
        // one the head of the comment (4097 characters hold the 4096 UTF-16
        // units it reads, and tell a longer text from one of 4096). Read
        // through blob handles: SQL would load a giant parent's whole title
        // to cut or compare it.
        const Predicate parents = Predicate::in("postId", parentIds);
        // rowids are kept because TextHeads reads a column's head by row, not by postId.
        QList<std::pair<QString, qint64>> parentRows; // postId, rowid
        const StoreResult<int> read =
            context.select(QStringLiteral("SELECT postId, rowid FROM Notes WHERE ") + parents.sql(),
                           parents.arguments(), [&parentRows](const QSqlQuery &q) {
                               parentRows.append({q.value(0).toString(), q.value(1).toLongLong()});
                           });
        if (!read)
            return read.error();
        QHash<QString, QString> titles;
        TextHeads heads(context.connectionName(), QByteArrayLiteral("Notes"));
        for (const auto &[postId, rowid] : std::as_const(parentRows)) {
            Notes parent;
            const std::optional<QString> title = heads.head("title", rowid, 4097);
            parent.title = title.value_or(QString());
            // The comment is read only for a title read as empty. A title that could not be read
            // leaves both texts empty, and firstNoteTitle() then gives "...".
            if (title && title->isEmpty())
                parent.comment = heads.head("comment", rowid, 4097).value_or(QString());
            // Titles are keyed by the parent's postId, so rows sharing a parent look up the same
            // entry.
            titles.insert(postId, firstNoteTitle({parent}));
        }
        // A parent the store no longer holds has no entry, and value() gives its children "".
        for (const NoteRowKey &note : notes)
            if (!note.idParent.isEmpty())
                extras[note.postId].parentTitle = titles.value(note.idParent);
    }

    if (parts & extrasPart::links) {
        const StoreResult<QList<Links>> read =
            context.fetch<Links>(Predicate::in("postId", ids), {descending("tsCreated")});
        if (!read)
            return read.error();
        // Each link is taken by value so that holdIn() can move it; the fetch's newest-first order
        // carries into each note's list.
        for (Links link : read.value())
            holdIn(extras, link, &NoteRowExtras::links);
    }
    if (parts & extrasPart::files) {
        const StoreResult<QList<Files>> read =
            context.fetch<Files>(Predicate::in("postId", ids), {descending("tsCreated")});
        if (!read)
            return read.error();
        for (Files file : read.value())
            holdIn(extras, file, &NoteRowExtras::files);
    }
    return extras;
}

namespace
{
// One column of the rows of `table` whose `keyColumn` is one of `keys`.
StoreResult<QSet<QString>> columnOf(StoreContext &context, const char *table, const char *column,
                                    const char *keyColumn, const QSet<QString> &keys)
{
    // An empty key set returns before any predicate or query is built.
    QSet<QString> values;
    if (keys.isEmpty())
        return values;
    const Predicate where = Predicate::in(keyColumn, QStringList(keys.begin(), keys.end()));
    const StoreResult<int> read = context.select(QStringLiteral("SELECT %1 FROM %2 WHERE ")
                                                         .arg(QLatin1String(column), QLatin1String(table)) +
                                                     where.sql(),
                                                 where.arguments(), [&values](const QSqlQuery &q) {
                                                     const QString value = q.value(0).toString();
                                                     // Empty values are dropped, so first-level notes add
                                                     // no "" parent, and the set removes duplicates.
                                                     if (!value.isEmpty())
                                                         values << value;
                                                 });
    if (!read)
        return read.error();
    return values;
}
} // namespace

StoreResult<QSet<QString>> currentParentsOfNotes(StoreContext &context, const QSet<QString> &postIds)
{
    return columnOf(context, "Notes", "idParent", "postId", postIds);
}

StoreResult<QList<NoteRowKey>> noteRowKeysOf(StoreContext &context, const QSet<QString> &postIds)
{
    QList<NoteRowKey> keys;
    // A postId the store no longer holds yields no key, so the result can be shorter than the
    // request.
    if (postIds.isEmpty())
        return keys;
    const Predicate where = Predicate::in("postId", QStringList(postIds.begin(), postIds.end()));
    const StoreResult<int> read =
        context.select(QStringLiteral("SELECT postId, idParent FROM Notes WHERE ") + where.sql(), where.arguments(),
                       [&keys](const QSqlQuery &q) { keys.append({q.value(0).toString(), q.value(1).toString()}); });
    if (!read)
        return read.error();
    return keys;
}

StoreResult<QSet<QString>> notesHoldingLinks(StoreContext &context, const QSet<QString> &linkIds)
{
    return columnOf(context, "Links", "postId", "linkId", linkIds);
}

StoreResult<QSet<QString>> notesHoldingFiles(StoreContext &context, const QSet<QString> &fileIds)
{
    return columnOf(context, "Files", "postId", "fileId", fileIds);
}

} // namespace tsy
