/*
 * Turns lists of synced Notes, Files and Links into flat, bind-ready values, then upserts them in
 * batches of up to 100 rows per statement. For each batch, upsertRows first reads which keys are
 * already stored. That read lets every written row be recorded as inserted or updated once the
 * write succeeds. setBulkWriting keeps a map from writer connection to LogFolder that lives across
 * calls, so each call first ends any folder a previous call left for that connection. The
 * remaining functions take the write lock and read attachment ids for clean-ups.
 */
#include "SyncedRows.h"

#include "LogFolder.h"
#include "SqliteHandle.h"
#include "ValidText.h"

#include <QSqlQuery>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <vector>

namespace tsy
{

namespace
{

// Rows per INSERT statement: one statement per row would spend most of a
// large answer preparing statements. Well below SQLite's limit of bound
// values per statement for every entity here.
constexpr qsizetype rowsPerStatement = 100;

// "INSERT INTO <table>(<columns>) VALUES(?,..),(?,..) ON CONFLICT(<key>) DO
// UPDATE SET <column>=excluded.<column>, ..." for `rows` rows, overwriting
// every written column except those in `keep`. Column names come from the
// entity types only; every value is bound.
template <class Row> QString upsertSql(qsizetype rows, const QStringList &keep)
{
    // For 3 columns and 2 rows the VALUES part reads "(?,?,?),(?,?,?)". bindRows fills these
    // placeholders in this column order, row after row.
    const QStringList &columns = storedetail::writtenColumns<Row>();
    const QString placeholders =
        QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList sets;
    for (const QString &column : columns) {
        // A kept column is left out of SET, so a stored row keeps its own value and only a new row
        // takes the bound one.
        if (!keep.contains(column))
            sets << column + QStringLiteral("=excluded.") + column;
    }
    return QStringLiteral("INSERT INTO ") + storedetail::tableOf<Row>() + QLatin1Char('(') +
           columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES") +
           QStringList(rows, placeholders).join(QLatin1Char(',')) + QStringLiteral(" ON CONFLICT(") +
           QString::fromLatin1(Row::uniqueKey) + QStringLiteral(") DO UPDATE SET ") + sets.join(QLatin1Char(','));
}

// The unique keys among `keys` that rows of Row hold already.
template <class Row> StoreResult<QSet<QString>> storedKeys(StoreContext &context, const QStringList &keys)
{
    // One IN read per batch, made before the write, because after the upsert every key of the
    // batch exists.
    const Predicate named = Predicate::in(Row::uniqueKey, keys);
    QSet<QString> stored;
    const StoreResult<int> read =
        context.select(QStringLiteral("SELECT ") + QString::fromLatin1(Row::uniqueKey) + QStringLiteral(" FROM ") +
                           storedetail::tableOf<Row>() + QStringLiteral(" WHERE ") + named.sql(),
                       named.arguments(), [&stored](const QSqlQuery &q) { stored.insert(q.value(0).toString()); });
    if (!read)
        return read.error();
    return stored;
}

// One row's values made ready to bind, text as the UTF-8 the store keeps.
class ValueMaker
{
  public:
    // Holds a reference to the caller's vector, so it must not outlive the SyncedRowValues it
    // fills.
    explicit ValueMaker(std::vector<SyncedRowValues::Value> &values) : m_values(values) {}

    void add(const QString &text) { addBytes(SyncedRowValues::Value::Kind::text, validText(text).toUtf8()); }
    void add(qint16 number) { add(qint64(number)); }
    void add(qint64 number) { m_values.push_back({SyncedRowValues::Value::Kind::integer, number, {}}); }
    // A derived column: a text, or bytes (never NULL: the columns are NOT NULL).
    void add(const QVariant &value)
    {
        // Any derived value that is not a QByteArray is bound as text.
        if (value.typeId() == QMetaType::QByteArray)
            addBytes(SyncedRowValues::Value::Kind::bytes, value.toByteArray());
        else
            add(value.toString());
    }

  private:
    void addBytes(SyncedRowValues::Value::Kind kind, QByteArray bytes)
    {
        m_values.push_back({kind, 0, std::move(bytes)});
    }

    std::vector<SyncedRowValues::Value> &m_values;
};

// Binds the values of a batch of rows to an upsert statement; the values
// outlive the statement's run.
bool bindRows(sqlite3_stmt *statement, const SyncedRowValues &rows, const std::vector<qsizetype> &batch)
{
    using Kind = SyncedRowValues::Value::Kind;
    // SQLite parameters count from 1, and the pre-increment makes the first one 1. The index runs
    // on across the rows of the batch, so with 3 columns the second row's first value binds at 4.
    int index = 0;
    bool ok = true;
    for (const qsizetype row : batch) {
        for (qsizetype column = 0; column < rows.columnCount(); ++column) {
            const SyncedRowValues::Value &value = rows.value(row, column);
            // constData() is never null, so an empty text binds '' and not NULL.
            const int result =
                value.kind == Kind::integer
                    ? sqlite3_bind_int64(statement, ++index, value.number)
                : value.kind == Kind::text ? sqlite3_bind_text(statement, ++index, value.bytes.constData(),
                                                               int(value.bytes.size()), SQLITE_STATIC)
                                           : sqlite3_bind_blob(statement, ++index, value.bytes.constData(),
                                                               int(value.bytes.size()), SQLITE_STATIC);
            // Binding goes on after a failure, but the batch is reported as failed.
            ok = ok && result == SQLITE_OK;
        }
    }
    return ok;
}

template <class Row>
bool upsertRows(StoreContext &context, const SyncedRowValues &rows, const QSet<QString> &skippedNotes,
                const QStringList &keep)
{
    // Built once per Row type. This holds because each Row is upserted from one caller with a
    // fixed `keep` list.
    static const QByteArray fullBatchSql = upsertSql<Row>(rowsPerStatement, keep).toUtf8();
    const QString entity = storedetail::tableOf<Row>();
    std::vector<qsizetype> written;
    written.reserve(size_t(rows.size()));
    for (qsizetype row = 0; row < rows.size(); ++row) {
        // The isEmpty() test spares a hash lookup per row when nothing is skipped.
        if (skippedNotes.isEmpty() || !skippedNotes.contains(rows.postId(row)))
            written.push_back(row);
    }
    std::vector<qsizetype> batch;
    const qsizetype total = qsizetype(written.size());
    // 250 written rows run as batches of 100, 100 and 50. Only the last batch, being shorter,
    // builds its own statement.
    for (qsizetype start = 0; start < total; start += rowsPerStatement) {
        const qsizetype count = std::min(rowsPerStatement, total - start);
        batch.assign(written.begin() + start, written.begin() + start + count);
        QStringList keys;
        keys.reserve(count);
        for (const qsizetype row : batch)
            keys << rows.key(row);
        const StoreResult<QSet<QString>> stored = storedKeys<Row>(context, keys);
        // A failed read stops before the write, so no row of that batch or any later one is
        // written or recorded.
        if (!stored)
            return false;
        const QByteArray sql = count == rowsPerStatement ? fullBatchSql : upsertSql<Row>(count, keep).toUtf8();
        if (context.writeBound(sql, [&](sqlite3_stmt *statement) { return bindRows(statement, rows, batch); },
                               entity, true) < 0)
            return false;
        // Recorded only after the write succeeded. A key missing from the earlier read counts as
        // inserted.
        for (const QString &key : keys)
            context.recordChange(
                entity, stored.value().contains(key) ? StoreChangeSet::Kind::updated : StoreChangeSet::Kind::inserted,
                key);
    }
    return true;
}

} // namespace

// value(row, column) reads at row * m_columns + column, so every row must push its values in
// column order, one per written column.
template <class Row> SyncedRowValues SyncedRowValues::made(const QList<Row> &rows)
{
    SyncedRowValues made;
    made.m_columns = storedetail::writtenColumns<Row>().size();
    made.m_keys.reserve(rows.size());
    made.m_postIds.reserve(rows.size());
    made.m_values.reserve(size_t(rows.size() * made.m_columns));
    ValueMaker maker(made.m_values);
    for (const Row &row : rows) {
        made.m_keys << storedetail::changeKeyOf(row);
        made.m_postIds << row.postId;
        // Members are added first, then the derived columns, matching the layout bindRows expects.
        Row::visit(row, [&maker](const char *, const auto &member) { maker.add(member); });
        if constexpr (storedetail::HasDerivedColumns<Row>)
            row.visitDerived([&maker](const char *, const char *, const auto &make) { maker.add(make()); });
    }
    return made;
}

SyncedRowValues SyncedRowValues::of(const QList<Notes> &notes)
{
    return made(notes);
}

SyncedRowValues SyncedRowValues::of(const QList<Files> &files)
{
    return made(files);
}

SyncedRowValues SyncedRowValues::of(const QList<Links> &links)
{
    return made(links);
}

bool setBulkWriting(StoreContext &context, bool bulk)
{
    constexpr int defaultPages = 1000; // SQLite's own, 4 MB of 4 KB pages
    // 16 000 pages of 4 KB, about 64 MB of log per fold. The cap of 128 000 pages is about 512 MB.
    constexpr int foldPages = 16 * defaultPages;
    constexpr int capPages = 128 * defaultPages;
    // Each connection writing in bulk has its folder until the bulk ends.
    // Never destroyed: a folder left by an apply cut short at exit would
    // unhook a connection already closed.
    static std::mutex foldersMutex;
    static auto &folders = *new std::map<sqlite3 *, std::unique_ptr<LogFolder>>;
    const auto run = [&context](const QString &pragma) {
        return bool(context.select(pragma, {}, [](const QSqlQuery &) {}));
    };
    sqlite3 *writer = sqliteHandleOf(context.connectionName());
    std::unique_ptr<LogFolder> ended;
    {
        // The folder is taken out under the lock and destroyed after the lock is released, so
        // waiting for its fold does not hold up other connections' lookups.
        std::lock_guard lock(foldersMutex);
        if (auto found = folders.find(writer); found != folders.end()) {
            ended = std::move(found->second);
            folders.erase(found);
        }
    }
    ended.reset(); // its fold under way ends first
    // The defaults are restored in both directions before anything else. journal_size_limit is
    // 1000 × 4096 = 4 096 000 bytes.
    bool ok = run(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(defaultPages)) &&
              run(QStringLiteral("PRAGMA journal_size_limit=%1").arg(qint64(defaultPages) * 4096));
    if (!bulk)
        return run(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) && ok;
    // There is no folder for a connection without a handle or without a file name.
    const char *path = writer ? sqlite3_db_filename(writer, "main") : nullptr;
    if (path && *path) {
        auto folder = std::make_unique<LogFolder>(path, foldPages, capPages);
        // On a failed attach the folder is destroyed at the end of this block and the fallback
        // below applies.
        if (folder->attach(writer)) {
            std::lock_guard lock(foldersMutex);
            folders[writer] = std::move(folder);
            return ok;
        }
    }
    // No folder (no file, or its connection did not open): the writer folds
    // the log itself, as seldom.
    return run(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(foldPages)) && ok;
}

bool lockForWriting(StoreContext &context)
{
    // WHERE 0 matches no row, so the statement changes nothing but still needs the write lock.
    return context.write(QStringLiteral("DELETE FROM SyncUpdated WHERE 0"), {}, QStringLiteral("SyncUpdated")) >= 0;
}

bool upsertSyncedNotes(StoreContext &context, const SyncedRowValues &notes, const QSet<QString> &skippedNotes)
{
    return upsertRows<Notes>(context, notes, skippedNotes,
                             {QStringLiteral("postId"), QStringLiteral("storagePosition")});
}

bool upsertSyncedNotes(StoreContext &context, const QList<Notes> &notes)
{
    // Converts the list, with nothing skipped.
    return upsertSyncedNotes(context, SyncedRowValues::of(notes));
}

bool upsertSyncedFiles(StoreContext &context, const SyncedRowValues &files, const QSet<QString> &skippedNotes)
{
    return upsertRows<Files>(context, files, skippedNotes,
                             {QStringLiteral("fileId"), QStringLiteral("tsThumbDownloaded")});
}

bool upsertSyncedLinks(StoreContext &context, const SyncedRowValues &links, const QSet<QString> &skippedNotes)
{
    return upsertRows<Links>(context, links, skippedNotes, {QStringLiteral("linkId")});
}

bool upsertAuthors(StoreContext &context, const QList<Authors> &authors)
{
    bool ok = true;
    for (Authors author : authors)
        ok = context.upsert(author) && ok;
    return ok;
}

StoreResult<QStringList> orphanedThumbFileIds(StoreContext &context)
{
    QStringList ids;
    static const QString sql =
        QStringLiteral("SELECT fileId FROM Thumbs WHERE fileId NOT IN (SELECT fileId FROM Files)");
    const StoreResult<int> read = context.select(sql, {}, [&ids](const QSqlQuery &q) { ids << q.value(0).toString(); });
    if (!read)
        return read.error();
    return ids;
}

StoreResult<QSet<QString>> allFileIds(StoreContext &context)
{
    QSet<QString> ids;
    const StoreResult<int> read = context.select(QStringLiteral("SELECT fileId FROM Files"), {},
                                                 [&ids](const QSqlQuery &q) { ids.insert(q.value(0).toString()); });
    if (!read)
        return read.error();
    return ids;
}

} // namespace tsy
