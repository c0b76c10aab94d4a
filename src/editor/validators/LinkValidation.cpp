/*
 * Checks a link address and its comment for the link editor and reports the first failed check as
 * a LinkCheck verdict. checkLink runs cheap text checks first, adds a scheme when one is missing,
 * applies isLinkUrlValid, and only then compares lengths in user characters against the limits.
 */
#include "LinkValidation.h"

#include "editor/UserCharacters.h"

#include <QRegularExpression>
#include <QUrl>

namespace tsy
{

namespace
{

bool isDotCharacter(const QString &grapheme)
{
    return grapheme == QStringLiteral(".");
}

// Only called once the text holds at least three user characters, so count - 1 is never negative
// here.
QString lastUserCharacter(const QString &text)
{
    const qsizetype count = userCharacterCount(text);
    return text.mid(cutToUserCharacters(text, count - 1).size());
}

} // namespace

bool isLinkUrlValid(const QString &url)
{
    if (!QUrl(url, QUrl::StrictMode).isValid())
        return false;
    static const QRegularExpression detector(
        QStringLiteral("^https?://"
                       "(?:(?:[\\p{L}\\p{N}](?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?\\.)+\\p{L}{2,}"
                       "|(?:\\d{1,3}\\.){3}\\d{1,3})"
                       "(?::\\d{1,5})?"
                       "(?:[/?#][^\\s]*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return detector.match(url).hasMatch();
}

LinkCheck checkLink(const QString &url, const QString &comment)
{
    using Verdict = LinkCheck::Verdict;
    LinkCheck result;
    result.url = url;
    if (url.isEmpty() && comment.isEmpty()) {
        result.verdict = Verdict::nothingEntered;
        return result;
    }
    // Returning here leaves the default wrongFormat verdict; an empty address that comes with a
    // comment also lands here.
    if (userCharacterCount(url) < 3 || !url.contains(QLatin1Char('.')) || isDotCharacter(cutToUserCharacters(url, 1)) ||
        isDotCharacter(lastUserCharacter(url)))
        return result;
    if (!url.startsWith(QStringLiteral("http")))
        result.url = QStringLiteral("http://") + url;
    if (!isLinkUrlValid(result.url))
        return result;
    // The count is taken after the prefix is added, so an entry of 2042 characters without a
    // scheme becomes 2049 and is refused as too long with count 2049.
    const qsizetype urlCount = userCharacterCount(result.url);
    if (urlCount > linkUrlLimit) {
        result.verdict = Verdict::linkTooLong;
        result.count = urlCount;
        return result;
    }
    const qsizetype commentCount = userCharacterCount(comment);
    if (commentCount > linkCommentLimit) {
        result.verdict = Verdict::commentTooLong;
        result.count = commentCount;
        return result;
    }
    result.verdict = Verdict::accepted;
    return result;
}

} // namespace tsy
