/*
 * Returns the text unchanged when it is already valid UTF-16; otherwise returns a copy in which
 * each surrogate that is not part of a high-then-low pair becomes U+FFFD.
 */
#include "ValidText.h"

namespace tsy
{

QString validText(const QString &text)
{
    if (QStringView(text).isValidUtf16())
        return text;
    QString fixed = text;
    QChar *chars = fixed.data();
    const qsizetype size = fixed.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (chars[i].isHighSurrogate() && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            ++i; // a valid pair
        } else if (chars[i].isSurrogate()) {
            chars[i] = QChar::ReplacementCharacter;
        }
    }
    return fixed;
}

} // namespace tsy
