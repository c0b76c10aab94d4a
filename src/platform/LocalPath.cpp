#include "LocalPath.h"

#include <QUrl>

namespace tsy
{

namespace
{

constexpr char16_t escapeBase = 0xDC00; // a lone byte b >= 0x80 stands as U+DC00 + b

// The length of the valid UTF-8 sequence at `i`, 0 when the byte there does
// not start one (overlong forms, surrogates and values past U+10FFFF are not valid).
qsizetype validSequenceAt(const QByteArray &bytes, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return quint8(bytes[k]); };
    const quint8 lead = byte(i);
    qsizetype length = 0;
    quint32 min = 0, value = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, min = 0x80, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, min = 0x800, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, min = 0x10000, value = lead & 0x07;
    else
        return 0;
    if (i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString pathFromBytes(const QByteArray &bytes)
{
    QString path;
    path.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = validSequenceAt(bytes, i);
        if (length == 0) {
            path += QChar(char16_t(escapeBase + quint8(bytes[i])));
            ++i;
        } else {
            path += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return path;
}

QByteArray pathBytes(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0; // of the run of characters not yet encoded
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        const bool escapedByte = c >= escapeBase + 0x80 && c <= escapeBase + 0xFF &&
                                 !(i > 0 && path[i - 1].isHighSurrogate());
        if (!escapedByte)
            continue;
        bytes += QStringView(path).sliced(start, i - start).toUtf8();
        bytes += char(c - escapeBase);
        start = i + 1;
    }
    bytes += QStringView(path).sliced(start).toUtf8();
    return bytes;
}

QString localPathOfUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return pathFromBytes(QByteArray::fromPercentEncoding(encoded));
}

} // namespace tsy
