#include "TitleOrder.h"

namespace tsy
{

namespace
{

// The heads exactly as the index is made of them: SQLite reads an
// expression from the index only where the query spells it the same way.
QString sortKeyHead()
{
    return QStringLiteral("substr(titleSortKey, 1, %1)").arg(titleSortKeyHeadBytes);
}

QString textHead(const char *column)
{
    return QStringLiteral("substr(%1, 1, %2)").arg(QLatin1String(column)).arg(titleTextHeadChars);
}

} // namespace

QString titleOrderIndexSql()
{
    // It begins with the ranking's order, not the status: an index led by
    // the status looks selective to the planner, which then took it for
    // every search instead of the trigram index.
    return QStringLiteral(
               "CREATE INDEX IF NOT EXISTS Notes_titleOrder ON Notes(%1, tsSaved DESC, idPostStatus, %2, %3)")
        .arg(sortKeyHead(), textHead("titleLowered"), textHead("titleFolded"));
}

QString titleOrderSql()
{
    // A key shorter than its head is the head: titles of equal heads are
    // then equal. A head that is full may be the start of a longer key.
    return QStringLiteral("%1, CASE WHEN length(%1) = %2 THEN titleSortKey END, tsSaved DESC, rowid")
        .arg(sortKeyHead())
        .arg(titleSortKeyHeadBytes);
}

QString titleRankSql()
{
    const QString lowered = textHead("titleLowered");
    const QString folded = textHead("titleFolded");
    return QStringLiteral("(CASE WHEN length(%1) < %3 AND length(%2) < %3 THEN tsy_title_rank(%1, %2, ?, ?) "
                          "ELSE tsy_title_rank(titleLowered, titleFolded, ?, ?) END)")
        .arg(lowered, folded)
        .arg(titleTextHeadChars);
}

QVariantList titleRankArguments(const QByteArray &loweredText, const QByteArray &foldedText)
{
    return {loweredText, foldedText, loweredText, foldedText};
}

} // namespace tsy
