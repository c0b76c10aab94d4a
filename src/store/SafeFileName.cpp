/*
 * Turns any name into one plain path component. safeFileName repairs invalid text with validText
 * and replaces separators and control characters. It then prefixes a leading dot and falls back to
 * a fixed name when nothing is left. Only after that does shortened cut the result to the UTF-8
 * byte limit, measuring with utf8Size and cutting with leadingBytes.
 */
#include "SafeFileName.h"

#include "ValidText.h"

namespace tsy
{

namespace
{

// Extensions longer than this are not kept apart when a long name is cut.
constexpr qsizetype maxKeptExtension = 16;

bool isReplaced(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == u'/' || c == u'\\';
}

qsizetype utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // UTF-8 sizes: one byte below 0x80, two below 0x800, four for a valid surrogate pair,
        // three otherwise, so a lone surrogate counts three.
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            bytes += 4, ++i;
        else
            bytes += 3;
    }
    return bytes;
}

// The longest start of `text` of at most `maxBytes` UTF-8 bytes that does
// not split a surrogate pair.
QString leadingBytes(QStringView text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        const qsizetype step = pair ? 2 : 1;
        const qsizetype size = utf8Size(text.sliced(end, step));
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += step;
    }
    return text.first(end).toString();
}

QString shortened(const QString &name)
{
    if (utf8Size(name) <= maxSafeFileNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype extensionSize = dot > 0 ? name.size() - dot : 0; // with the dot
    // A name ending ".pdf" has extensionSize 4, so the extension is kept and only the stem is cut.
    // A trailing dot (size 1) or an extension longer than 16 characters is cut along with the
    // rest.
    if (extensionSize > 1 && extensionSize <= maxKeptExtension + 1) {
        const QStringView extension = QStringView(name).sliced(dot);
        return leadingBytes(QStringView(name).first(dot), maxSafeFileNameBytes - utf8Size(extension)) +
               extension.toString();
    }
    return leadingBytes(name, maxSafeFileNameBytes);
}

} // namespace

QString withoutLeadingDot(const QString &name)
{
    return name.startsWith(QLatin1Char('.')) ? QLatin1Char('_') + name : name;
}

QString safeFileName(const QString &name)
{
    QString safe = validText(name);
    for (QChar &c : safe)
        if (isReplaced(c.unicode()))
            c = QLatin1Char('_');
    safe = withoutLeadingDot(safe);
    if (safe.isEmpty())
        return fallbackFileName;
    return shortened(safe);
}

} // namespace tsy
