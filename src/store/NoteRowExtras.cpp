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

StoreResult<QHash<QString, NoteRowExtras>> readNoteRowExtras(StoreContext &context, const QList<NoteRowKey> &notes)
{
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
    const Predicate children = Predicate::in("idParent", ids);
    const StoreResult<int> counted =
        context.select(QStringLiteral("SELECT idParent, postId FROM Notes WHERE ") + children.sql() +
                           QStringLiteral(" ORDER BY tsSaved DESC, rowid DESC"),
                       children.arguments(), [&extras](const QSqlQuery &q) {
                           auto found = extras.find(q.value(0).toString());
                           if (found != extras.end()) {
                               found->childIds << q.value(1).toString();
                               ++found->childCount;
                           }
                       });
    if (!counted)
        return counted.error();

    if (!parentIds.isEmpty()) {
        const StoreResult<QList<Notes>> parents = context.fetch<Notes>(Predicate::in("postId", parentIds));
        if (!parents)
            return parents.error();
        QHash<QString, QString> titles;
        for (const Notes &parent : parents.value())
            titles.insert(parent.postId, firstNoteTitle({parent}));
        for (const NoteRowKey &note : notes)
            if (!note.idParent.isEmpty())
                extras[note.postId].parentTitle = titles.value(note.idParent);
    }

    const StoreResult<QList<Links>> links =
        context.fetch<Links>(Predicate::in("postId", ids), {descending("tsCreated")});
    if (!links)
        return links.error();
    for (const Links &link : links.value())
        extras[link.postId].links << link;
    const StoreResult<QList<Files>> files =
        context.fetch<Files>(Predicate::in("postId", ids), {descending("tsCreated")});
    if (!files)
        return files.error();
    for (const Files &file : files.value())
        extras[file.postId].files << file;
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
