#pragma once

#include <QString>

namespace tsy
{

// The text as valid Unicode: every unpaired UTF-16 surrogate (a broken paste,
// a file name from a foreign file system) becomes U+FFFD, and no other
// character changes. Stored as UTF-8, an unpaired surrogate would otherwise
// be merged with its neighbour into a character nobody typed.
QString validText(const QString &text);

} // namespace tsy
