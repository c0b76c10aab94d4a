#include "SearchIndexer.h"

#include "SqliteHandle.h"
#include "StoreSchema.h"

#include <QSqlQuery>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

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
    static const QString count =
        QStringLiteral("UPDATE %1 SET forgotten = forgotten + ?").arg(QLatin1String(notesSearchUpkeep));
    if (context.write(forget, {maxNotes}, QStringLiteral("Notes"), nullptr, true) < 0 ||
        context.write(forgetTitles, {maxNotes}, QStringLiteral("Notes"), nullptr, true) < 0)
        return -1;
    const int dropped = context.write(drop, {maxNotes}, QStringLiteral("Notes"), nullptr, true);
    if (dropped > 0 && context.write(count, {dropped}, QLatin1String(notesSearchUpkeep), nullptr, true) < 0)
        return -1;
    return dropped;
}

// Merges up to `pages` pages of `index` toward one segment: true when it
// merged any. (A negative page count merges even the segments the automatic
// merges leave; the command changes two rows or more when it did work.)
std::optional<bool> mergeIndex(StoreContext &context, const char *index, int pages)
{
    sqlite3 *connection = sqliteHandleOf(context.connectionName());
    if (!connection)
        return std::nullopt;
    const QString merge = QStringLiteral("INSERT INTO %1(%1, rank) VALUES('merge', ?)").arg(QLatin1String(index));
    const int before = sqlite3_total_changes(connection);
    if (context.write(merge, {-pages}, QLatin1String(index), nullptr, true) < 0)
        return std::nullopt;
    return sqlite3_total_changes(connection) - before >= 2;
}

std::optional<qint64> pragmaValue(StoreContext &context, const QString &pragma)
{
    qint64 value = 0;
    if (!context.select(QStringLiteral("PRAGMA ") + pragma, {},
                        [&value](const QSqlQuery &q) { value = q.value(0).toLongLong(); }))
        return std::nullopt;
    return value;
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

StoreResult<bool> searchIndexCompactionDue(StoreContext &context)
{
    bool due = false;
    const StoreResult<int> read =
        context.select(QStringLiteral("SELECT forgotten >= max(?, (SELECT count(*) FROM Notes) / 5) FROM %1")
                           .arg(QLatin1String(notesSearchUpkeep)),
                       {minimumForgottenForCompaction}, [&due](const QSqlQuery &q) { due = q.value(0).toBool(); });
    if (!read)
        return read.error();
    return due;
}

int compactSearchIndexes(StoreContext &context, int pages)
{
    for (const char *index : {notesSearchIndex, notesTitleSearchIndex}) {
        const std::optional<bool> merged = mergeIndex(context, index, pages);
        if (!merged)
            return -1;
        if (*merged)
            return 1;
    }
    const QString reset = QStringLiteral("UPDATE %1 SET forgotten = 0").arg(QLatin1String(notesSearchUpkeep));
    return context.write(reset, {}, QLatin1String(notesSearchUpkeep), nullptr, true) < 0 ? -1 : 0;
}

int releaseFreePages(StoreContext &context, int pages)
{
    constexpr qint64 incremental = 2;
    const std::optional<qint64> mode = pragmaValue(context, QStringLiteral("auto_vacuum"));
    if (!mode)
        return -1;
    if (*mode != incremental)
        return 0;
    const std::optional<qint64> free = pragmaValue(context, QStringLiteral("freelist_count"));
    if (!free)
        return -1;
    if (*free <= pages / 4)
        return 0;
    const int released = int(std::min<qint64>(*free, pages));
    if (!context.select(QStringLiteral("PRAGMA incremental_vacuum(%1)").arg(released), {}, [](const QSqlQuery &) {}))
        return -1;
    const std::optional<qint64> left = pragmaValue(context, QStringLiteral("freelist_count"));
    return left ? int(*free - *left) : -1;
}

} // namespace tsy
