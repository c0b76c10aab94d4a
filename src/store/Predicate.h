#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Fetch predicates and sort orders for StoreContext. A predicate is SQL text
// built only from column names written in this program and "?" placeholders;
// every value travels as a bound argument, never inside the SQL text.
namespace tsy
{

class Predicate
{
  public:
    Predicate() = default; // matches every row

    // column == value, column != value, column > value
    static Predicate equals(const char *column, const QVariant &value);
    static Predicate notEquals(const char *column, const QVariant &value);
    static Predicate greaterThan(const char *column, const QVariant &value);
    // column < value, column <= value, column >= value
    static Predicate lessThan(const char *column, const QVariant &value);
    static Predicate atMost(const char *column, const QVariant &value);
    static Predicate atLeast(const char *column, const QVariant &value);
    // column IN list / NOT (column IN list); any length, an empty list matches nothing.
    static Predicate in(const char *column, const QStringList &values);
    static Predicate notIn(const char *column, const QStringList &values);
    static Predicate in(const char *column, const QList<qint64> &values);
    // CONTAINS[cd]: the text attribute contains `text` ignoring case and
    // diacritics (see SearchText.h). Titles are compared through the folded
    // copy the store keeps of them (titleFolded), other texts are folded as
    // they are read. A text that folds to nothing matches nothing.
    static Predicate containsFolded(const char *column, const QString &text);
    // CONTAINS[cd] on any of several attributes, answered from the trigram
    // index `searchIndex` over their folded copies, which keeps positions
    // (see StoreSchema.h), when the folded text has three characters or
    // more, else by scanning them. The rows not in the index yet, by their
    // rowid in column `pendingColumn` of `pendingTable` (if any), are scanned.
    static Predicate containsFoldedAny(const char *searchIndex, const QList<const char *> &columns,
                                       const QString &text, const char *pendingTable = nullptr,
                                       const char *pendingColumn = nullptr);
    // The same from a trigram index that keeps only which trigrams a row
    // holds (detail=none) over `indexed`, every attribute it covers: its
    // candidates are checked again unless the text is one trigram searched in
    // all of them. The rows listed, by their rowid in column noteRowid, in
    // any of `scannedTables` (those marked for the index, which may still
    // hold what they were, and those it holds only in part) are scanned,
    // never taken on the index's word.
    static Predicate containsFoldedTrigrams(const char *searchIndex, const QList<const char *> &indexed,
                                            const QList<const char *> &columns, const QString &text,
                                            const QList<const char *> &scannedTables);
    // The candidates of such an index alone: the rows it holds every
    // trigram of the folded text for (the first 32 of them), a superset of
    // the rows containing the text; none for a text of fewer than three.
    static Predicate holdsFoldedTrigrams(const char *searchIndex, const QString &text);
    // The MATCH text of holdsFoldedTrigrams() ("" for fewer than three).
    static QString foldedTrigramsQuery(const QString &text);
    // The rows whose rowid is in column `rowidColumn` of `table`.
    static Predicate rowidListedIn(const char *table, const char *rowidColumn);
    // CONTAINS[cd] on any of `columns`, read from the rows themselves.
    static Predicate containsFoldedScanning(const QList<const char *> &columns, const QString &text);
    // BEGINSWITH[c]: the text attribute begins with `text` ignoring case. An
    // empty text matches nothing.
    static Predicate beginsWithIgnoringCase(const char *column, const QString &text);

    friend Predicate operator&&(const Predicate &a, const Predicate &b);
    friend Predicate operator||(const Predicate &a, const Predicate &b);
    friend Predicate operator!(const Predicate &a);

    bool matchesAll() const { return m_sql.isEmpty(); }
    // The WHERE clause without the keyword ("1" when matching everything).
    QString sql() const { return m_sql.isEmpty() ? QStringLiteral("1") : m_sql; }
    const QVariantList &arguments() const { return m_arguments; }

  private:
    Predicate(QString sql, QVariantList arguments);
    static Predicate compare(const char *column, const char *op, const QVariant &value);
    QString m_sql;
    QVariantList m_arguments;
};

struct SortBy {
    const char *column;
    bool ascending = true;
};
inline SortBy ascending(const char *column)
{
    return {column, true};
}
inline SortBy descending(const char *column)
{
    return {column, false};
}

// The ORDER BY clause of a sort list (with the keyword), "" when empty.
QString orderByClause(const QList<SortBy> &sort);

// Whether a name may appear as a column in SQL text: letters and digits only.
bool isPlainIdentifier(const char *name);

} // namespace tsy
