#include "ShownName.h"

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

} // namespace

QString shownName(const QString &name)
{
    if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return isDirectionControl(c.unicode()); }))
        return name;
    QString shown;
    shown.reserve(name.size() + 16);
    shown += QChar(0x2068); // first strong isolate
    for (const QChar c : name) {
        if (isDirectionControl(c.unicode()))
            shown += QStringLiteral("<U+") + QString::number(c.unicode(), 16).toUpper() + QLatin1Char('>');
        else
            shown += c;
    }
    shown += QChar(0x2069); // pop directional isolate
    return shown;
}

} // namespace tsy
