#pragma once

#include "Predicate.h"
#include "StoreChangeSet.h"
#include "TextHeads.h"
#include "Utf8Text.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;
#include <optional>
#include <utility>
#include <vector>

class QThread;

namespace tsy
{

// A failed store operation: the database's own text and a technical detail
// (driver text and native error code).
struct StoreError {
    QString description;
    QString details;
    // The disk (or the store's size limit) had no room for the write.
    bool diskFull = false;
};

// Texts a fetch reads only the start of: each attribute named holds at most
// `chars` characters (code points) of its text, and a text that goes on past
// them ends there with an ellipsis (U+2026). For screens that show the start
// of long texts (a 20 MB comment costs a list what a short one does); a row
// read so is never written back.
struct TextCut {
    QStringList columns;
    int chars = 0;
    bool cuts() const { return chars > 0 && !columns.isEmpty(); }
};

// A note's texts (title, comment, private comment) as far as a list row (at
// the most: it keeps less until it is shown), the move-to picker or a command
// shows them: their first 2,000 characters, more than five lines of the
// narrowest characters at the widest row hold.
inline TextCut shortNoteTexts()
{
    return {{QStringLiteral("title"), QStringLiteral("comment"), QStringLiteral("privateComment")}, 2000};
}

// A fetched value or the error of the fetch.
template <class T> class StoreResult
{
  public:
    StoreResult(T value) : m_value(std::move(value)) {}
    StoreResult(StoreError error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return m_value; }
    T &value() { return m_value; }
    const StoreError &error() const { return *m_error; }

  private:
    T m_value{};
    std::optional<StoreError> m_error;
};

// One connection to the store, used by exactly one thread (the view context
// on the main thread, the background context on its own thread).
//
// Registers the SQL functions the store's schema and queries use (tsy_fold,
// tsy_fold_case, tsy_contains_folded, tsy_title_rank) on a connection to a store. Every
// StoreContext does it when it opens.
bool registerStoreFunctions(QSqlDatabase &db, StoreError *error);

// Reads see the committed state of the store plus this context's own unsaved
// writes. The first write opens a transaction (BEGIN IMMEDIATE); the
// PersistenceController's save commits it, or rolls it back when any write of
// it failed, so every unsaved change of the context is discarded together.
// After a failed write the context skips further writes until that save.
class StoreContext
{
  public:
    StoreContext(QString connectionName, QString storePath);
    ~StoreContext();
    StoreContext(const StoreContext &) = delete;
    StoreContext &operator=(const StoreContext &) = delete;

    // Opens the connection on the calling thread, which then owns the context.
    bool open(StoreError *error);
    void close();
    bool isOpen() const { return m_open; }
    QString connectionName() const { return m_connectionName; }
    // Gives back the pages the connection cached and holds no more (its
    // page cache then grows again from nothing as it reads).
    void releaseCachedPages();

    // ---- typed operations; Row is one of the entity types of Entities.h ----

    // Rows matching `where`, in `sort` order (ties in insertion order).
    // limit < 0: no limit. `cut`: the texts read only as far as it says.
    template <class Row>
    StoreResult<QList<Row>> fetch(const Predicate &where = {}, const QList<SortBy> &sort = {}, int limit = -1,
                                  const TextCut &cut = {});
    // The first row of fetch(where, sort), or none.
    template <class Row>
    StoreResult<std::optional<Row>> fetchFirst(const Predicate &where = {}, const QList<SortBy> &sort = {});
    template <class Row> StoreResult<qint64> count(const Predicate &where = {});

    // Inserts the row and sets its rowId. Fails (and fails the next save) when
    // a row with the same unique key exists.
    template <class Row> bool insert(Row &row);
    // Inserts the row, or overwrites every attribute of the row with the same
    // unique key (entities without one: a plain insert). Sets rowId.
    template <class Row> bool upsert(Row &row);
    // Gives the row identified by row.rowId the attributes of `row`, writing
    // only those that differ from the stored ones (and the derived columns
    // made from them). Nothing differs: nothing is written.
    template <class Row> bool update(const Row &row);
    // Deletes the row identified by row.rowId.
    template <class Row> bool remove(const Row &row);
    // Deletes every row matching `where`; the number deleted, or -1 on failure.
    template <class Row> int removeWhere(const Predicate &where);

    // ---- plain SQL, for the store's own code (constant SQL text only) ----

    // Runs a read; `onRow` sees each result row. The number of rows, or the error.
    StoreResult<int> select(const QString &sql, const QVariantList &arguments,
                            const std::function<void(const QSqlQuery &)> &onRow);
    // Runs a write in the context's transaction, on behalf of `entity` (the
    // table named in the change notification). Rows changed, or -1 on failure.
    // The rows it changed are not known: the change notice says any row of
    // the entity may have changed, unless the caller names them with
    // recordChange() and passes keyed = true.
    int write(const QString &sql, const QVariantList &arguments, const QString &entity, qint64 *lastInsertId = nullptr,
              bool keyed = false);
    // Runs a write whose statement returns (RETURNING) the key of each row it
    // changed; the change notice names those rows as `kind`, and the rows of
    // an update as changed only in `updatedColumns` when it names any. Rows
    // changed, or -1 on failure.
    int writeReturningKeys(const QString &sql, const QVariantList &arguments, const QString &entity,
                           StoreChangeSet::Kind kind, const QSet<QString> &updatedColumns = {});
    // Names a row a keyed write changed, for the change notice of the save.
    void recordChange(const QString &entity, StoreChangeSet::Kind kind, const QString &key);

    // ---- texts read only in part (TextCut) ----

    // What a read selects for a text column it reads only as far as `chars`
    // characters: a mark for a text (whose start cutText() then reads
    // without the rest), the value itself cut by SQL for anything else.
    static QString cutColumnSql(const QString &column, int chars);
    // The first `chars` characters of the text `column` of the row `rowid`
    // of `table`, as substr(column, 1, chars) gives them, from what a read
    // selected for it with cutColumnSql(). `heads` serves the rows of one read.
    QString cutText(const QVariant &selected, TextHeads &heads, const QString &table, const char *column, qint64 rowid,
                    int chars);
    // Fills the texts of `row` named by `cut` (read with fetchedColumns(cut)
    // from column `first` on) with their starts, chars + 1 characters long.
    template <class Row>
    void readCutTexts(Row &row, const QSqlQuery &q, const TextCut &cut, TextHeads &heads, int first = 0);
    // write() through SQLite's own interface, for large batches: `bind` binds
    // the values to the statement itself (text as UTF-8, which the store
    // keeps: QtSql binds UTF-16, which SQLite converts a character at a
    // time) and answers false when it could not. The bound values must stay
    // valid until writeBound() returns. The statement of `sql` is prepared at
    // its first use on this connection and kept for the next.
    int writeBound(const QByteArray &sql, const std::function<bool(sqlite3_stmt *)> &bind, const QString &entity,
                   bool keyed = false);

    // ---- unit of work ----

    // Opens the write transaction now unless another connection holds the
    // store's write lock for longer than `waitMs`: false then, and nothing
    // is open. (Any other failure is left to the first write, which reports
    // it.) For a write on the main thread that can go elsewhere when the
    // lock is busy.
    bool beginWriteUnlessBusy(int waitMs);
    // Opens the write transaction now, waiting for the lock as a write does,
    // so that what is read next stays what the store holds until the save:
    // for a write that decides on what it reads. False when it could not
    // (the failure is kept for the save, which reports it).
    bool beginWriteNow();
    // Fails the unit of work with `error` (a read it decides on failed):
    // the next save rolls it back and answers `error`.
    void refuse(StoreError error);

    // Whether a save has something to do: rows changed, or a write failed.
    bool hasChanges() const { return m_inTransaction && (m_rowsChanged > 0 || m_failure.has_value()); }
    // The first failed write since the last save, if any.
    const std::optional<StoreError> &pendingFailure() const { return m_failure; }

    struct SaveOutcome {
        bool committed = false;          // changes were written
        std::optional<StoreError> error; // the save failed; changes discarded
        QStringList changedEntities;     // of a committed save, sorted
        StoreChangeSet changes;          // of a committed save, by key
    };
    // Commits the open transaction, or rolls it back after a failed write or a
    // failed commit. Nothing to save: an empty outcome.
    SaveOutcome save();
    // Discards every unsaved change.
    void rollback();

  private:
    // The statement of `sql`, prepared at its first use on this connection
    // and kept for the next; null (and `error` set) when it cannot be prepared.
    QSqlQuery *prepared(const QString &sql, StoreError *error);
    // Ends a statement after its use (reads: no snapshot stays open).
    void finished(QSqlQuery *q);
    struct Finished {
        StoreContext &context;
        QSqlQuery *q;
        ~Finished() { context.finished(q); }
    };
    bool beginWrite();
    void fail(StoreError error);
    void clearUnitOfWork();
    void assertOwnerThread() const;

    QString m_connectionName;
    QString m_storePath;
    QThread *m_owner = nullptr;
    bool m_open = false;
    bool m_inTransaction = false;
    qint64 m_rowsChanged = 0;
    StoreChangeSet m_changes;
    std::optional<StoreError> m_failure;
    QHash<QString, QSqlQuery *> m_statements;
    sqlite3 *m_handle = nullptr;                                // the connection's own, for writeBound()
    QHash<QByteArray, sqlite3_stmt *> m_boundStatements;        // of writeBound()
    std::vector<std::unique_ptr<QSqlQuery>> m_nestedStatements; // statements of reads inside reads, innermost last
};

// ---------------------------------------------------------------------------
// Implementation of the typed operations.

namespace storedetail
{

// The long texts of a note (comment, privateComment).
inline bool isLongText(const char *name)
{
    for (const char *longText : {"comment", "privateComment"})
        if (qstrcmp(name, longText) == 0)
            return true;
    return false;
}

inline QVariant bindValue(const QString &v)
{
    return v.isNull() ? QStringLiteral("") : v;
}
inline QVariant bindValue(qint16 v)
{
    return int(v);
}
inline QVariant bindValue(qint64 v)
{
    return v;
}

// A derived column's value: never NULL (the columns are NOT NULL).
inline QVariant bindValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return bindValue(v.toString());
    if (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull())
        return QByteArray("");
    return v;
}

inline void readValue(const QVariant &v, QString &out)
{
    // Long texts come as UTF-8 bytes (fetchedColumns()).
    out = v.typeId() == QMetaType::QByteArray ? textOfUtf8(v.toByteArray()) : v.toString();
    if (out.isNull())
        out = QStringLiteral("");
}
inline void readValue(const QVariant &v, qint16 &out)
{
    out = qint16(v.toInt());
}
inline void readValue(const QVariant &v, qint64 &out)
{
    out = v.toLongLong();
}

// A derived column: its name, the attribute it is made from and a function
// making its value.
template <class Row>
concept HasDerivedColumns = requires(const Row &r)
{
    r.visitDerived([](const char *, const char *, const auto &) {});
};

template <class Row> QString tableOf()
{
    return QString::fromLatin1(Row::entityName);
}

template <class Row>
concept HasChangeKey = requires
{
    Row::changeKey;
};

// The attribute a row is known by in change notices: the unique key, the id a
// marker holds (changeKey), else the rowid.
template <class Row> constexpr const char *changeKeyColumn()
{
    if constexpr (HasChangeKey<Row>)
        return Row::changeKey;
    else if constexpr (Row::uniqueKey != nullptr)
        return Row::uniqueKey;
    else
        return "rowid";
}

template <class Row> QString changeKeyOf(const Row &row)
{
    constexpr const char *column = changeKeyColumn<Row>();
    QString key;
    bool found = false;
    Row::visit(row, [&](const char *name, const auto &member) {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
            if (qstrcmp(name, column) == 0) {
                key = member;
                found = true;
            }
        }
    });
    return found ? key : QString::number(row.rowId);
}

// A row read by a statement selecting rowid and then the attribute columns,
// starting at column `first`.
template <class Row> Row readRow(const QSqlQuery &q, int first = 0)
{
    Row row;
    row.rowId = q.value(first).toLongLong();
    int index = first + 1;
    Row::visit(row, [&](const char *, auto &member) { readValue(q.value(index++), member); });
    return row;
}

// Attribute columns, then derived columns (what an insert or update writes).
template <class Row> const QStringList &writtenColumns()
{
    static const QStringList columns = [] {
        QStringList names;
        Row row;
        Row::visit(row, [&](const char *name, auto &) { names << QString::fromLatin1(name); });
        if constexpr (HasDerivedColumns<Row>)
            row.visitDerived([&](const char *name, const char *, const auto &) { names << QString::fromLatin1(name); });
        return names;
    }();
    return columns;
}

template <class Row> const QStringList &attributeColumns()
{
    static const QStringList columns = [] {
        QStringList names;
        Row row;
        Row::visit(row, [&](const char *name, auto &) { names << QString::fromLatin1(name); });
        return names;
    }();
    return columns;
}

// The columns a fetch reads: rowid, then the attributes. Long texts are read
// as their UTF-8 bytes (made a QString by readValue()): the text form would
// have SQLite convert them to UTF-16 a byte at a time.
template <class Row> const QString &fetchedColumns()
{
    static const QString columns = [] {
        QStringList names{QStringLiteral("rowid")};
        for (const QString &name : attributeColumns<Row>())
            names << (isLongText(qPrintable(name)) ? QStringLiteral("CAST(%1 AS BLOB)").arg(name) : name);
        return names.join(QLatin1Char(','));
    }();
    return columns;
}

// The columns of a fetch that cuts texts: a cut text is read as its first
// chars + 1 characters (StoreContext::readCutTexts()), which tells one that
// goes on from one that ends there.
template <class Row> QString fetchedColumns(const TextCut &cut)
{
    QStringList names{QStringLiteral("rowid")};
    for (const QString &name : attributeColumns<Row>()) {
        if (cut.columns.contains(name))
            names << StoreContext::cutColumnSql(name, cut.chars + 1);
        else
            names << (isLongText(qPrintable(name)) ? QStringLiteral("CAST(%1 AS BLOB)").arg(name) : name);
    }
    return names.join(QLatin1Char(','));
}

// A text read as its first chars + 1 characters: its first `chars`, and an
// ellipsis when there are more.
inline void cutText(QString &text, int chars)
{
    qsizetype units = 0;
    for (int points = 0; points < chars && units < text.size(); ++points)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()
                     ? 2
                     : 1;
    if (units < text.size()) {
        text.truncate(units);
        text += QChar(0x2026);
    }
}

template <class Row> QVariantList writtenValues(const Row &row)
{
    QVariantList values;
    Row::visit(row, [&](const char *, const auto &member) { values << bindValue(member); });
    if constexpr (HasDerivedColumns<Row>)
        row.visitDerived([&](const char *, const char *, const auto &make) { values << bindValue(make()); });
    return values;
}

template <class Row> QString insertSql(bool upsert)
{
    const QStringList &columns = writtenColumns<Row>();
    QString sql = QStringLiteral("INSERT INTO ") + tableOf<Row>() + QLatin1Char('(') + columns.join(QLatin1Char(',')) +
                  QStringLiteral(") VALUES(") +
                  QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    if (upsert && Row::uniqueKey) {
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral("=excluded.") + c;
        sql += QStringLiteral(" ON CONFLICT(") + QString::fromLatin1(Row::uniqueKey) +
               QStringLiteral(") DO UPDATE SET ") + sets.join(QLatin1Char(','));
    }
    return sql;
}

} // namespace storedetail

// Cuts a text held in memory as a read with `cut` cuts a stored one.
inline void cutAsRead(QString &text, const TextCut &cut)
{
    storedetail::cutText(text, cut.chars);
}

template <class Row>
StoreResult<QList<Row>> StoreContext::fetch(const Predicate &where, const QList<SortBy> &sort, int limit,
                                            const TextCut &cut)
{
    static const QString head = QStringLiteral("SELECT ") + storedetail::fetchedColumns<Row>() +
                                QStringLiteral(" FROM ") + storedetail::tableOf<Row>() + QStringLiteral(" WHERE ");
    QString sql = cut.cuts() ? QStringLiteral("SELECT ") + storedetail::fetchedColumns<Row>(cut) +
                                   QStringLiteral(" FROM ") + storedetail::tableOf<Row>() + QStringLiteral(" WHERE ")
                             : head;
    sql += where.sql();
    sql += sort.isEmpty() ? QStringLiteral(" ORDER BY rowid") : orderByClause(sort) + QStringLiteral(", rowid");
    QVariantList arguments = where.arguments();
    if (limit >= 0) {
        sql += QStringLiteral(" LIMIT ?");
        arguments << limit;
    }
    QList<Row> rows;
    std::optional<TextHeads> heads;
    if (cut.cuts())
        heads.emplace(m_connectionName, QByteArray(Row::entityName));
    const StoreResult<int> result = select(sql, arguments, [this, &rows, &cut, &heads](const QSqlQuery &q) {
        rows.append(storedetail::readRow<Row>(q));
        if (!cut.cuts())
            return;
        readCutTexts(rows.last(), q, cut, *heads);
        Row::visit(rows.last(), [&cut](const char *name, auto &member) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
                if (cut.columns.contains(QLatin1String(name)))
                    storedetail::cutText(member, cut.chars);
            }
        });
    });
    if (!result)
        return result.error();
    return rows;
}

template <class Row>
void StoreContext::readCutTexts(Row &row, const QSqlQuery &q, const TextCut &cut, TextHeads &heads, int first)
{
    int index = first + 1;
    Row::visit(row, [&](const char *name, auto &member) {
        const int column = index++;
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
            if (cut.columns.contains(QLatin1String(name)))
                member = cutText(q.value(column), heads, storedetail::tableOf<Row>(), name, row.rowId, cut.chars + 1);
        }
    });
}

template <class Row>
StoreResult<std::optional<Row>> StoreContext::fetchFirst(const Predicate &where, const QList<SortBy> &sort)
{
    StoreResult<QList<Row>> rows = fetch<Row>(where, sort, 1);
    if (!rows)
        return rows.error();
    if (rows.value().isEmpty())
        return std::optional<Row>();
    return std::optional<Row>(rows.value().first());
}

template <class Row> StoreResult<qint64> StoreContext::count(const Predicate &where)
{
    qint64 n = 0;
    const StoreResult<int> result = select(
        QStringLiteral("SELECT count(*) FROM ") + storedetail::tableOf<Row>() + QStringLiteral(" WHERE ") + where.sql(),
        where.arguments(), [&n](const QSqlQuery &q) { n = q.value(0).toLongLong(); });
    if (!result)
        return result.error();
    return n;
}

template <class Row> bool StoreContext::insert(Row &row)
{
    static const QString sql = storedetail::insertSql<Row>(false);
    qint64 id = 0;
    if (write(sql, storedetail::writtenValues(row), storedetail::tableOf<Row>(), &id, true) < 0)
        return false;
    row.rowId = id;
    recordChange(storedetail::tableOf<Row>(), StoreChangeSet::Kind::inserted, storedetail::changeKeyOf(row));
    return true;
}

template <class Row> bool StoreContext::upsert(Row &row)
{
    if constexpr (Row::uniqueKey == nullptr) {
        return insert(row);
    } else {
        static const QString sql = storedetail::insertSql<Row>(true);
        // Whether a row holds the key already tells an insert from an update.
        QString key;
        Row::visit(row, [&](const char *name, const auto &member) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
                if (qstrcmp(name, Row::uniqueKey) == 0)
                    key = member;
            }
        });
        qint64 existing = 0;
        const StoreResult<int> found = select(
            QStringLiteral("SELECT rowid FROM ") + storedetail::tableOf<Row>() + QStringLiteral(" WHERE ") +
                QString::fromLatin1(Row::uniqueKey) + QStringLiteral(" = ?"),
            {storedetail::bindValue(key)}, [&existing](const QSqlQuery &q) { existing = q.value(0).toLongLong(); });
        if (!found)
            return false;
        qint64 inserted = 0;
        if (write(sql, storedetail::writtenValues(row), storedetail::tableOf<Row>(), &inserted, true) < 0)
            return false;
        // The row that now holds the key: the new one or the overwritten one.
        row.rowId = existing != 0 ? existing : inserted;
        recordChange(storedetail::tableOf<Row>(),
                     existing != 0 ? StoreChangeSet::Kind::updated : StoreChangeSet::Kind::inserted,
                     storedetail::changeKeyOf(row));
        return true;
    }
}

template <class Row> bool StoreContext::update(const Row &row)
{
    // Read inside the write transaction, so that no other context changes the
    // row between the comparison and the write.
    assertOwnerThread();
    if (m_failure || !beginWrite())
        return false;
    const StoreResult<std::optional<Row>> stored = fetchFirst<Row>(Predicate::equals("rowid", row.rowId));
    if (!stored) {
        fail(stored.error());
        return false;
    }
    if (!stored.value())
        return true; // no such row: nothing to update, as an UPDATE of no row
    QVariantList before;
    Row::visit(*stored.value(), [&](const char *, const auto &member) { before << storedetail::bindValue(member); });
    QStringList sets;
    QVariantList values;
    QSet<QByteArray> changed;
    QSet<QString> changedNames; // for the change notice
    int index = 0;
    Row::visit(row, [&](const char *name, const auto &member) {
        const QVariant value = storedetail::bindValue(member);
        if (value != before.at(index++)) {
            changed.insert(QByteArray(name));
            changedNames.insert(QString::fromLatin1(name));
            sets << QString::fromLatin1(name) + QStringLiteral("=?");
            values << value;
        }
    });
    if (changed.isEmpty())
        return true;
    if constexpr (storedetail::HasDerivedColumns<Row>) {
        row.visitDerived([&](const char *name, const char *source, const auto &make) {
            if (changed.contains(QByteArray(source))) {
                sets << QString::fromLatin1(name) + QStringLiteral("=?");
                values << storedetail::bindValue(make());
            }
        });
    }
    values << row.rowId;
    const int written = write(QStringLiteral("UPDATE ") + storedetail::tableOf<Row>() + QStringLiteral(" SET ") +
                                  sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE rowid=?"),
                              values, storedetail::tableOf<Row>(), nullptr, true);
    if (written > 0)
        m_changes.recordUpdate(storedetail::tableOf<Row>(), storedetail::changeKeyOf(row), changedNames);
    return written >= 0;
}

template <class Row> bool StoreContext::remove(const Row &row)
{
    static const QString sql = QStringLiteral("DELETE FROM ") + storedetail::tableOf<Row>() +
                               QStringLiteral(" WHERE rowid=? RETURNING ") +
                               QString::fromLatin1(storedetail::changeKeyColumn<Row>());
    return writeReturningKeys(sql, {row.rowId}, storedetail::tableOf<Row>(), StoreChangeSet::Kind::removed) >= 0;
}

template <class Row> int StoreContext::removeWhere(const Predicate &where)
{
    return writeReturningKeys(QStringLiteral("DELETE FROM ") + storedetail::tableOf<Row>() + QStringLiteral(" WHERE ") +
                                  where.sql() + QStringLiteral(" RETURNING ") +
                                  QString::fromLatin1(storedetail::changeKeyColumn<Row>()),
                              where.arguments(), storedetail::tableOf<Row>(), StoreChangeSet::Kind::removed);
}

} // namespace tsy
