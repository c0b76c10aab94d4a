#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

// Text helpers of the note search and the display titles.
namespace tsy
{

// The form in which texts are compared by a case- and diacritic-insensitive
// search (CONTAINS[cd]): full Unicode case folding (so "Straße" matches
// "STRASSE"), canonical decomposition with every non-spacing mark removed (so
// "é" matches "e"), a few letters whose stroke is not a separate mark mapped
// to their base letter ("ø" -> "o", "ł" -> "l"), recomposed to NFC. A text
// contains another in the [cd] sense when its folded form contains the other's.
QString foldForSearch(const QString &text);

// Names the fold foldForSearch() makes: its Unicode data (ICU's version)
// and its rules. Texts folded under another name may fold otherwise now.
QString searchFoldVersion();

// Full Unicode case folding only, recomposed to NFC (BEGINSWITH[c]).
QString foldCase(const QString &text);

// The key titles are ordered by in search results: the lower-cased title in
// NFC, as UTF-16 big-endian bytes, so that comparing the bytes (SQLite's BLOB
// order) orders the titles as comparing their UTF-16 code units does.
QByteArray titleSortKey(const QString &title);

// Whether the UTF-8 text contains `foldedNeedle` (UTF-8, made by
// foldForSearch()) once folded: the same answer as folding it whole, without
// folding more than it must (it stops at the first match).
bool foldedUtf8Contains(std::string_view text, std::string_view foldedNeedle);

// The rank of a title in search results, from its stored keys and the typed
// text's (all UTF-8): 2 when the lower-cased title begins with the
// lower-cased text, else 1 when the folded title contains the folded text
// (which must not be empty), else 0.
int titleRank(std::string_view titleLowered, std::string_view titleFolded, std::string_view loweredText,
              std::string_view foldedText);

// Whether `text` contains `needle` ignoring case and diacritics. An empty
// needle (or one that folds to nothing) is contained in nothing.
bool containsFolded(const QString &text, const QString &needle);

// Number of user-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString &text);

// The first `count` user-perceived characters of `text`.
QString leftGraphemes(const QString &text, qsizetype count);

} // namespace tsy
