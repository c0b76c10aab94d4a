#include "SearchIndexer.h"

#include "StoreSchema.h"

#include <QSqlQuery>

namespace tsy
{

namespace
{

// Takes the entries of up to `maxNotes` kept texts out of both indexes,
// oldest first, and drops those texts. The number taken out, or -1.
int forgetKeptTexts(StoreContext &context, int maxNotes)
{
    static const QString oldest = QStringLiteral("(SELECT rowid FROM NotesSearchIndexForget ORDER BY rowid LIMIT ?)");
    static const QString forget =
        QStringLiteral("INSERT INTO NotesSearchIndex(NotesSearchIndex, rowid, titleFolded, commentFolded, "
                       "privateCommentFolded) SELECT 'delete', noteRowid, titleFolded, tsy_fold(comment), "
                       "tsy_fold(privateComment) FROM NotesSearchIndexForget WHERE rowid IN ") +
        oldest + QStringLiteral(" ORDER BY rowid");
    static const QString forgetTitles =
        QStringLiteral("INSERT INTO NotesSearchIndexTitles(NotesSearchIndexTitles, rowid, titleFolded) "
                       "SELECT 'delete', noteRowid, titleFolded FROM NotesSearchIndexForget WHERE rowid IN ") +
        oldest + QStringLiteral(" ORDER BY rowid");
    static const QString drop = QStringLiteral("DELETE FROM NotesSearchIndexForget WHERE rowid IN ") + oldest;
    if (context.write(forget, {maxNotes}, QStringLiteral("Notes"), nullptr, true) < 0 ||
        context.write(forgetTitles, {maxNotes}, QStringLiteral("Notes"), nullptr, true) < 0)
        return -1;
    return context.write(drop, {maxNotes}, QStringLiteral("Notes"), nullptr, true);
}

} // namespace

int indexPendingNotes(StoreContext &context, int maxNotes)
{
    // Old entries go first, so that a note is never indexed while the index
    // still holds what it indexed of the note before.
    const int forgotten = forgetKeptTexts(context, maxNotes);
    if (forgotten < 0)
        return -1;
    // Fewer than asked for: none is left.
    const int left = maxNotes - forgotten;
    if (left <= 0)
        return forgotten;
    // The same notes for every statement: the oldest marks, in one
    // transaction.
    static const QString marked =
        QStringLiteral("(SELECT noteRowid FROM NotesSearchIndexPending ORDER BY noteRowid LIMIT ?)");
    static const QString index =
        QStringLiteral(
            "INSERT INTO NotesSearchIndex(rowid, titleFolded, commentFolded, privateCommentFolded) "
            "SELECT rowid, titleFolded, tsy_fold(comment), tsy_fold(privateComment) FROM Notes WHERE rowid IN ") +
        marked;
    static const QString indexTitles = QStringLiteral("INSERT INTO NotesSearchIndexTitles(rowid, titleFolded) SELECT "
                                                      "rowid, titleFolded FROM Notes WHERE rowid IN ") +
                                       marked;
    static const QString unmark = QStringLiteral("DELETE FROM NotesSearchIndexPending WHERE noteRowid IN ") + marked;
    // Keyed writes that name no row: the notes did not change, no notice.
    if (context.write(index, {left}, QStringLiteral("Notes"), nullptr, true) < 0 ||
        context.write(indexTitles, {left}, QStringLiteral("Notes"), nullptr, true) < 0)
        return -1;
    const int indexed = context.write(unmark, {left}, QStringLiteral("Notes"), nullptr, true);
    return indexed < 0 ? -1 : forgotten + indexed;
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
        QStringLiteral(
            "SELECT (SELECT count(*) FROM NotesSearchIndexPending) + "
            "(SELECT count(*) FROM NotesSearchIndexForget) + (SELECT count(*) FROM LinksSearchIndexPending)"),
        {}, [&count](const QSqlQuery &q) { count = q.value(0).toLongLong(); });
    if (!read)
        return read.error();
    return count;
}

} // namespace tsy
