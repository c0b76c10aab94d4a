#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tsy
{

// The bytes as UTF-8 text; nothing when they are not valid UTF-8.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);

} // namespace tsy
