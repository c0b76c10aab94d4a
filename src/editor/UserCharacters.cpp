/*
 * Counts, tests and cuts text by grapheme clusters using QTextBoundaryFinder. Each boundary after
 * the start ends one cluster, and toNextBoundary() gives -1 once the text is exhausted.
 */
#include "UserCharacters.h"

#include <QTextBoundaryFinder>

namespace tsy
{

qsizetype userCharacterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool exceedsUserCharacters(const QString &text, qsizetype limit)
{
    // A user-perceived character is at least one UTF-16 unit.
    if (text.size() <= limit)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Stops at the first cluster past the limit, so a long text is not walked to its end.
    while (finder.toNextBoundary() > 0) {
        if (++count > limit)
            return true;
    }
    return false;
}

QString cutToUserCharacters(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position = 0;
    // Example: limit 2 on "a", "b" with a combining accent, and "c" has boundaries 1, 3, 4, so
    // position ends at 3 and the accented b is kept whole.
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++count;
    }
    return text.left(position);
}

} // namespace tsy
