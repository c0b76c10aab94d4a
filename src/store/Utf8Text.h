#pragma once

#include <QByteArrayView>
#include <QString>

namespace tsy
{

// The text of UTF-8 bytes in a QString holding only the memory its
// characters take. QString::fromUtf8() keeps a unit for every byte, for as
// long as the string lives: a Cyrillic text twice what it uses, an accented
// Latin one a tenth more (a long list keeps the heads of every row's texts).
QString textOfUtf8(QByteArrayView utf8);

} // namespace tsy
