#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

// The titles' order and the search rank as the titles' index
// (Notes_titleOrder) gives them. The index holds the heads of a note's title
// keys, never a long title whole: SQLite reads an index entry whole at each
// comparison on the way of an insert, and a few notes with titles of
// megabytes made every later insert copy them over and over. The heads hold
// every title the editor lets the user write; a longer one is ordered and
// ranked by its whole keys, read from its row.
namespace tsy
{

// Bytes of titleSortKey (two a UTF-16 unit) and characters of titleLowered
// and titleFolded that the index holds.
inline constexpr int titleSortKeyHeadBytes = 1024;
inline constexpr int titleTextHeadChars = 512;

// The index's statement.
QString titleOrderIndexSql();

// The ORDER BY terms of the titles' order: titleSortKey ascending, then
// tsSaved descending, then rowid. The index gives the head's order; only
// titles whose keys fill their heads are compared by their whole keys.
QString titleOrderSql();

// tsy_title_rank() of a note's title keys, from the heads where they hold
// the whole texts; its four placeholders take titleRankArguments().
QString titleRankSql();

// The typed text's lowered and folded forms (UTF-8), as titleRankSql()
// takes them.
QVariantList titleRankArguments(const QByteArray &loweredText, const QByteArray &foldedText);

} // namespace tsy
