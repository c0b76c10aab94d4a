#include "NoteRowExtras.h"

#include "NoteReads.h"
#include "StoreContext.h"
#include "WorkFolders.h"

#include <QSqlQuery>

namespace tsy
{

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

StoreResult<QHash<QString, NoteRowExtras>> readNoteRowExtras(StoreContext &context, const QList<NoteRowKey> &notes,
                                                             int parts)
{
    namespace extrasPart = noteRowExtrasPart;
    QHash<QString, NoteRowExtras> extras;
    if (notes.isEmpty())
        return extras;
    QStringList ids;
    QStringList parentIds;
    for (const NoteRowKey &note : notes) {
        ids << note.postId;
        extras[note.postId].idParent = note.idParent;
        if (!note.idParent.isEmpty())
            parentIds << note.idParent;
    }

    // Children: their keys only (through the idParent index), newest first.
    if (parts & extrasPart::children) {
        const Predicate childrenOf = Predicate::in("idParent", ids);
        const StoreResult<int> counted =
            context.select(QStringLiteral("SELECT idParent, postId FROM Notes WHERE ") + childrenOf.sql() +
                               QStringLiteral(" ORDER BY tsSaved DESC, rowid DESC"),
                           childrenOf.arguments(), [&extras](const QSqlQuery &q) {
                               auto found = extras.find(q.value(0).toString());
                               if (found != extras.end()) {
                                   found->childIds << q.value(1).toString();
                                   ++found->childCount;
                               }
                           });
        if (!counted)
            return counted.error();
    }

    if ((parts & extrasPart::parentTitle) && !parentIds.isEmpty()) {
        // What firstNoteTitle() looks at, and no more: the title, or without
        // one the head of the comment (4097 characters hold the 4096 UTF-16
        // units it reads, and tell a longer text from one of 4096).
        const Predicate parents = Predicate::in("postId", parentIds);
        QHash<QString, QString> titles;
        const StoreResult<int> read = context.select(
            QStringLiteral("SELECT postId, substr(title, 1, 4097), "
                           "CASE WHEN title = '' THEN substr(comment, 1, 4097) ELSE '' END FROM Notes WHERE ") +
                parents.sql(),
            parents.arguments(), [&titles](const QSqlQuery &q) {
                Notes parent;
                parent.title = q.value(1).toString();
                parent.comment = q.value(2).toString();
                titles.insert(q.value(0).toString(), firstNoteTitle({parent}));
            });
        if (!read)
            return read.error();
        for (const NoteRowKey &note : notes)
            if (!note.idParent.isEmpty())
                extras[note.postId].parentTitle = titles.value(note.idParent);
    }

    if (parts & extrasPart::links) {
        const StoreResult<QList<Links>> read =
            context.fetch<Links>(Predicate::in("postId", ids), {descending("tsCreated")});
        if (!read)
            return read.error();
        for (const Links &link : read.value())
            extras[link.postId].links << link;
    }
    if (parts & extrasPart::files) {
        const StoreResult<QList<Files>> read =
            context.fetch<Files>(Predicate::in("postId", ids), {descending("tsCreated")});
        if (!read)
            return read.error();
        for (const Files &file : read.value())
            extras[file.postId].files << file;
    }
    return extras;
}

namespace
{
// One column of the rows of `table` whose `keyColumn` is one of `keys`.
StoreResult<QSet<QString>> columnOf(StoreContext &context, const char *table, const char *column,
                                    const char *keyColumn, const QSet<QString> &keys)
{
    QSet<QString> values;
    if (keys.isEmpty())
        return values;
    const Predicate where = Predicate::in(keyColumn, QStringList(keys.begin(), keys.end()));
    const StoreResult<int> read = context.select(QStringLiteral("SELECT %1 FROM %2 WHERE ")
                                                         .arg(QLatin1String(column), QLatin1String(table)) +
                                                     where.sql(),
                                                 where.arguments(), [&values](const QSqlQuery &q) {
                                                     const QString value = q.value(0).toString();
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

StoreResult<QSet<QString>> notesHoldingLinks(StoreContext &context, const QSet<QString> &linkIds)
{
    return columnOf(context, "Links", "postId", "linkId", linkIds);
}

StoreResult<QSet<QString>> notesHoldingFiles(StoreContext &context, const QSet<QString> &fileIds)
{
    return columnOf(context, "Files", "postId", "fileId", fileIds);
}

} // namespace tsy
