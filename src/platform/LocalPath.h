#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

namespace tsy
{

// Local file paths as the system holds them: bytes, not always valid UTF-8.
// A path is carried in a QString where every byte that is not part of valid
// UTF-8 stands as a lone surrogate U+DC80..U+DCFF, so the very bytes come
// back from it; validText() shows such a byte as U+FFFD. (QFile::decodeName()
// and QUrl::toLocalFile() turn those bytes into U+FFFD for good, and the file
// can then no longer be opened.)
QString pathFromBytes(const QByteArray &bytes);
QByteArray pathBytes(const QString &path);

// The path of a local file URL with its bytes kept ("file:///tmp/caf%E9"
// names the file whose name is the bytes "caf\xE9").
QString localPathOfUrl(const QUrl &url);

} // namespace tsy
