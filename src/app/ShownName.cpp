#include "ShownName.h"

#include "store/SafeFileName.h"

#include <algorithm>

namespace tsy
{

namespace
{

// Embeddings, overrides, isolates and their ends, and the invisible
// direction marks (left-to-right, right-to-left, Arabic letter).
bool isDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// The name with each direction control written as its code.
QString withControlCodes(const QString &name)
{
    QString coded;
    coded.reserve(name.size() + 16);
    for (const QChar c : name) {
        if (isDirectionControl(c.unicode()))
            coded += QStringLiteral("<U+") + QString::number(c.unicode(), 16).toUpper() + QLatin1Char('>');
        else
            coded += c;
    }
    return coded;
}

bool holdsDirectionControl(const QString &name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return isDirectionControl(c.unicode()); });
}

} // namespace

QString shownName(const QString &name)
{
    if (!holdsDirectionControl(name))
        return name;
    // First strong isolate ... pop directional isolate.
    return QChar(0x2068) + withControlCodes(name) + QChar(0x2069);
}

QString shownLinkName(const QString &title, const QString &address)
{
    return shownName(title.isEmpty() ? address : title);
}

QString suggestedFileName(const QString &name)
{
    return safeFileName(holdsDirectionControl(name) ? withControlCodes(name) : name);
}

} // namespace tsy
