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

// What the notes' index holds of a note's texts (read from Notes or from
// the texts kept in NotesSearchIndexForget): the folded title, comment and
// private comment, each as far as `indexedTextLength` characters. An entry is
// taken out with exactly what it was made of.
QString indexedTextsSql()
{
    return QStringLiteral("substr(titleFolded, 1, %1), tsy_fold(substr(comment, 1, %1)), "
                          "tsy_fold(substr(privateComment, 1, %1))")
        .arg(indexedTextLength);
}
QString indexedTitleSql()
{
    return QStringLiteral("substr(titleFolded, 1, %1)").arg(indexedTextLength);
}

// The first row of a one-column read, or none (0); -1 when it failed.
qint64 firstRowid(StoreContext &context, const QString &sql)
{
    qint64 rowid = 0;
    const StoreResult<int> read =
        context.select(sql, {}, [&rowid](const QSqlQuery &q) { rowid = q.value(0).toLongLong(); });
    return read ? rowid : -1;
}

// Takes the entries of the oldest kept texts out of both indexes and drops
// those texts: 1 when it did, 0 when none was kept, -1 on failure.
int forgetOldestKeptText(StoreContext &context)
{
    const qint64 kept = firstRowid(context, QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1")
                                                .arg(QLatin1String(notesSearchForget)));
    if (kept <= 0)
        return int(kept);
    static const QString forget =
        QStringLiteral("INSERT INTO %1(%1, rowid, titleFolded, commentFolded, privateCommentFolded) "
                       "SELECT 'delete', noteRowid, %2 FROM %3 WHERE rowid = ?")
            .arg(QLatin1String(notesSearchIndex), indexedTextsSql(), QLatin1String(notesSearchForget));
    static const QString forgetTitle = QStringLiteral("INSERT INTO %1(%1, rowid, titleFolded) "
                                                      "SELECT 'delete', noteRowid, %2 FROM %3 WHERE rowid = ?")
                                           .arg(QLatin1String(notesTitleSearchIndex), indexedTitleSql(),
                                                QLatin1String(notesSearchForget));
    static const QString noLongerPartial =
        QStringLiteral("DELETE FROM %1 WHERE noteRowid = (SELECT noteRowid FROM %2 WHERE rowid = ?)")
            .arg(QLatin1String(notesSearchPartial), QLatin1String(notesSearchForget));
    static const QString drop = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(QLatin1String(notesSearchForget));
    static const QString count =
        QStringLiteral("UPDATE %1 SET forgotten = forgotten + 1").arg(QLatin1String(notesSearchUpkeep));
    // Keyed writes that name no row: the notes did not change, no notice.
    for (const QString *statement : {&forget, &forgetTitle, &noLongerPartial, &drop})
        if (context.write(*statement, {kept}, QStringLiteral("Notes"), nullptr, true) < 0)
            return -1;
    return context.write(count, {}, QLatin1String(notesSearchUpkeep), nullptr, true) < 0 ? -1 : 1;
}

// Indexes the oldest marked note: 1 when it did, 0 when none was marked, -1
// on failure.
int indexOldestMarkedNote(StoreContext &context)
{
    const qint64 note = firstRowid(context, QStringLiteral("SELECT noteRowid FROM %1 ORDER BY noteRowid LIMIT 1")
                                                .arg(QLatin1String(notesSearchPending)));
    if (note <= 0)
        return int(note);
    static const QString index =
        QStringLiteral("INSERT INTO %1(rowid, titleFolded, commentFolded, privateCommentFolded) "
                       "SELECT rowid, %2 FROM Notes WHERE rowid = ?")
            .arg(QLatin1String(notesSearchIndex), indexedTextsSql());
    static const QString indexTitle =
        QStringLiteral("INSERT INTO %1(rowid, titleFolded) SELECT rowid, %2 FROM Notes WHERE rowid = ?")
            .arg(QLatin1String(notesTitleSearchIndex), indexedTitleSql());
    static const QString partial =
        QStringLiteral("INSERT OR IGNORE INTO %1(noteRowid) SELECT rowid FROM Notes WHERE rowid = ? AND %2")
            .arg(QLatin1String(notesSearchPartial), longNoteTextSql());
    static const QString unmark =
        QStringLiteral("DELETE FROM %1 WHERE noteRowid = ?").arg(QLatin1String(notesSearchPending));
    for (const QString *statement : {&index, &indexTitle, &partial, &unmark})
        if (context.write(*statement, {note}, QStringLiteral("Notes"), nullptr, true) < 0)
            return -1;
    return 1;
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

QString longNoteTextSql()
{
    return QStringLiteral("(length(titleFolded) > %1 OR length(comment) > %1 OR length(privateComment) > %1)")
        .arg(indexedTextLength);
}

int indexPendingNotes(StoreContext &context, int maxNotes, QDeadlineTimer deadline)
{
    // The write lock first, so that what is kept and marked is read in the
    // transaction that acts on it: a note written between a read taken
    // before and the lock, in the row of a deleted indexed note, could be
    // indexed before that note's entries are taken out, and taking them out
    // would then take the trigrams both share out of the new note's entry.
    if (!context.beginWriteNow())
        return -1;
    int done = 0;
    while (done < maxNotes && !(done > 0 && deadline.hasExpired())) {
        // Old entries go first, so that a note is never indexed while the
        // index still holds what it indexed of the note before.
        int step = forgetOldestKeptText(context);
        if (step == 0)
            step = indexOldestMarkedNote(context);
        if (step < 0)
            return -1;
        if (step == 0)
            break;
        ++done;
    }
    return done;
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
