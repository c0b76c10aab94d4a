#include "SyncedRows.h"

#include "ValidText.h"

#include <QSqlQuery>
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
    const QStringList &columns = storedetail::writtenColumns<Row>();
    const QString placeholders =
        QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList sets;
    for (const QString &column : columns) {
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

// Binds the values of a batch of rows to an upsert statement, text as the
// UTF-8 the store keeps. The texts' bytes are held in `texts` until the
// statement has run.
class BatchBinder
{
  public:
    BatchBinder(sqlite3_stmt *statement, std::vector<QByteArray> &texts) : m_statement(statement), m_texts(texts) {}

    bool ok() const { return m_ok; }

    void bind(const QString &value) { bindText(validText(value).toUtf8()); }
    void bind(qint16 value) { check(sqlite3_bind_int(m_statement, ++m_index, value)); }
    void bind(qint64 value) { check(sqlite3_bind_int64(m_statement, ++m_index, value)); }
    // A derived column: a text, or bytes (never NULL: the columns are NOT NULL).
    void bind(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray &bytes = m_texts.emplace_back(value.toByteArray());
            check(sqlite3_bind_blob(m_statement, ++m_index, bytes.constData(), int(bytes.size()), SQLITE_STATIC));
        } else {
            bind(value.toString());
        }
    }

  private:
    void bindText(QByteArray bytes)
    {
        // constData() is never null, so an empty text binds '' and not NULL.
        const QByteArray &kept = m_texts.emplace_back(std::move(bytes));
        check(sqlite3_bind_text(m_statement, ++m_index, kept.constData(), int(kept.size()), SQLITE_STATIC));
    }
    void check(int result) { m_ok = m_ok && result == SQLITE_OK; }

    sqlite3_stmt *m_statement;
    std::vector<QByteArray> &m_texts;
    int m_index = 0;
    bool m_ok = true;
};

template <class Row> bool upsertRows(StoreContext &context, const QList<Row> &rows, const QStringList &keep)
{
    static const QByteArray fullBatchSql = upsertSql<Row>(rowsPerStatement, keep).toUtf8();
    const QString entity = storedetail::tableOf<Row>();
    std::vector<QByteArray> texts;
    for (qsizetype start = 0; start < rows.size(); start += rowsPerStatement) {
        const qsizetype count = std::min(rowsPerStatement, rows.size() - start);
        QStringList keys;
        for (qsizetype i = start; i < start + count; ++i)
            keys << storedetail::changeKeyOf(rows.at(i));
        const StoreResult<QSet<QString>> stored = storedKeys<Row>(context, keys);
        if (!stored)
            return false;
        const QByteArray sql = count == rowsPerStatement ? fullBatchSql : upsertSql<Row>(count, keep).toUtf8();
        texts.clear();
        texts.reserve(size_t(count * storedetail::writtenColumns<Row>().size()));
        const auto bind = [&](sqlite3_stmt *statement) {
            BatchBinder binder(statement, texts);
            for (qsizetype i = start; i < start + count; ++i) {
                const Row &row = rows.at(i);
                Row::visit(row, [&binder](const char *, const auto &member) { binder.bind(member); });
                if constexpr (storedetail::HasDerivedColumns<Row>)
                    row.visitDerived([&binder](const char *, const char *, const auto &make) { binder.bind(make()); });
            }
            return binder.ok();
        };
        if (context.writeBound(sql, bind, entity, true) < 0)
            return false;
        for (const QString &key : keys)
            context.recordChange(
                entity, stored.value().contains(key) ? StoreChangeSet::Kind::updated : StoreChangeSet::Kind::inserted,
                key);
    }
    return true;
}

} // namespace

bool setBulkWriting(StoreContext &context, bool bulk)
{
    constexpr int defaultPages = 1000; // SQLite's own, 4 MB of 4 KB pages
    constexpr int bulkPages = 8 * defaultPages;
    const auto set = [&context](const QString &pragma) {
        return bool(context.select(pragma, {}, [](const QSqlQuery &) {}));
    };
    return set(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(bulk ? bulkPages : defaultPages)) &&
           set(QStringLiteral("PRAGMA journal_size_limit=%1").arg(qint64(defaultPages) * 4096));
}

bool lockForWriting(StoreContext &context)
{
    return context.write(QStringLiteral("DELETE FROM SyncUpdated WHERE 0"), {}, QStringLiteral("SyncUpdated")) >= 0;
}

bool upsertSyncedNotes(StoreContext &context, const QList<Notes> &notes)
{
    return upsertRows(context, notes, {QStringLiteral("postId"), QStringLiteral("storagePosition")});
}

bool upsertSyncedFiles(StoreContext &context, const QList<Files> &files)
{
    return upsertRows(context, files, {QStringLiteral("fileId"), QStringLiteral("tsThumbDownloaded")});
}

bool upsertSyncedLinks(StoreContext &context, const QList<Links> &links)
{
    return upsertRows(context, links, {QStringLiteral("linkId")});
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
