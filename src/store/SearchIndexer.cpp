#include "SearchIndexer.h"

#include "StoreSchema.h"

#include <QSqlQuery>

namespace tsy
{

int indexPendingNotes(StoreContext &context, int maxNotes)
{
    // The same notes for both statements: the oldest marks, in one transaction.
    static const QString index = QStringLiteral(
        "INSERT INTO NotesSearchIndex(rowid, titleFolded, commentFolded, privateCommentFolded) "
        "SELECT rowid, titleFolded, tsy_fold(comment), tsy_fold(privateComment) FROM Notes WHERE rowid IN "
        "(SELECT noteRowid FROM NotesSearchIndexPending ORDER BY noteRowid LIMIT ?)");
    static const QString indexTitles = QStringLiteral(
        "INSERT INTO NotesSearchIndexTitles(rowid, titleFolded) SELECT rowid, titleFolded FROM Notes WHERE rowid IN "
        "(SELECT noteRowid FROM NotesSearchIndexPending ORDER BY noteRowid LIMIT ?)");
    static const QString unmark =
        QStringLiteral("DELETE FROM NotesSearchIndexPending WHERE noteRowid IN "
                       "(SELECT noteRowid FROM NotesSearchIndexPending ORDER BY noteRowid LIMIT ?)");
    // Keyed writes that name no row: the notes did not change, no notice.
    if (context.write(index, {maxNotes}, QStringLiteral("Notes"), nullptr, true) < 0 ||
        context.write(indexTitles, {maxNotes}, QStringLiteral("Notes"), nullptr, true) < 0)
        return -1;
    return context.write(unmark, {maxNotes}, QStringLiteral("Notes"), nullptr, true);
}

int indexPendingLinks(StoreContext &context, int maxLinks)
{
    static const QString index = QStringLiteral(
        "INSERT INTO LinksSearchIndex(rowid, titleFolded) SELECT rowid, titleFolded FROM Links WHERE rowid IN "
        "(SELECT linkRowid FROM LinksSearchIndexPending ORDER BY linkRowid LIMIT ?)");
    static const QString unmark =
        QStringLiteral("DELETE FROM LinksSearchIndexPending WHERE linkRowid IN "
                       "(SELECT linkRowid FROM LinksSearchIndexPending ORDER BY linkRowid LIMIT ?)");
    if (context.write(index, {maxLinks}, QStringLiteral("Links"), nullptr, true) < 0)
        return -1;
    return context.write(unmark, {maxLinks}, QStringLiteral("Links"), nullptr, true);
}

StoreResult<qint64> pendingSearchIndexCount(StoreContext &context)
{
    qint64 count = 0;
    const StoreResult<int> read = context.select(
        QStringLiteral("SELECT (SELECT count(*) FROM NotesSearchIndexPending) + "
                       "(SELECT count(*) FROM LinksSearchIndexPending)"),
        {},
                                                 [&count](const QSqlQuery &q) { count = q.value(0).toLongLong(); });
    if (!read)
        return read.error();
    return count;
}

} // namespace tsy
