/*
 * Decodes bytes as UTF-8, rejecting the whole input on any invalid sequence instead of keeping
 * replacement characters.
 */
#include "Utf8.h"

#include <QStringDecoder>

namespace tsy
{

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace tsy
