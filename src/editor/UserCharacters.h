#pragma once

#include <QString>

// Lengths as the user sees them: user-perceived characters (grapheme
// clusters), so that "é" written as e + combining accent or a flag emoji
// counts as one character.
namespace tsy
{

qsizetype userCharacterCount(const QString &text);

// The text cut to its first `limit` user-perceived characters; unchanged when
// it has no more than that.
QString cutToUserCharacters(const QString &text, qsizetype limit);

// True when the text holds more than `limit` user-perceived characters. Texts
// of at most `limit` UTF-16 units are answered without counting.
bool exceedsUserCharacters(const QString &text, qsizetype limit);

} // namespace tsy
