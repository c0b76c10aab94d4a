#pragma once

#include "KeyRowIndex.h"
#include "NoteReads.h"
#include "PersistenceController.h"

#include <QAbstractListModel>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

namespace tsy
{

// What a live list shows: the rows of one entity (Row, a type of Entities.h)
// matching a predicate, in an order, told apart by a key:
//
//   LiveQuery<Notes>()
//       .where(Predicate::equals("idPostStatus", PostStatus::active))
//       .orderBy({descending("storagePosition"), descending("tsSaved")})
//       .columns({"title", "comment"})
//       .keyedBy("postId")
template <class Row> struct LiveQuery {
    Predicate predicate;
    QList<SortBy> sortBy;
    // Attributes offered as roles, each named after its attribute:
    // LiveListModel::firstColumnRole + i; the first is also Qt::DisplayRole.
    QStringList columnNames;
    // The attribute that tells rows apart: unique among the rows (a text
    // attribute, or "rowid").
    const char *keyColumn = storedetail::changeKeyColumn<Row>();
    // Other entities whose changes re-read the list too (say, the attachments
    // of a note list that shows their number).
    QStringList watched;
    // Rows read at first and added by each fetchMore().
    int batchSize = 100;
    // Rows read at first when fewer than a batch (0: a batch); the first
    // fetchMore() then reads on to a whole batch.
    int firstBatch = 0;
    // Texts read only as far as the list shows them (TextCut).
    TextCut textCut;
    // The rows are those whose key is in a list the owner gives
    // (LiveListModel::setKeys), in that list's order.
    bool keyOrder = false;

    LiveQuery where(Predicate value) &&
    {
        predicate = std::move(value);
        return std::move(*this);
    }
    LiveQuery orderBy(QList<SortBy> value) &&
    {
        sortBy = std::move(value);
        return std::move(*this);
    }
    LiveQuery columns(QStringList value) &&
    {
        columnNames = std::move(value);
        return std::move(*this);
    }
    LiveQuery keyedBy(const char *column) &&
    {
        keyColumn = column;
        return std::move(*this);
    }
    LiveQuery alsoWatching(QStringList entities) &&
    {
        watched = std::move(entities);
        return std::move(*this);
    }
    LiveQuery inBatchesOf(int rows) &&
    {
        batchSize = rows;
        return std::move(*this);
    }
    // A first read of only the rows a window shows, for a list that is on
    // screen at once: the rest of the batch is its owner's to read after.
    LiveQuery firstBatchOf(int rows) &&
    {
        firstBatch = rows;
        return std::move(*this);
    }
    LiveQuery cuttingTexts(TextCut cut) &&
    {
        textCut = std::move(cut);
        return std::move(*this);
    }
    // Rows named by an ordered key list (say, search results ranked
    // elsewhere, or the one note a window shows), in that order: see
    // LiveListModel::setKeys(). A notice naming none of the keys costs
    // such a list nothing.
    LiveQuery inKeyOrder(QStringList keys = {}) &&
    {
        keyOrder = true;
        predicate = Predicate::in(keyColumn, keys);
        initialKeys = std::move(keys);
        return std::move(*this);
    }
    QStringList initialKeys; // of a list in key order
    // A list in key order over a PersistenceController whose first rows hold
    // large texts (a note window over a giant note) starts empty and takes
    // them from a read on the background context, as when a notice names
    // them; else the first read is done when the list is made.
    LiveQuery firstReadingLargeRowsInBackground() &&
    {
        largeRowsReadInBackground = true;
        return std::move(*this);
    }
    bool largeRowsReadInBackground = false;
    // The first read, too, on the background context (over a
    // PersistenceController): the list starts empty, its rows come in a
    // later turn (isReading() until then), so a list of many rows does not
    // hold the window it opens in.
    LiveQuery firstReadInBackground() &&
    {
        wholeFirstReadInBackground = true;
        return std::move(*this);
    }
    bool wholeFirstReadInBackground = false;
    // The same rows as a screen's fetch request.
    static LiveQuery of(const FetchRequest<Row> &request)
    {
        return LiveQuery().where(request.predicate).orderBy(request.sortBy);
    }
};

namespace livelist
{

class PatchReads;

// The rows a notice names, read once for every list of those rows that
// follows the notice by reading them again: each row with, for each list,
// whether it matches that list's predicate.
struct SharedRead {
    std::shared_ptr<const void> rows; // QList<Row>, in rowid order, texts cut at `cut`
    TextCut cut;
    QList<QList<bool>> matches; // per row, per list
};

// More moved rows than this re-read the list with a reset.
constexpr qsizetype maxMoves = 64;

// Which elements of `values` form a longest strictly increasing subsequence.
QList<bool> longestIncreasing(const QList<qsizetype> &values);

// A patch that changed a few rows, told as changes of the current rows
// (Rows::stagedEdits()): the model applies them in this order, so the views
// hear of each row that went, moved or came, and never walk the others.
struct Edits {
    struct Move {
        QString key;
        QString after; // the row it goes right after, once moved ("": the first)
    };
    // The current rows that go, ascending: rows that left the list, and its
    // last rows cut off at its limit (`cut`, their keys).
    QList<qsizetype> removed;
    QStringList cut;
    // Rows read again that stay but change place, in their new order; every
    // other row keeps its order.
    QList<Move> moves;
    // The new rows' places once all is done, ascending
    // (Rows::insertStaged() takes them by those places).
    QList<qsizetype> inserted;
    // The places of rows read again that stay and differ, ascending.
    QList<qsizetype> changed;
};

// The typed half of a live list: its rows, the rows of the last read, and the
// operations the model applies to turn one into the other.
class Rows
{
  public:
    virtual ~Rows() = default;
    virtual const std::type_info &type() const = 0;
    virtual qsizetype size() const = 0;
    virtual const QString &key(qsizetype i) const = 0;
    // The row of `key`, or -1 (without walking the rows).
    virtual qsizetype rowOfKey(const QString &key) const = 0;
    virtual QVariant value(qsizetype i, int column) const = 0;
    virtual const void *row(qsizetype i) const = 0;
    // From now on rows sort by their key's place in `keys` (before any
    // other order); an empty list ends that.
    virtual void setKeyOrder(const QStringList &keys) = 0;

    const TextCut &cut() const { return m_cut; }
    // Whether patch() can follow a notice in `order`: the rows are told
    // apart by the notice's keys and sorted by attributes read whole.
    virtual bool canPatch(const QList<SortBy> &order) const = 0;
    // The rows of `keys`, their texts cut at `cut`, each with whether it
    // matches each of `wheres`, into `out`.
    virtual std::optional<StoreError> readShared(StoreContext &context, const QSet<QString> &keys, const TextCut &cut,
                                                 const QList<Predicate> &wheres, SharedRead &out) const = 0;
    // The bytes of text (its text attributes, read from the row's header:
    // no text is loaded) of the one row among `keys` that holds the most.
    virtual qint64 largestTexts(StoreContext &context, const QSet<QString> &keys) const = 0;
    // Rows of the same kind (in the same key order), none read yet, for
    // readShared() and readList() on another thread.
    virtual std::shared_ptr<const Rows> emptyCopy() const = 0;

    // The first `limit` rows matching `where`, in the list's order, into
    // `out.rows` (touches nothing of this object: any thread).
    virtual std::optional<StoreError> readList(StoreContext &context, const Predicate &where,
                                               const QList<SortBy> &order, int limit, SharedRead &out) const = 0;
    // Reads the first `limit` rows matching `where` into the staged list.
    std::optional<StoreError> read(StoreContext &context, const Predicate &where, const QList<SortBy> &order, int limit)
    {
        SharedRead read;
        if (std::optional<StoreError> error = readList(context, where, order, limit, read))
            return error;
        stage(read.rows.get());
        return std::nullopt;
    }
    // Stages the current rows with those whose key is in `keys` read again:
    // each taken out and put back where `order` places it, when it still
    // matches `where`. `limit` is the number of rows the list may hold.
    // `complete` says that it holds every matching row, and comes back
    // saying whether the staged rows are every matching row: rows that grow
    // a complete list past `limit` push its last rows out, to be read again
    // by the next fetch. False in `exact` when only a full read can tell the
    // result (say, rows left a list that does not hold every row); nothing
    // is staged then. With `shared`, the rows read again are those of its
    // column `slot`, not read here.
    virtual std::optional<StoreError> patch(StoreContext &context, const Predicate &where, const QList<SortBy> &order,
                                            const QSet<QString> &keys, int limit, bool &complete, bool &exact,
                                            const SharedRead *shared = nullptr, qsizetype slot = 0) = 0;
    // After patch(): the changes of a few rows it staged as edits of the
    // current ones (rows that go, move or come, rows read again in place),
    // nothing else staged; null when it staged a whole list. Once removed,
    // moved and inserted (insertStaged() by the new rows' places),
    // takeStaged() puts the rows read again in their places.
    virtual const Edits *stagedEdits() const = 0;
    // The staged edits become the whole list they make (stagedSize(),
    // stagedKey(), stageOnTo() then see it).
    virtual void stageEditsWhole() = 0;
    // Stages rows read elsewhere: a QList<Row>, already in the list's order
    // and with its texts cut.
    virtual void stage(const void *rows) = 0;
    virtual qsizetype stagedSize() const = 0;
    virtual const QString &stagedKey(qsizetype i) const = 0;
    // Whether the staged row `i` equals the current row `i` in every attribute.
    virtual bool stagedEqualsCurrent(qsizetype i) const = 0;

    // The rows that sort after the last current row in `order` (then by
    // rowid, as every read ends its order), for a read of the next rows
    // alone; none when that cannot be told (no rows, rows in key order, or
    // a sort attribute they do not carry whole).
    virtual std::optional<Predicate> afterLast(const QList<SortBy> &order) const = 0;
    // The staged rows go after the current ones.
    virtual void appendStaged() = 0;
    // Reads on after the last staged row as far as the row of `key`, when it
    // still matches `where`, and stages those rows after the others (a read
    // cut off at its limit before a row the owner keeps). `found` says
    // whether that row now ends the staged rows; false too when the list
    // cannot read on so (rows in key order, or a sort attribute cut).
    virtual std::optional<StoreError> stageOnTo(StoreContext &context, const Predicate &where,
                                                const QList<SortBy> &order, const QString &key, bool &found) = 0;
    // The same for rows read by readList() into `out` (any thread): reads on
    // after its last row as far as the row of `key` and appends those rows.
    virtual std::optional<StoreError> readOnTo(StoreContext &context, const Predicate &where,
                                               const QList<SortBy> &order, const QString &key,
                                               SharedRead &out) const = 0;

    virtual void remove(qsizetype first, qsizetype count) = 0;
    virtual void move(qsizetype from, qsizetype to) = 0;          // as QList::move
    virtual void insertStaged(qsizetype at, qsizetype count) = 0; // staged rows at..at+count-1
    // The staged list becomes current. `keysCurrent`: the current keys were
    // already turned into the staged ones (by remove, move and insertStaged,
    // which the key index followed), so only the rows are taken.
    virtual void takeStaged(bool keysCurrent = false) = 0;

  protected:
    explicit Rows(TextCut cut) : m_cut(std::move(cut)) {}
    TextCut m_cut;
};

template <class Row> class TypedRows final : public Rows
{
  public:
    TypedRows(const char *keyColumn, const QStringList &columns, TextCut cut)
        : Rows(std::move(cut)), m_keyColumn(keyColumn), m_columns(columns)
    {
    }

    const std::type_info &type() const override { return typeid(Row); }
    qsizetype size() const override { return m_rows.size(); }
    const QString &key(qsizetype i) const override { return m_keys.at(i); }
    qsizetype rowOfKey(const QString &key) const override { return m_keyIndex.rowOf(m_keys, key); }
    const void *row(qsizetype i) const override { return &m_rows.at(i); }
    void setKeyOrder(const QStringList &keys) override
    {
        m_keyRank.clear();
        m_keyRank.reserve(keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i)
            m_keyRank.insert(keys.at(i), i);
    }
    QVariant value(qsizetype i, int column) const override
    {
        QVariant out;
        const QByteArray name = m_columns.at(column).toLatin1();
        if (name == "rowid")
            return m_rows.at(i).rowId;
        Row::visit(m_rows.at(i), [&](const char *attribute, const auto &member) {
            if (name == attribute)
                out = QVariant::fromValue(member);
        });
        return out;
    }

    std::optional<StoreError> readList(StoreContext &context, const Predicate &where, const QList<SortBy> &order,
                                       int limit, SharedRead &out) const override
    {
        StoreResult<QList<Row>> fetched = context.fetch<Row>(where, order, limit, m_cut);
        if (!fetched)
            return fetched.error();
        auto rows = std::make_shared<QList<Row>>(std::move(fetched.value()));
        if (!m_keyRank.isEmpty())
            std::stable_sort(rows->begin(), rows->end(),
                             [&](const Row &a, const Row &b) { return sortsBefore(a, b, order); });
        out.rows = std::move(rows);
        out.cut = m_cut;
        out.matches.clear();
        return std::nullopt;
    }
    bool canPatch(const QList<SortBy> &order) const override
    {
        // The notice names rows by their change key; the rows here must be
        // told apart by the same, and sorted by attributes they carry whole.
        if (qstrcmp(m_keyColumn, storedetail::changeKeyColumn<Row>()) != 0)
            return false;
        for (const SortBy &sort : order) {
            if (!hasAttribute(sort.column) || m_cut.columns.contains(QLatin1String(sort.column)))
                return false;
        }
        return true;
    }
    std::optional<StoreError> readShared(StoreContext &context, const QSet<QString> &keys, const TextCut &cut,
                                         const QList<Predicate> &wheres, SharedRead &out) const override
    {
        QString sql = QStringLiteral("SELECT ") +
                      (cut.cuts() ? storedetail::fetchedColumns<Row>(cut) : storedetail::fetchedColumns<Row>());
        QVariantList arguments;
        for (const Predicate &where : wheres) {
            // As WHERE tests it.
            sql += QStringLiteral(",CASE WHEN (") + where.sql() + QStringLiteral(") THEN 1 ELSE 0 END");
            arguments += where.arguments();
        }
        const Predicate named = Predicate::in(m_keyColumn, QStringList(keys.begin(), keys.end()));
        sql += QStringLiteral(" FROM ") + storedetail::tableOf<Row>() + QStringLiteral(" WHERE ") + named.sql() +
               QStringLiteral(" ORDER BY rowid");
        arguments += named.arguments();
        auto rows = std::make_shared<QList<Row>>();
        QList<QList<bool>> matches;
        const int first = int(storedetail::attributeColumns<Row>().size()) + 1;
        std::optional<TextHeads> heads;
        if (cut.cuts())
            heads.emplace(context.connectionName(), QByteArray(Row::entityName));
        const StoreResult<int> read = context.select(sql, arguments, [&](const QSqlQuery &q) {
            rows->append(storedetail::readRow<Row>(q));
            if (heads)
                context.readCutTexts(rows->last(), q, cut, *heads);
            cutTexts(rows->last(), cut);
            QList<bool> match(wheres.size());
            for (qsizetype i = 0; i < wheres.size(); ++i)
                match[i] = q.value(first + int(i)).toInt() != 0;
            matches.append(std::move(match));
        });
        if (!read)
            return read.error();
        out.rows = std::move(rows);
        out.cut = cut;
        out.matches = std::move(matches);
        return std::nullopt;
    }
    qint64 largestTexts(StoreContext &context, const QSet<QString> &keys) const override
    {
        const Predicate named = Predicate::in(m_keyColumn, QStringList(keys.begin(), keys.end()));
        QList<qint64> rowIds;
        const StoreResult<int> read =
            context.select(QStringLiteral("SELECT rowid FROM ") + storedetail::tableOf<Row>() +
                               QStringLiteral(" WHERE ") + named.sql(),
                           named.arguments(), [&rowIds](const QSqlQuery &q) { rowIds << q.value(0).toLongLong(); });
        if (!read || rowIds.isEmpty())
            return 0;
        QList<const char *> texts;
        const Row row;
        Row::visit(row, [&texts](const char *name, const auto &member) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>)
                texts << name;
        });
        TextHeads heads(context.connectionName(), QByteArray(Row::entityName));
        qint64 largest = 0;
        for (const qint64 rowId : std::as_const(rowIds)) {
            qint64 bytes = 0;
            for (const char *column : std::as_const(texts))
                bytes += heads.bytes(column, rowId);
            largest = std::max(largest, bytes);
        }
        return largest;
    }
    std::shared_ptr<const Rows> emptyCopy() const override
    {
        auto copy = std::make_shared<TypedRows<Row>>(m_keyColumn, m_columns, m_cut);
        copy->m_keyRank = m_keyRank;
        return copy;
    }
    std::optional<StoreError> patch(StoreContext &context, const Predicate &where, const QList<SortBy> &order,
                                    const QSet<QString> &keys, int limit, bool &complete, bool &exact,
                                    const SharedRead *shared, qsizetype slot) override
    {
        exact = false;
        if (!canPatch(order))
            return std::nullopt;
        QList<Row> incoming;
        if (shared) {
            // Cut as a read of this list's own would have cut them.
            const auto &read = *static_cast<const QList<Row> *>(shared->rows.get());
            for (qsizetype i = 0; i < read.size(); ++i) {
                if (!shared->matches.at(i).at(slot))
                    continue;
                incoming.append(read.at(i));
                if (m_cut.cuts() && m_cut.chars < shared->cut.chars)
                    cutTexts(incoming.last(), m_cut);
            }
        } else {
            // The named rows, found through the key's index. The list's own
            // filter goes in twice negated, which SQLite does not look up in
            // an index: else it would walk an index of that filter, every row
            // of the list, to find a few.
            StoreResult<QList<Row>> fetched = context.fetch<Row>(
                Predicate::in(m_keyColumn, QStringList(keys.begin(), keys.end())) && !!where, {}, -1, m_cut);
            if (!fetched)
                return fetched.error();
            incoming = std::move(fetched.value());
        }
        const auto before = [&](const Row &a, const Row &b) { return sortsBefore(a, b, order); };
        std::stable_sort(incoming.begin(), incoming.end(), before);
        m_staged.clear();
        m_stagedKeys.clear();
        if (stageEdits(keys, incoming, limit, complete, exact, before))
            return std::nullopt;
        // One pass: the rows not named stay in their order, each row read
        // again goes in front of the first kept row it sorts before.
        m_staged.reserve(m_rows.size() + incoming.size());
        m_stagedKeys.reserve(m_rows.size() + incoming.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (keys.contains(m_keys.at(i)))
                continue;
            const Row &kept = m_rows.at(i);
            for (; next < incoming.size() && before(incoming.at(next), kept); ++next) {
                m_staged.append(incoming.at(next));
                m_stagedKeys.append(keyOf(incoming.at(next)));
            }
            m_staged.append(kept);
            m_stagedKeys.append(m_keys.at(i));
        }
        // After every loaded row: only a list that holds every row takes
        // them (in one that does not, rows not loaded may come first).
        for (; complete && next < incoming.size(); ++next) {
            m_staged.append(incoming.at(next));
            m_stagedKeys.append(keyOf(incoming.at(next)));
        }
        if (!complete && m_staged.size() < std::min<qsizetype>(limit, m_rows.size())) {
            m_staged.clear(); // rows below the loaded ones move up: a full read tells which
            m_stagedKeys.clear();
            return std::nullopt;
        }
        if (m_staged.size() > limit) {
            // The rows cut off stay for the next fetch to read.
            m_staged.resize(limit);
            m_stagedKeys.resize(limit);
            complete = false;
        }
        exact = true;
        return std::nullopt;
    }
    const Edits *stagedEdits() const override { return m_editing ? &m_edits : nullptr; }
    void stageEditsWhole() override
    {
        // The current rows less those the edits take out of their order,
        // with the rows read again at their places.
        m_staged.clear();
        m_stagedKeys.clear();
        m_staged.reserve(m_rows.size() + m_placed.size());
        m_stagedKeys.reserve(m_rows.size() + m_placed.size());
        qsizetype placed = 0, skipped = 0, current = 0;
        for (;;) {
            if (placed < m_placed.size() && m_placed.at(placed).at == m_staged.size()) {
                m_staged.append(m_placed.at(placed++).row);
                m_stagedKeys.append(keyOf(m_staged.last()));
                continue;
            }
            for (; skipped < m_skipped.size() && m_skipped.at(skipped) == current; ++skipped)
                ++current;
            if (current >= m_rows.size())
                break;
            m_staged.append(m_rows.at(current));
            m_stagedKeys.append(m_keys.at(current++));
        }
        endEdits();
    }
    void stage(const void *rows) override
    {
        endEdits();
        m_staged = *static_cast<const QList<Row> *>(rows);
        m_stagedKeys.clear();
        m_stagedKeys.reserve(m_staged.size());
        for (const Row &row : m_staged)
            m_stagedKeys.append(keyOf(row));
    }
    qsizetype stagedSize() const override { return m_staged.size(); }
    const QString &stagedKey(qsizetype i) const override { return m_stagedKeys.at(i); }
    bool stagedEqualsCurrent(qsizetype i) const override { return m_staged.at(i) == m_rows.at(i); }

    void remove(qsizetype first, qsizetype count) override
    {
        m_keyIndex.removed(m_keys.mid(first, count), first);
        m_rows.remove(first, count);
        m_keys.remove(first, count);
    }
    void move(qsizetype from, qsizetype to) override
    {
        m_rows.move(from, to);
        m_keys.move(from, to);
        m_keyIndex.moved(from, to);
    }
    void insertStaged(qsizetype at, qsizetype count) override
    {
        if (m_editing) {
            // The new rows placed at..at+count-1, one after another.
            auto placed = firstPlacedFrom(at);
            for (qsizetype i = at; i < at + count; ++i, ++placed) {
                m_rows.insert(i, placed->row);
                m_keys.insert(i, keyOf(placed->row));
            }
            m_keyIndex.inserted(m_keys, at, count);
            return;
        }
        for (qsizetype i = at; i < at + count; ++i) {
            m_rows.insert(i, m_staged.at(i));
            m_keys.insert(i, m_stagedKeys.at(i));
        }
        m_keyIndex.inserted(m_keys, at, count);
    }
    std::optional<Predicate> afterLast(const QList<SortBy> &order) const override
    {
        if (m_rows.isEmpty() || !m_keyRank.isEmpty() || !canPatch(order))
            return std::nullopt;
        return after(m_rows.last(), order);
    }
    std::optional<StoreError> stageOnTo(StoreContext &context, const Predicate &where, const QList<SortBy> &order,
                                        const QString &key, bool &found) override
    {
        found = false;
        const qsizetype before = m_staged.size();
        if (std::optional<StoreError> error = fetchOnTo(context, where, order, key, m_staged))
            return error;
        for (qsizetype i = before; i < m_staged.size(); ++i)
            m_stagedKeys.append(keyOf(m_staged.at(i)));
        found = !m_stagedKeys.isEmpty() && m_stagedKeys.last() == key;
        return std::nullopt;
    }
    std::optional<StoreError> readOnTo(StoreContext &context, const Predicate &where, const QList<SortBy> &order,
                                       const QString &key, SharedRead &out) const override
    {
        auto rows = out.rows ? std::make_shared<QList<Row>>(*static_cast<const QList<Row> *>(out.rows.get()))
                             : std::make_shared<QList<Row>>();
        for (const Row &row : std::as_const(*rows))
            if (keyOf(row) == key)
                return std::nullopt; // (read already)
        if (std::optional<StoreError> error = fetchOnTo(context, where, order, key, *rows))
            return error;
        out.rows = std::move(rows);
        return std::nullopt;
    }
    void appendStaged() override
    {
        const qsizetype first = m_keys.size();
        m_rows += std::move(m_staged);
        m_keys += std::move(m_stagedKeys);
        m_keyIndex.appended(m_keys, first);
        m_staged.clear();
        m_stagedKeys.clear();
    }
    void takeStaged(bool keysCurrent = false) override
    {
        if (m_editing) {
            // (the rows were removed, moved and inserted already)
            for (Placed &placed : m_placed)
                if (!placed.isNew)
                    m_rows[placed.at] = std::move(placed.row);
            endEdits();
            return;
        }
        m_rows = std::move(m_staged);
        if (!keysCurrent) {
            m_keys = std::move(m_stagedKeys);
            m_keyIndex.replaced();
        }
        m_staged.clear();
        m_stagedKeys.clear();
    }

  private:
    // The rows that sort after `row` in `order` (then by rowid, as every
    // read ends its order): a greater (or, descending, smaller) value in the
    // first attribute where it differs, or the same values and a greater
    // rowid. The bound on the first attribute alone lets an index of it
    // start there.
    static Predicate after(const Row &row, const QList<SortBy> &order)
    {
        std::optional<Predicate> later;
        Predicate same; // (every row)
        const auto either = [&later](const Predicate &term) { later = later ? *later || term : term; };
        for (const SortBy &sort : order) {
            const QVariant value = valueOf(row, sort.column);
            either(same && (sort.ascending ? Predicate::greaterThan(sort.column, value)
                                           : Predicate::lessThan(sort.column, value)));
            same = same && Predicate::equals(sort.column, value);
        }
        either(same && Predicate::greaterThan("rowid", row.rowId));
        if (order.isEmpty())
            return *later;
        const SortBy &first = order.first();
        const QVariant value = valueOf(row, first.column);
        return (first.ascending ? Predicate::atLeast(first.column, value) : Predicate::atMost(first.column, value)) &&
               *later;
    }
    // A patch staged as edits of the current rows (Edits), not as a copy of
    // them all: its cost grows with the rows named (a save, a pin, a row
    // that leaves), not with the list. The result is the whole patch's (the
    // one pass in patch()): the rows not named keep their order, each row
    // read again goes in front of the first of them it sorts before (found
    // by halving), or after them all in a list that holds every row, and the
    // last rows past `limit` are cut off. The rows read again that keep
    // their place among the others (and among themselves: the longest run)
    // stay; the rest move. False when more than maxMoves would move: the
    // whole patch then. True with `exact` false when only a full read can
    // tell the result.
    template <class Before>
    bool stageEdits(const QSet<QString> &keys, const QList<Row> &incoming, int limit, bool &complete, bool &exact,
                    const Before &before)
    {
        endEdits();
        const qsizetype size = m_rows.size();
        if (size > limit)
            return false;
        // The named rows the list holds, by place; the others are kept.
        QList<qsizetype> named;
        for (const QString &key : keys)
            if (const qsizetype at = rowOfKey(key); at >= 0)
                named.append(at);
        std::sort(named.begin(), named.end());
        const qsizetype kept = size - named.size();
        const auto keptAt = [&named](qsizetype k) { // the place of kept row k
            qsizetype low = 0, high = named.size(); // (named[i] - i kept rows precede named row i)
            while (low < high) {
                const qsizetype mid = (low + high) / 2;
                if (named.at(mid) - mid <= k)
                    low = mid + 1;
                else
                    high = mid;
            }
            return k + low;
        };
        // Each row read again goes in front of kept row gaps[j]: the first
        // it sorts before, past those the rows before it went in front of.
        QList<qsizetype> gaps;
        for (const Row &row : incoming) {
            qsizetype low = gaps.isEmpty() ? 0 : gaps.last(), high = kept;
            while (low < high) {
                const qsizetype mid = (low + high) / 2;
                if (before(row, m_rows.at(keptAt(mid))))
                    high = mid;
                else
                    low = mid + 1;
            }
            if (low == kept && !complete)
                break; // (rows not loaded may come before it and the rest)
            gaps.append(low);
        }
        const qsizetype listed = kept + gaps.size();
        if (!complete && listed < std::min<qsizetype>(limit, size))
            return true; // rows below the loaded ones move up: a full read tells which
        if (listed > limit)
            complete = false; // (the rows cut off stay for the next fetch to read)

        // The rows read again: cut off, new, or staying (moved or not).
        struct Stay {
            qsizetype from, to;
            bool keepsGap; // between the same kept rows as before
        };
        QList<Stay> stays;
        QSet<qsizetype> placedFrom;
        for (qsizetype j = 0; j < gaps.size(); ++j) {
            const qsizetype to = gaps.at(j) + j;
            const QString key = keyOf(incoming.at(j));
            const qsizetype from = rowOfKey(key);
            if (to >= limit) {
                if (from >= 0) {
                    m_edits.removed.append(from);
                    m_edits.cut.append(key);
                    placedFrom.insert(from);
                }
                continue;
            }
            if (from < 0) {
                m_edits.inserted.append(to);
            } else {
                const qsizetype keptBefore =
                    from - (std::lower_bound(named.cbegin(), named.cend(), from) - named.cbegin());
                stays.append({from, to, keptBefore == gaps.at(j)});
                placedFrom.insert(from);
                if (!(incoming.at(j) == m_rows.at(from)))
                    m_edits.changed.append(to);
            }
            m_placed.append({to, from < 0, incoming.at(j)});
        }
        m_skipped = named;
        for (const qsizetype at : std::as_const(named))
            if (!placedFrom.contains(at))
                m_edits.removed.append(at); // (it left the list)
        // The last kept rows, past the limit once the rows read again are in.
        const auto placedBefore = [&gaps](qsizetype k) {
            return std::upper_bound(gaps.cbegin(), gaps.cend(), k) - gaps.cbegin();
        };
        for (qsizetype k = kept - 1; k >= 0 && k + placedBefore(k) >= limit; --k) {
            m_edits.removed.append(keptAt(k));
            m_edits.cut.append(m_keys.at(keptAt(k)));
            m_skipped.append(keptAt(k));
        }
        std::sort(m_edits.removed.begin(), m_edits.removed.end());
        std::sort(m_skipped.begin(), m_skipped.end());

        // Which staying rows keep their place: those between the same kept
        // rows as before, in a longest run that keeps its order.
        std::sort(stays.begin(), stays.end(), [](const Stay &a, const Stay &b) { return a.from < b.from; });
        QList<qsizetype> order;
        for (const Stay &stay : std::as_const(stays))
            if (stay.keepsGap)
                order.append(stay.to);
        const QList<bool> keepsOrder = longestIncreasing(order);
        QList<qsizetype> moving; // their new places
        for (qsizetype i = 0, k = 0; i < stays.size(); ++i)
            if (!stays.at(i).keepsGap || !keepsOrder.at(k++))
                moving.append(stays.at(i).to);
        if (moving.size() > maxMoves) {
            endEdits();
            return false;
        }
        std::sort(moving.begin(), moving.end());
        // Each goes right after the row that comes before it once all is
        // done, not counting the new rows (they come after the moves).
        const auto placedAt = [this](qsizetype at) {
            const auto found = firstPlacedFrom(at);
            return found != m_placed.cend() && found->at == at ? found : m_placed.cend();
        };
        const auto placedBeforePlace = [this](qsizetype at) { return firstPlacedFrom(at) - m_placed.cbegin(); };
        for (const qsizetype to : std::as_const(moving)) {
            QString after;
            for (qsizetype at = to - 1; at >= 0; --at) {
                const auto placed = placedAt(at);
                if (placed == m_placed.cend()) { // (a kept row's place)
                    after = m_keys.at(keptAt(at - placedBeforePlace(at)));
                    break;
                }
                if (!placed->isNew) {
                    after = keyOf(placed->row);
                    break;
                }
            }
            m_edits.moves.append({keyOf(placedAt(to)->row), after});
        }
        m_editing = true;
        exact = true;
        return true;
    }
    // The first row read again placed at `at` or after.
    auto firstPlacedFrom(qsizetype at) const
    {
        return std::lower_bound(m_placed.cbegin(), m_placed.cend(), at,
                                [](const Placed &row, qsizetype place) { return row.at < place; });
    }
    void endEdits()
    {
        m_editing = false;
        m_edits = {};
        m_placed.clear();
        m_skipped.clear();
    }
    static void cutTexts(Row &row, const TextCut &cut)
    {
        if (!cut.cuts())
            return;
        Row::visit(row, [&cut](const char *name, auto &member) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
                if (cut.columns.contains(QLatin1String(name)))
                    storedetail::cutText(member, cut.chars);
            }
        });
    }
    static QVariant valueOf(const Row &row, const char *column)
    {
        if (qstrcmp(column, "rowid") == 0)
            return row.rowId;
        QVariant value;
        Row::visit(row, [&](const char *attribute, const auto &member) {
            if (qstrcmp(attribute, column) == 0)
                value = QVariant::fromValue(member);
        });
        return value;
    }
    static bool hasAttribute(const char *column)
    {
        if (qstrcmp(column, "rowid") == 0)
            return true;
        bool found = false;
        const Row row;
        Row::visit(row, [&](const char *attribute, const auto &) { found = found || qstrcmp(attribute, column) == 0; });
        return found;
    }

    // -1, 0, 1 as SQLite orders the values of `column` (texts by their UTF-8
    // bytes, as its BINARY collation does).
    static int compareColumn(const Row &a, const Row &b, const char *column)
    {
        if (qstrcmp(column, "rowid") == 0)
            return a.rowId < b.rowId ? -1 : a.rowId > b.rowId ? 1 : 0;
        int result = 0;
        Row::visit(a, [&](const char *attribute, const auto &member) {
            if (qstrcmp(attribute, column) != 0)
                return;
            using Member = std::decay_t<decltype(member)>;
            const Member *other = nullptr;
            Row::visit(b, [&](const char *name, const auto &theirs) {
                if constexpr (std::is_same_v<std::decay_t<decltype(theirs)>, Member>) {
                    if (qstrcmp(name, column) == 0)
                        other = &theirs;
                }
            });
            if constexpr (std::is_same_v<Member, QString>) {
                const int c = member.toUtf8().compare(other->toUtf8());
                result = c < 0 ? -1 : c > 0 ? 1 : 0;
            } else {
                result = member < *other ? -1 : *other < member ? 1 : 0;
            }
        });
        return result;
    }

    // The fetch order: the place in the key list, the sort columns, then the rowid.
    bool sortsBefore(const Row &a, const Row &b, const QList<SortBy> &order) const
    {
        if (!m_keyRank.isEmpty()) {
            const qsizetype rankA = m_keyRank.value(keyOf(a), -1), rankB = m_keyRank.value(keyOf(b), -1);
            if (rankA != rankB)
                return rankA < rankB;
        }
        for (const SortBy &sort : order) {
            const int c = compareColumn(a, b, sort.column);
            if (c != 0)
                return sort.ascending ? c < 0 : c > 0;
        }
        return a.rowId < b.rowId;
    }

    QString keyOf(const Row &row) const
    {
        QString key;
        Row::visit(row, [&](const char *attribute, const auto &member) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
                if (qstrcmp(attribute, m_keyColumn) == 0)
                    key = member;
            }
        });
        return qstrcmp(m_keyColumn, "rowid") == 0 ? QString::number(row.rowId) : key;
    }

    const char *m_keyColumn;
    QStringList m_columns;
    // Appends to `rows` (in `order`, its last row the list's last) those
    // after its last row as far as the row of `key`, when it still matches
    // `where`; nothing when the list cannot read on so.
    std::optional<StoreError> fetchOnTo(StoreContext &context, const Predicate &where, const QList<SortBy> &order,
                                        const QString &key, QList<Row> &rows) const
    {
        if (!m_keyRank.isEmpty() || !canPatch(order))
            return std::nullopt;
        StoreResult<QList<Row>> kept = context.fetch<Row>(Predicate::equals(m_keyColumn, key) && where, {}, 1, m_cut);
        if (!kept)
            return kept.error();
        if (kept.value().isEmpty())
            return std::nullopt; // (it left the list)
        Predicate range = where && !after(kept.value().first(), order);
        if (!rows.isEmpty())
            range = range && after(rows.last(), order);
        StoreResult<QList<Row>> fetched = context.fetch<Row>(range, order, -1, m_cut);
        if (!fetched)
            return fetched.error();
        rows += std::move(fetched.value());
        return std::nullopt;
    }
    QList<Row> m_rows, m_staged;
    // Staged as edits (stageEdits()): the rows read again that stay or come,
    // by their places once all is done, and the current rows out of the
    // kept order (named, or cut off).
    bool m_editing = false;
    Edits m_edits;
    struct Placed {
        qsizetype at;
        bool isNew;
        Row row;
    };
    QList<Placed> m_placed;
    QList<qsizetype> m_skipped;
    QList<QString> m_keys, m_stagedKeys;
    KeyRowIndex m_keyIndex;              // of m_keys
    QHash<QString, qsizetype> m_keyRank; // key -> place, for a list in key order
};

} // namespace livelist

// A list model over a fetch request that stays true to the store. On every
// change notice naming its entity it reads its rows again and turns the
// difference into row removals, moves, inserts and dataChanged, by key (a
// reset only when most of the list moved), so views keep their selection and
// scroll position. It loads in batches (canFetchMore/fetchMore). While the
// sync engine applies an answer (many slices, each its own notice) it only
// gathers the notices, and reads once when the answer is in, on the store's
// background context: the rows they named (here when only a few), or the
// whole list when they named many; meanwhile it follows the user's own
// writes (StoreChangeSet::usersOwn()) at once, as it would any notice outside
// an answer. While the views hear of a change of its rows, it neither reads
// nor changes them: a fetch or a read asked for meanwhile (by a view whose
// current row went, say) comes once the change is over. Rows holding large texts (over 1 MB: a giant note from the service)
// that were written on the store's background context (by a sync, or a
// change of their other attributes) are read again there and put in place
// when that read is back: the main thread does not walk their texts (after a
// write on the other connection its page cache holds none of them).
//
//   LiveListModel notes(*env.store, LiveQuery<Notes>::of(storageNotesFetchRequest()).columns({"title"}));
//   const Notes &first = notes.rowAt<Notes>(0);
//
// Main thread only (it reads through the view context).
class LiveListModel : public QAbstractListModel
{
    Q_OBJECT
  public:
    // The key of the row; the columns follow it.
    static constexpr int keyRole = Qt::UserRole;
    static constexpr int firstColumnRole = Qt::UserRole + 1;
    // More moved rows than this re-read the list with a reset.
    static constexpr qsizetype maxMoves = livelist::maxMoves;
    // A notice naming at most this many rows of the list's entity reads only
    // those rows again (when that gives the same result as a full read); a
    // sync slice (500 notes) is one such notice.
    static constexpr qsizetype maxPatchedRows = 512;
    // Rows of a sync answer holding more bytes of text than this each are
    // read again on the background context (of a list made over a
    // PersistenceController).
    static constexpr qint64 backgroundReadBytes = 1024 * 1024;
    // A list of at least this many rows read to its end gives the freed
    // memory its read left back to the system.
    static constexpr qsizetype longListRows = 10000;
    // Rows of a sync answer are read again on the background context when
    // it names more of them than this (a few are read here sooner than the
    // background context, busy with the answer's search index, gets to them).
    static constexpr qsizetype maxSyncedRowsReadHere = 16;

    template <class Row>
    LiveListModel(StoreContext &context, StoreChanges &feed, LiveQuery<Row> query, QObject *parent = nullptr)
        : LiveListModel(nullptr, context, feed, std::move(query), parent)
    {
    }
    // Over the view context and change feed of `store`.
    template <class Row>
    LiveListModel(PersistenceController &store, LiveQuery<Row> query, QObject *parent = nullptr)
        : LiveListModel(&store, store.viewContext(), store.changes(), std::move(query), parent)
    {
    }
    ~LiveListModel() override;

    // The row at `row`, as the entity type the model was made for.
    template <class Row> const Row &rowAt(int row) const
    {
        Q_ASSERT(m_rows->type() == typeid(Row));
        return *static_cast<const Row *>(m_rows->row(row));
    }
    QString keyAt(int row) const;
    // The row holding `key`, or -1 when none of the loaded rows does.
    int rowOfKey(const QString &key) const;
    // The role of a column attribute, or -1.
    int roleOf(const QString &column) const;
    // How far the rows' texts are read (LiveQuery::cuttingTexts()).
    const TextCut &textCut() const { return m_rows->cut(); }

    // Shows the rows matching `where` (in the same order) from now on.
    void setWhere(const Predicate &where);
    // The rows of these keys are not shown, whatever they hold (a write of
    // the user that takes them out waits: StoreChanges::leavingKeys()); a
    // key no longer given shows its row again when it matches. Only the
    // rows of the keys that came or went are read again.
    void setHiddenKeys(const QSet<QString> &keys);
    // A list made with LiveQuery::inKeyOrder(): shows the rows of these keys,
    // in this order, from now on (keys with no row are left out). The
    // difference to the rows shown before reaches the views as row moves,
    // inserts, removals and dataChanged, like any store change.
    void setKeys(const QStringList &keys);
    // setKeys() with the rows of those keys read already (on the store's
    // background context, say), in that order and with the texts cut as this
    // list cuts them: nothing is read here. A notice about those rows that
    // came after they were read is the caller's to follow (by reading again).
    template <class Row> void setKeys(const QStringList &keys, const QList<Row> &rows)
    {
        Q_ASSERT(m_rows->type() == typeid(Row));
        setKeysRead(keys, &rows);
    }
    // The row of `key` (the one a view's user is on) stays loaded through
    // changes the user did not make: a read that rows above it push past
    // the loaded ones reads on as far as it, so the views never see it
    // removed while it still matches. An empty key ends that.
    void keepLoaded(const QString &key) { m_keptKey = key; }
    // Reads the rows again now and applies the difference. Asked for while
    // the views hear of a change of the rows (a view's handler that fetches
    // more, say), it waits until that change is over.
    void refresh();
    // Whether the views are hearing of a change of the rows now (between a
    // begin... and its end..., or between two of them): the rows are not
    // read or changed meanwhile.
    bool isChanging() const { return m_changing > 0; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // Reads the next batch: only the rows after the last one (its cost does
    // not grow with the rows loaded), where the list's order allows.
    void fetchMore(const QModelIndex &parent) override;
    // fetchMore() with the rows read on the store's background context (of
    // a list made over a PersistenceController): they come in a later turn,
    // so the reading does not hold the window that shows it. Asked again
    // while that read is under way, it waits for it. `atLeast`: the rows
    // it reads at least, when more than a batch (a list read on to its end
    // in fewer, larger reads).
    void fetchMoreInBackground(int atLeast = 0);
    // Whether the rows of a fetchMoreInBackground() are on their way.
    bool isFetching() const { return m_backgroundRead && m_backgroundNext; }
    // Whether the first rows of a list read first in the background
    // (LiveQuery::firstReadInBackground()) have yet to come.
    bool isReadingFirst() const { return m_readingFirst; }

    // What the owner reads of the rows beside them (a row model's extras):
    // run on the store's background context with the rows every background
    // read of this list brought (a QList<Row>), its answer is at hand
    // (companion()) while the views hear of the change that read makes, so
    // that the owner need not read it here.
    using CompanionRead = std::function<std::shared_ptr<const void>(StoreContext &, const void *rows)>;
    void setCompanionRead(CompanionRead read);
    // The companion read's answer, while the views hear of the rows it was
    // read with; null otherwise.
    const void *companion() const { return m_companion.get(); }

  Q_SIGNALS:
    // After each read that was applied (the first one excepted).
    void refreshed();
    // A read failed; the rows stay as they were.
    void readFailed(const QString &description);
    // A next batch read found no more rows: the list is complete
    // (canFetchMore() is false), though no row came.
    void endReached();

  private:
    friend class livelist::PatchReads;
    // Whether a notice may change what the list shows.
    bool concerns(const StoreChangeSet &changes) const;
    // Whether the list follows this notice, now, by reading the rows it
    // names again (patch()).
    bool patches(const StoreChangeSet &changes) const;
    // The rows the notice names as read once for every list of the same
    // rows that patches it, and this list's column of it (`slot`); null
    // when this list reads them alone.
    const livelist::SharedRead *sharedRead(const StoreChangeSet &changes, const QSet<QString> &keys, qsizetype &slot);
    template <class Row>
    LiveListModel(PersistenceController *store, StoreContext &context, StoreChanges &feed, LiveQuery<Row> query,
                  QObject *parent);
    LiveListModel(StoreContext &context, StoreChanges &feed, std::unique_ptr<livelist::Rows> rows, QString entity,
                  QStringList watched, Predicate where, QList<SortBy> order, QStringList columns, int batchSize,
                  int firstBatch, QObject *parent);
    void firstRead();
    bool read();
    void setKeysRead(const QStringList &keys, const void *rows);
    // The rows asked for (setWhere(), setKeys()) become m_where, less the
    // hidden ones.
    void ask(const Predicate &where);
    // Reads only the rows the notice names, when that gives the same result.
    // False when a full read is needed.
    // `notice`: the notice being handed out, whose reads the lists share.
    bool patch(const EntityChanges &changes, const StoreChangeSet *notice = nullptr);
    // A notice: the rows it names read again, or the whole list.
    void apply(const StoreChangeSet &changes, bool current);
    // Follows the notice by reading the rows it names (with those of a
    // background read still under way, which this one replaces) on the
    // background context: when a read is under way, or when a named row
    // holds large texts and was written there (`fromSync`: by a sync
    // answer). False when the list must read now.
    bool patchInBackground(const EntityChanges &changes, bool fromSync);
    // Reads the whole list again (its first m_limit rows) on the background
    // context, as after a sync answer: rows holding large texts may be
    // among them. Any notice before it is back reads again.
    void refreshInBackground();
    // The number of rows read grows by a batch, as for a fetch.
    void growLimit();
    // Reads the next batch alone (the rows after the last one) here and
    // appends it. False when the list cannot read so.
    bool fetchNextNow();
    // Reads the next batch alone (the rows after the last one) on the
    // background context, to be appended when it is back. False when the
    // list cannot read so (it then reads every row again).
    bool fetchNextInBackground(int atLeast);
    // A read of the next batch under way is dropped (a read replaces it).
    void dropNextBatchRead();
    // The next batch read in the background is back: its rows go at the end.
    // `asked`: the rows it read at most (fewer: the list is complete).
    void appendBatch(const livelist::SharedRead &rows, int asked, const std::shared_ptr<const void> &companion);
    // The rows the next batch reads: on to the next whole batch.
    int nextBatchRows() const;
    // A background read is back: applied when it is the list's latest.
    void finishBackgroundPatch(quint64 read, const QSet<QString> &keys, const livelist::SharedRead &rows,
                               const std::optional<StoreError> &error, const std::shared_ptr<const void> &companion);
    // What was asked for while the rows changed, now that they are still.
    void runAsked();
    // `touched`: the keys of the only rows that may differ (all when null).
    void applyStaged(const QSet<QString> *touched = nullptr);
    bool reorderMiddle(qsizetype head, qsizetype oldEnd, qsizetype newEnd);
    // The few rows' changes a patch staged (Rows::stagedEdits()), as the
    // views hear of them: removals, moves, inserts, then dataChanged.
    void applyEdits(const livelist::Edits &edits);
    // Moves the row of `key` right after the row of `after` (to `first`
    // when null), unless it is there already.
    void moveRowAfter(const QString &key, const QString *after, qsizetype first);
    // The staged rows read on as far as the kept row, when they lost it.
    void stageOnToKept();
    void onChanged(const StoreChangeSet &changes);
    void onApplyingChanged(bool applying);

    StoreContext &m_context;
    StoreChanges &m_feed;
    livelist::PatchReads *m_patchReads; // of the feed
    std::unique_ptr<livelist::Rows> m_rows;
    QStringList m_watched; // the entity first
    Predicate m_where;  // the rows read: those asked for, less the hidden
    Predicate m_asked;  // the rows asked for
    QSet<QString> m_hidden;
    QList<SortBy> m_order;
    QStringList m_columns;
    int m_batchSize;
    int m_limit;
    bool m_mayHaveMore = false;
    bool m_keyOrder = false;          // rows in the order of a key list (setKeys)
    QStringList m_keys;               // that list
    QSet<QString> m_keySet;           // and its keys
    bool m_keysAreChangeKeys = false; // the notices name rows by the same keys
    const char *m_keyColumn = "rowid";
    bool m_dirty = false;            // a notice arrived while an answer was being applied
    GatheredChanges m_whileApplying; // the notices of that answer
    int m_changing = 0;              // in applyStaged(): the views hear of rows changing
    bool m_fetchAsked = false;       // a fetchMore() came meanwhile: done once the change is over
    bool m_readAsked = false;        // as did a read (a notice, a read coming back, new keys)

    PersistenceController *m_store = nullptr;  // whose background context reads large rows
    bool m_firstReadInBackground = false;      // LiveQuery::firstReadingLargeRowsInBackground()
    bool m_wholeFirstReadInBackground = false; // LiveQuery::firstReadInBackground()
    bool m_readingFirst = false;               // and that read is yet to come
    quint64 m_backgroundRead = 0;              // the read the list waits for, or 0
    QSet<QString> m_backgroundKeys;            // and the rows it reads
    bool m_backgroundWhole = false;            // or the whole list: its first m_limit rows
    bool m_readAgainWhenBack = false;          // and notices came meanwhile: read again then
    bool m_backgroundNext = false;             // or the next batch alone (fetchNextInBackground())
    int m_nextAsked = 0;                       // the rows that read asks for
    CompanionRead m_companionRead;
    std::shared_ptr<const void> m_companion; // of the read being applied
    QString m_keptKey;                       // keepLoaded()
    QString m_backgroundKept;                // the kept row the whole read reads on to
    bool m_keptReadOn = false;               // while its rows apply: read on already
};

template <class Row>
LiveListModel::LiveListModel(PersistenceController *store, StoreContext &context, StoreChanges &feed,
                             LiveQuery<Row> query, QObject *parent)
    // (the columns are copied: the order of evaluation of the arguments is open)
    : LiveListModel(context, feed,
                    std::make_unique<livelist::TypedRows<Row>>(query.keyColumn, query.columnNames, query.textCut),
                    storedetail::tableOf<Row>(), std::move(query.watched), std::move(query.predicate),
                    std::move(query.sortBy), query.columnNames, query.batchSize, query.firstBatch, parent)
{
    m_store = store;
    m_firstReadInBackground = query.largeRowsReadInBackground;
    m_wholeFirstReadInBackground = query.wholeFirstReadInBackground;
    m_keyOrder = query.keyOrder;
    m_keyColumn = query.keyColumn;
    m_keysAreChangeKeys = qstrcmp(m_keyColumn, storedetail::changeKeyColumn<Row>()) == 0;
    if (m_keyOrder && !query.initialKeys.isEmpty()) {
        m_keys = query.initialKeys;
        m_keySet = QSet<QString>(m_keys.cbegin(), m_keys.cend());
        m_rows->setKeyOrder(m_keys);
        m_limit = int(std::max<qsizetype>(m_batchSize, m_keys.size() + 1));
    }
    firstRead();
}

} // namespace tsy
