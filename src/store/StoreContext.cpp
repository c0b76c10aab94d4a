#include "StoreContext.h"

#include "SqliteHandle.h"

#include "SearchText.h"
#include "ValidText.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace tsy
{

namespace
{

// A result code (primary or extended: its low byte is the primary code)
// saying the disk, or the store's size limit, left no room.
bool isDiskFull(int code)
{
    return (code & 0xff) == SQLITE_FULL;
}

StoreError errorOf(const QSqlError &error)
{
    QString description = error.databaseText();
    if (description.isEmpty())
        description = error.text();
    // The driver gives SQLite's result code.
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber);
    return {description, QStringLiteral("{driver: %1, code: %2}").arg(error.driverText(), error.nativeErrorCode()),
            isNumber && isDiskFull(code)};
}

// SQL functions the store's queries use: tsy_fold_case(text) (BEGINSWITH[c])
// and tsy_fold(text) (the folded form of CONTAINS[cd]).
template <QString (*Fold)(const QString &)> void foldFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = static_cast<const QChar *>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString folded = Fold(QString(text, bytes / 2));
    sqlite3_result_text16(context, folded.utf16(), int(folded.size() * 2), SQLITE_TRANSIENT);
}

// tsy_contains_folded(text, foldedNeedle): CONTAINS[cd] of a text the store
// keeps no folded copy of, against a needle folded already.
void containsFoldedFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *needle = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    if (!text || !needle) {
        sqlite3_result_int(context, 0);
        return;
    }
    const std::string_view textView(text, size_t(sqlite3_value_bytes(argv[0])));
    const std::string_view needleView(needle, size_t(sqlite3_value_bytes(argv[1])));
    sqlite3_result_int(context, foldedUtf8Contains(textView, needleView) ? 1 : 0);
}

// The bytes of a value as they are held: a text column's UTF-8 (the store's
// encoding), or a blob bound as UTF-8 bytes. Unlike sqlite3_value_text(),
// nothing is copied to add a terminating zero.
std::string_view heldBytes(sqlite3_value *value)
{
    const auto *bytes = static_cast<const char *>(sqlite3_value_blob(value));
    return bytes ? std::string_view(bytes, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// tsy_title_rank(titleLowered, titleFolded, loweredText, foldedText): the
// rank of a title in search results (titleRank()), in one call per row. The
// texts are bound as UTF-8 bytes.
void titleRankFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_result_int(context,
                       titleRank(heldBytes(argv[0]), heldBytes(argv[1]), heldBytes(argv[2]), heldBytes(argv[3])));
}

// The connection's SQLite handle, or null.
sqlite3 *handleOf(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(handle.constData());
    return nullptr;
}

} // namespace

sqlite3 *sqliteHandleOf(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    return db.isValid() ? handleOf(db) : nullptr;
}

bool registerStoreFunctions(QSqlDatabase &db, StoreError *error)
{
    sqlite3 *raw = handleOf(db);
    if (!raw) {
        *error = {QStringLiteral("the SQLite driver gives no connection handle"), {}};
        return false;
    }
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(raw, "tsy_fold_case", 1, flags, nullptr, &foldFunction<&foldCase>, nullptr, nullptr,
                                   nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(raw, "tsy_fold", 1, flags, nullptr, &foldFunction<&foldForSearch>, nullptr, nullptr,
                                   nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(raw, "tsy_contains_folded", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &containsFoldedFunction, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(raw, "tsy_title_rank", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &titleRankFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = {QString::fromUtf8(sqlite3_errmsg(raw)), QStringLiteral("{sqlite3_create_function_v2}")};
        return false;
    }
    return true;
}

namespace
{

// Binds the arguments in order; text is made valid Unicode first.
void bindArguments(QSqlQuery &q, const QVariantList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QVariant &a = arguments.at(i);
        q.bindValue(int(i), a.typeId() == QMetaType::QString ? QVariant(validText(a.toString())) : a);
    }
}

// Statements kept per connection; past this many, the cache starts over
// (statements whose text varies, such as batches of any size, must not pile up).
constexpr qsizetype maxPreparedStatements = 128;

// How long a write waits for the other connection's write lock: the other
// context may hold it for the length of one save.
constexpr int busyTimeoutMs = 10000;

bool execPlain(QSqlDatabase &db, const QString &sql, StoreError *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = errorOf(q.lastError());
    return false;
}

} // namespace

StoreContext::StoreContext(QString connectionName, QString storePath)
    : m_connectionName(std::move(connectionName)), m_storePath(std::move(storePath))
{
}

StoreContext::~StoreContext()
{
    close();
}

bool StoreContext::open(StoreError *error)
{
    m_owner = QThread::currentThread();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_storePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open()) {
            *error = errorOf(db.lastError());
        } else if (
            // A new store can give its free pages back (SearchIndexer.h); for
            // an existing one this sets nothing.
            execPlain(db, QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"), error) &&
            execPlain(db, QStringLiteral("PRAGMA journal_mode=WAL"), error) &&
            execPlain(db, QStringLiteral("PRAGMA synchronous=NORMAL"), error) &&
            // No memory map: every mapped page a search touched stayed in the
            // process's resident memory (hundreds of MB for a large store). A
            // page cache of 64 MB answers warm searches as fast and is bounded.
            execPlain(db, QStringLiteral("PRAGMA mmap_size=0"), error) &&
            execPlain(db, QStringLiteral("PRAGMA cache_size=-65536"), error) && registerStoreFunctions(db, error)) {
            m_handle = handleOf(db);
            m_open = true;
            return true;
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    return false;
}

void StoreContext::releaseCachedPages()
{
    if (m_handle)
        sqlite3_db_release_memory(m_handle);
}

void StoreContext::close()
{
    if (!m_open)
        return;
    rollback();
    qDeleteAll(m_statements);
    m_statements.clear();
    m_nestedStatements.clear();
    for (sqlite3_stmt *statement : std::as_const(m_boundStatements))
        sqlite3_finalize(statement);
    m_boundStatements.clear();
    m_handle = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_open = false;
}

void StoreContext::assertOwnerThread() const
{
    Q_ASSERT_X(m_open, "StoreContext", "the context is not open");
    Q_ASSERT_X(QThread::currentThread() == m_owner, "StoreContext",
               "a store context is used from a thread that does not own it");
}

void StoreContext::finished(QSqlQuery *q)
{
    q->finish();
    if (!m_nestedStatements.empty() && m_nestedStatements.back().get() == q)
        m_nestedStatements.pop_back();
}

QSqlQuery *StoreContext::prepared(const QString &sql, StoreError *error)
{
    QSqlQuery *kept = m_statements.value(sql);
    // A statement still running (a read started from inside the rows of the
    // same read) is left alone: this use gets a statement of its own.
    if (kept && !kept->isActive())
        return kept;
    auto q = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connectionName, false));
    q->setForwardOnly(true);
    if (!q->prepare(sql)) {
        *error = errorOf(q->lastError());
        return nullptr;
    }
    if (kept) {
        m_nestedStatements.push_back(std::move(q));
        return m_nestedStatements.back().get();
    }
    if (m_statements.size() >= maxPreparedStatements) {
        qDeleteAll(m_statements);
        m_statements.clear();
    }
    return m_statements.insert(sql, q.release()).value();
}

StoreResult<int> StoreContext::select(const QString &sql, const QVariantList &arguments,
                                      const std::function<void(const QSqlQuery &)> &onRow)
{
    assertOwnerThread();
    StoreError error;
    QSqlQuery *q = prepared(sql, &error);
    if (!q)
        return error;
    const Finished finished{*this, q};
    bindArguments(*q, arguments);
    if (!q->exec()) {
        error = errorOf(q->lastError());
        q->finish();
        return error;
    }
    int rows = 0;
    while (q->next()) {
        onRow(*q);
        ++rows;
    }
    const QSqlError failure = q->lastError();
    // Ends the statement, so no read snapshot stays open after the fetch.
    q->finish();
    if (failure.isValid())
        return errorOf(failure);
    return rows;
}

bool StoreContext::beginWriteUnlessBusy(int waitMs)
{
    assertOwnerThread();
    if (m_inTransaction || m_failure || !m_handle)
        return true;
    sqlite3_busy_timeout(m_handle, waitMs);
    const int begun = sqlite3_exec(m_handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_handle, busyTimeoutMs);
    if (begun == SQLITE_OK)
        m_inTransaction = true;
    return begun != SQLITE_BUSY;
}

bool StoreContext::beginWriteNow()
{
    assertOwnerThread();
    return !m_failure && beginWrite();
}

void StoreContext::refuse(StoreError error)
{
    assertOwnerThread();
    fail(std::move(error));
}

bool StoreContext::beginWrite()
{
    if (m_inTransaction)
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    StoreError error;
    if (!execPlain(db, QStringLiteral("BEGIN IMMEDIATE"), &error)) {
        fail(error);
        return false;
    }
    m_inTransaction = true;
    return true;
}

int StoreContext::write(const QString &sql, const QVariantList &arguments, const QString &entity, qint64 *lastInsertId,
                        bool keyed)
{
    assertOwnerThread();
    if (m_failure || !beginWrite())
        return -1;
    StoreError error;
    QSqlQuery *q = prepared(sql, &error);
    if (!q) {
        fail(error);
        return -1;
    }
    const Finished finished{*this, q};
    bindArguments(*q, arguments);
    if (!q->exec()) {
        fail(errorOf(q->lastError()));
        q->finish();
        return -1;
    }
    const int changed = std::max(0, q->numRowsAffected());
    if (changed > 0) {
        m_rowsChanged += changed;
        if (!keyed)
            m_changes.recordAnyRow(entity);
    }
    if (lastInsertId)
        *lastInsertId = q->lastInsertId().toLongLong();
    q->finish();
    return changed;
}

int StoreContext::writeReturningKeys(const QString &sql, const QVariantList &arguments, const QString &entity,
                                     StoreChangeSet::Kind kind, const QSet<QString> &updatedColumns)
{
    assertOwnerThread();
    if (m_failure || !beginWrite())
        return -1;
    StoreError error;
    QSqlQuery *q = prepared(sql, &error);
    if (!q) {
        fail(error);
        return -1;
    }
    const Finished finished{*this, q};
    for (qsizetype i = 0; i < arguments.size(); ++i)
        q->bindValue(int(i), arguments.at(i));
    if (!q->exec()) {
        fail(errorOf(q->lastError()));
        q->finish();
        return -1;
    }
    // SQLite makes every change at the first step; the rows that follow name them.
    int changed = 0;
    const bool named = kind == StoreChangeSet::Kind::updated && !updatedColumns.isEmpty();
    while (q->next()) {
        if (named)
            m_changes.recordUpdate(entity, q->value(0).toString(), updatedColumns);
        else
            m_changes.record(entity, kind, q->value(0).toString());
        ++changed;
    }
    const QSqlError failure = q->lastError();
    q->finish();
    if (failure.isValid()) {
        fail(errorOf(failure));
        return -1;
    }
    m_rowsChanged += changed;
    return changed;
}

int StoreContext::writeBound(const QByteArray &sql, const std::function<bool(sqlite3_stmt *)> &bind,
                             const QString &entity, bool keyed)
{
    assertOwnerThread();
    if (m_failure || !beginWrite())
        return -1;
    const auto failed = [this](const QString &detail) {
        const int code = sqlite3_extended_errcode(m_handle);
        fail({QString::fromUtf8(sqlite3_errmsg(m_handle)),
              QStringLiteral("{driver: %1, code: %2}").arg(detail).arg(code), isDiskFull(code)});
        return -1;
    };
    sqlite3_stmt *statement = m_boundStatements.value(sql);
    if (!statement) {
        if (sqlite3_prepare_v3(m_handle, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return failed(QStringLiteral("Unable to execute statement"));
        }
        if (m_boundStatements.size() >= maxPreparedStatements) {
            for (sqlite3_stmt *kept : std::as_const(m_boundStatements))
                sqlite3_finalize(kept);
            m_boundStatements.clear();
        }
        m_boundStatements.insert(sql, statement);
    }
    // Bound values are the caller's: none stays bound after this write.
    struct Clear {
        sqlite3_stmt *statement;
        ~Clear()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } clear{statement};
    if (!bind(statement))
        return failed(QStringLiteral("Unable to bind parameters"));
    if (sqlite3_step(statement) != SQLITE_DONE)
        return failed(QStringLiteral("Unable to fetch row"));
    const int changed = sqlite3_changes(m_handle);
    if (changed > 0) {
        m_rowsChanged += changed;
        if (!keyed)
            m_changes.recordAnyRow(entity);
    }
    return changed;
}

QString StoreContext::cutColumnSql(const QString &column, int chars)
{
    // typeof() reads a value's type from the row's header, not the value;
    // a text is marked with the number 0, which no substr() gives.
    return QStringLiteral("CASE typeof(%1) WHEN 'text' THEN 0 ELSE substr(%1,1,%2) END").arg(column).arg(chars);
}

QString StoreContext::cutText(const QVariant &selected, TextHeads &heads, const QString &table, const char *column,
                              qint64 rowid, int chars)
{
    QString text;
    if (selected.typeId() != QMetaType::LongLong) {
        storedetail::readValue(selected, text);
        return text;
    }
    if (std::optional<QString> head = heads.head(column, rowid, chars)) {
        text = std::move(*head);
    } else {
        // Not readable so (no text after all): SQL's own substr().
        select(QStringLiteral("SELECT substr(%1,1,?) FROM %2 WHERE rowid = ?").arg(QLatin1String(column), table),
               {chars, rowid}, [&text](const QSqlQuery &q) { storedetail::readValue(q.value(0), text); });
    }
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

void StoreContext::recordChange(const QString &entity, StoreChangeSet::Kind kind, const QString &key)
{
    m_changes.record(entity, kind, key);
}

void StoreContext::fail(StoreError error)
{
    if (!m_failure)
        m_failure = std::move(error);
}

void StoreContext::clearUnitOfWork()
{
    m_inTransaction = false;
    m_rowsChanged = 0;
    m_changes = {};
    m_failure.reset();
}

StoreContext::SaveOutcome StoreContext::save()
{
    assertOwnerThread();
    SaveOutcome outcome;
    if (m_failure) {
        outcome.error = m_failure;
        rollback();
        return outcome;
    }
    if (!m_inTransaction)
        return outcome;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    StoreError error;
    if (!execPlain(db, QStringLiteral("COMMIT"), &error)) {
        if (m_rowsChanged > 0)
            outcome.error = error;
        rollback();
        return outcome;
    }
    if (m_rowsChanged > 0) {
        outcome.committed = true;
        outcome.changedEntities = m_changes.entities();
        outcome.changes = m_changes;
    }
    clearUnitOfWork();
    return outcome;
}

void StoreContext::rollback()
{
    if (m_inTransaction) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // SQLite may have ended the transaction itself after some errors;
        // a failing ROLLBACK then changes nothing.
        execPlain(db, QStringLiteral("ROLLBACK"), nullptr);
    }
    clearUnitOfWork();
}

} // namespace tsy
