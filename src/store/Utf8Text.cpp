#include "Utf8Text.h"

namespace tsy
{

QString textOfUtf8(QByteArrayView utf8)
{
    QString made = QString::fromUtf8(utf8);
    if (made.capacity() <= made.size())
        return made;
    // (a copy of just its size; the roomy one goes at once)
    return QString(made.constData(), made.size());
}

} // namespace tsy
