/*
 * Builds SQL WHERE fragments for SQLite: each Predicate holds text with ? placeholders and the
 * arguments for them in the same order, and &&, || and ! join two fragments into one by wrapping
 * each in parentheses and appending the argument lists. Column names are checked as plain
 * identifiers before they enter the text, and values are bound, never spliced in. Text searches
 * fold the needle first. Needles of three or more code points go to an FTS5 trigram index, shorter
 * ones scan the folded columns, and rows listed as waiting for the index are scanned as well.
 * orderByClause builds ORDER BY from the same checked names.
 */
#include "Predicate.h"

#include "SearchText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace tsy
{

namespace
{

// Every name placed in SQL text passes through here: "noteRowid" is returned unchanged, while
// "storage_position" or "a b" stops the program through qFatal, because only ASCII letters and
// digits pass.
QString column(const char *name)
{
    // Column names are constants of this program; anything else is a bug and
    // must never reach the SQL text.
    if (!isPlainIdentifier(name))
        qFatal("Predicate: column name is not a plain identifier");
    return QString::fromLatin1(name);
}

// A list argument travels as one JSON array read by json_each(), so lists of
// any length bind as a single value.
QString jsonArray(const QStringList &values)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// toString() of an invalid or null QVariant gives a null QString; it is replaced by an empty one,
// so the value binds as '' rather than as NULL.
QString nonNullText(const QVariant &value)
{
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// Only values typed as QString are changed; every other type, an invalid QVariant included, is
// bound as given.
QVariant bindable(const QVariant &value)
{
    // A null QString would bind as SQL NULL, which equals nothing.
    if (value.typeId() == QMetaType::QString)
        return nonNullText(value);
    return value;
}

} // namespace

// A null pointer or an empty string is refused, as is any underscore, dot, space or quote.
bool isPlainIdentifier(const char *name)
{
    if (!name || !*name)
        return false;
    for (const char *p = name; *p; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

Predicate::Predicate(QString sql, QVariantList arguments) : m_sql(std::move(sql)), m_arguments(std::move(arguments)) {}

Predicate Predicate::compare(const char *name, const char *op, const QVariant &value)
{
    // For example, equals("postId", "abc") gives "postId = ?" with the argument "abc". The
    // operator text is inserted exactly as the caller passes it.
    return Predicate(column(name) + QLatin1Char(' ') + QLatin1String(op) + QStringLiteral(" ?"), {bindable(value)});
}

Predicate Predicate::equals(const char *name, const QVariant &value)
{
    return compare(name, "=", value);
}
Predicate Predicate::notEquals(const char *name, const QVariant &value)
{
    return compare(name, "<>", value);
}
Predicate Predicate::greaterThan(const char *name, const QVariant &value)
{
    return compare(name, ">", value);
}

Predicate Predicate::lessThan(const char *name, const QVariant &value)
{
    return compare(name, "<", value);
}

Predicate Predicate::atMost(const char *name, const QVariant &value)
{
    return compare(name, "<=", value);
}

Predicate Predicate::atLeast(const char *name, const QVariant &value)
{
    return compare(name, ">=", value);
}

Predicate Predicate::in(const char *name, const QStringList &values)
{
    // An empty list becomes "[]". json_each then yields no rows, so the IN matches nothing.
    return Predicate(column(name) + QStringLiteral(" IN (SELECT value FROM json_each(?))"), {jsonArray(values)});
}

Predicate Predicate::in(const char *name, const QList<qint64> &values)
{
    QJsonArray array;
    for (qint64 v : values)
        array.append(v);
    return Predicate(column(name) + QStringLiteral(" IN (SELECT value FROM json_each(?))"),
                     {QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))});
}

Predicate Predicate::notIn(const char *name, const QStringList &values)
{
    return !in(name, values);
}

Predicate Predicate::containsFolded(const char *name, const QString &text)
{
    // A needle that folds to nothing gives "0", which matches no row. The title is searched in its
    // stored titleFolded column; any other column is folded at query time by the registered
    // function.
    const QString needle = foldForSearch(text);
    if (needle.isEmpty())
        return Predicate(QStringLiteral("0"), {});
    if (qstrcmp(name, "title") == 0)
        return Predicate(QStringLiteral("instr(titleFolded, ?) > 0"), {needle});
    // Registered on every store connection (StoreContext.h).
    return Predicate(QStringLiteral("tsy_contains_folded(") + column(name) + QStringLiteral(", ?)"), {needle});
}

namespace
{

Predicate scanFolded(const QList<const char *> &columns, const QString &text)
{
    // columns must not be empty, since first() is read. Both callers return "0" before reaching
    // this when it is.
    Predicate scanned = Predicate::containsFolded(columns.first(), text);
    for (qsizetype i = 1; i < columns.size(); ++i)
        scanned = scanned || Predicate::containsFolded(columns[i], text);
    return scanned;
}

// An FTS5 string: the text quoted, its quotes doubled, so that no search
// syntax in it counts.
QString quotedForSearch(const QString &text)
{
    // For example, ab"c becomes "ab""c", so FTS5 reads the whole needle as one string.
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

Predicate Predicate::containsFoldedAny(const char *searchIndex, const QList<const char *> &columns, const QString &text,
                                       const char *pendingTable, const char *pendingColumn)
{
    const QString needle = foldForSearch(text);
    if (needle.isEmpty() || columns.isEmpty())
        return Predicate(QStringLiteral("0"), {});
    // A trigram index cannot match fewer than three characters, so those needles scan. The length
    // is counted in code points, so a character outside the BMP counts once.
    if (needle.toUcs4().size() < 3)
        return scanFolded(columns, text);
    // A column filter and the needle as one string, which the trigram
    // tokenizer matches as a substring.
    QStringList folded;
    for (const char *c : columns)
        folded << column(c) + QStringLiteral("Folded");
    // With the columns title and body, this gives {titleFolded bodyFolded} : "needle", which
    // limits the match to those index columns.
    const QString query =
        QStringLiteral("{") + folded.join(QLatin1Char(' ')) + QStringLiteral("} : ") + quotedForSearch(needle);
    const QString index = column(searchIndex);
    const Predicate indexed(QStringLiteral("rowid IN (SELECT rowid FROM ") + index + QStringLiteral(" WHERE ") + index +
                                QStringLiteral(" MATCH ?)"),
                            {query});
    if (!pendingTable)
        return indexed;
    const Predicate pending(QStringLiteral("rowid IN (SELECT ") + column(pendingColumn) + QStringLiteral(" FROM ") +
                                column(pendingTable) + QLatin1Char(')'),
                            {});
    // Rows listed in pendingTable may be missing from the index or out of date in it, so they are
    // tested by scanning, whatever the index says about them.
    return indexed || (pending && scanFolded(columns, text));
}

QString Predicate::foldedTrigramsQuery(const QString &text)
{
    // For example, "abcd" gives "abc" AND "bcd". Repeated trigrams are kept once, at most 32 are
    // collected, and fewer than three code points give an empty string.
    const QList<uint> points = foldForSearch(text).toUcs4();
    // Every trigram of the needle (a bounded number: a recheck keeps an
    // answer exact), all required.
    constexpr qsizetype maxTrigrams = 32;
    QStringList trigrams;
    for (qsizetype i = 0; i + 3 <= points.size() && trigrams.size() < maxTrigrams; ++i) {
        const QString trigram =
            quotedForSearch(QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + i), 3));
        if (!trigrams.contains(trigram))
            trigrams << trigram;
    }
    return trigrams.join(QStringLiteral(" AND "));
}

Predicate Predicate::holdsFoldedTrigrams(const char *searchIndex, const QString &text)
{
    const QString query = foldedTrigramsQuery(text);
    // An empty query means the needle has no trigram, so the predicate matches no row.
    if (query.isEmpty())
        return Predicate(QStringLiteral("0"), {});
    const QString index = column(searchIndex);
    return Predicate(QStringLiteral("rowid IN (SELECT rowid FROM ") + index + QStringLiteral(" WHERE ") + index +
                         QStringLiteral(" MATCH ?)"),
                     {query});
}

Predicate Predicate::rowidListedIn(const char *table, const char *rowidColumn)
{
    return Predicate(QStringLiteral("rowid IN (SELECT ") + column(rowidColumn) + QStringLiteral(" FROM ") +
                         column(table) + QLatin1Char(')'),
                     {});
}

Predicate Predicate::containsFoldedScanning(const QList<const char *> &columns, const QString &text)
{
    if (foldForSearch(text).isEmpty() || columns.isEmpty())
        return Predicate(QStringLiteral("0"), {});
    return scanFolded(columns, text);
}

Predicate Predicate::containsFoldedTrigrams(const char *searchIndex, const QList<const char *> &indexed,
                                            const QList<const char *> &columns, const QString &text,
                                            const QList<const char *> &scannedTables)
{
    const QString needle = foldForSearch(text);
    if (needle.isEmpty() || columns.isEmpty())
        return Predicate(QStringLiteral("0"), {});
    const Predicate scanned = scanFolded(columns, text);
    const qsizetype points = needle.toUcs4().size();
    if (points < 3)
        return scanned;
    const Predicate candidates = holdsFoldedTrigrams(searchIndex, text);
    // One trigram in every indexed attribute is all the index can tell;
    // longer texts (trigrams apart) and fewer attributes need the texts.
    const auto names = [](const QList<const char *> &list) {
        QSet<QByteArray> set;
        for (const char *name : list)
            set.insert(QByteArray(name));
        return set;
    };
    // The index match alone is the answer only when the needle is exactly one trigram and the
    // searched columns are the same set as the indexed ones. Otherwise a hit only means that every
    // trigram occurs somewhere, so the scan must confirm it.
    const bool exact = points == 3 && names(columns) == names(indexed);
    if (scannedTables.isEmpty())
        return exact ? candidates : candidates && scanned;
    // The index may still name a marked note for texts it no longer has, and
    // not name one for texts past what it holds.
    Predicate marked = rowidListedIn(scannedTables.first(), "noteRowid");
    for (qsizetype i = 1; i < scannedTables.size(); ++i)
        marked = marked || rowidListedIn(scannedTables[i], "noteRowid");
    // Unmarked rows are decided by the index, backed by the scan unless exact. Marked rows are
    // decided by the scan alone, because the index may be stale for them in either direction.
    return (exact ? candidates && !marked : candidates && scanned) || (marked && scanned);
}

Predicate Predicate::beginsWithIgnoringCase(const char *name, const QString &text)
{
    // tsy_fold_case() is registered on every store connection (StoreContext).
    const QString prefix = foldCase(text);
    // instr(...) = 1 places the folded prefix at the start. An empty prefix gives "0", which
    // matches no row.
    if (prefix.isEmpty())
        return Predicate(QStringLiteral("0"), {});
    return Predicate(QStringLiteral("instr(tsy_fold_case(") + column(name) + QStringLiteral("), ?) = 1"),
                     {prefix.isNull() ? QStringLiteral("") : prefix});
}

Predicate operator&&(const Predicate &a, const Predicate &b)
{
    // A side for which matchesAll() holds adds no condition, so the other side is returned as it
    // is, with its arguments.
    if (a.matchesAll())
        return b;
    if (b.matchesAll())
        return a;
    return Predicate(QLatin1Char('(') + a.m_sql + QStringLiteral(") AND (") + b.m_sql + QLatin1Char(')'),
                     a.m_arguments + b.m_arguments);
}

Predicate operator||(const Predicate &a, const Predicate &b)
{
    // When either side matches everything, the default Predicate() is returned, and both texts and
    // both argument lists are dropped.
    if (a.matchesAll() || b.matchesAll())
        return Predicate();
    return Predicate(QLatin1Char('(') + a.m_sql + QStringLiteral(") OR (") + b.m_sql + QLatin1Char(')'),
                     a.m_arguments + b.m_arguments);
}

Predicate operator!(const Predicate &a)
{
    // The operand's arguments stay in order because the negation only wraps its text.
    return Predicate(QStringLiteral("NOT (") + a.sql() + QLatin1Char(')'), a.m_arguments);
}

QString orderByClause(const QList<SortBy> &sort)
{
    // No sort keys give an empty string. The clause begins with a space so that it can be appended
    // straight to a query: {storagePosition, ascending} gives " ORDER BY storagePosition ASC".
    if (sort.isEmpty())
        return {};
    QStringList parts;
    for (const SortBy &s : sort)
        parts << column(s.column) + (s.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

} // namespace tsy
