#include "StoreScrub.h"

#include "FolderSync.h"
#include "StoreSchema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace tsy
{

namespace
{

bool run(StoreContext &context, const QString &sql, StoreError *error,
         const std::function<void(const QSqlQuery &)> &onRow = [](const QSqlQuery &) {})
{
    const StoreResult<int> result = context.select(sql, {}, onRow);
    if (!result && error)
        *error = result.error();
    return result.ok();
}

} // namespace

bool scrubStoreFiles(StoreContext &context, StoreError *error)
{
    for (const char *index : {notesSearchIndex, notesTitleSearchIndex, linksSearchIndex}) {
        const QString name = QLatin1String(index);
        if (!run(context, QStringLiteral("INSERT INTO %1(%1) VALUES('optimize')").arg(name), error))
            return false;
    }
    // VACUUM may renumber the rows of tables without an INTEGER PRIMARY KEY,
    // and the notes' search index is keyed by the notes' row numbers: only a
    // store without notes and links is rewritten (the wipe's case).
    qint64 indexedRows = -1;
    if (!run(context, QStringLiteral("SELECT (SELECT COUNT(*) FROM Notes) + (SELECT COUNT(*) FROM Links)"), error,
             [&indexedRows](const QSqlQuery &row) { indexedRows = row.value(0).toLongLong(); }))
        return false;
    if (indexedRows != 0) {
        if (error)
            *error = {QStringLiteral("the store still holds notes or links: it is not rewritten"), QString()};
        return false;
    }
    // With the notes gone, the old texts kept for taking entries out of
    // the notes' index go too (they are notes' texts), and so does what the
    // index held.
    for (const char *index : {notesSearchIndex, notesTitleSearchIndex}) {
        if (!run(context, QStringLiteral("INSERT INTO %1(%1) VALUES('delete-all')").arg(QLatin1String(index)), error))
            return false;
    }
    if (!run(context, QStringLiteral("DELETE FROM %1").arg(QLatin1String(notesSearchForget)), error) ||
        !run(context, QStringLiteral("VACUUM"), error))
        return false;
    // One row: busy (1 when a reader kept the log from being emptied), the
    // log's frames, the frames copied back.
    bool busy = false;
    if (!run(context, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), error,
             [&busy](const QSqlQuery &row) { busy = row.value(0).toInt() != 0; }))
        return false;
    if (busy && error) {
        error->description = QStringLiteral("the store's write-ahead log is still in use");
        error->details.clear();
    }
    return !busy;
}

bool removeStoreFiles(const QString &storePath, StoreError *error)
{
    QStringList left;
    // The log first: it holds the latest texts.
    for (const char *suffix : {"-wal", "-journal", "", "-shm"}) {
        QFile file(storePath + QLatin1String(suffix));
        if (file.exists() && !file.remove())
            left << QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    }
    syncFolder(QFileInfo(storePath).absolutePath());
    if (!left.isEmpty() && error)
        *error = {QStringLiteral("the store's files could not be removed"), left.join(QStringLiteral("; "))};
    return left.isEmpty();
}

} // namespace tsy
