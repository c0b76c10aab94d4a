/*
 * Maps each kind of sheet request to a fixed text key that names that sheet.
 */
#include "ScreenHooks.h"

namespace tsy
{

QString ActiveSheetOnItem::id() const
{
    switch (kind) {
    case Kind::listLinks:
        return QStringLiteral("listLinks");
    case Kind::listFiles:
        return QStringLiteral("listFiles");
    case Kind::selectParentNoteFirstOpen:
        return QStringLiteral("selectParentNoteFirstOpen");
    case Kind::selectParentNoteSecondOpen:
        return QStringLiteral("selectParentNoteSecondOpen");
    case Kind::imagesViewer:
        return QStringLiteral("imagesViewer");
    }
    // Reached only for a value outside the listed kinds, which gets an empty id.
    return {};
}

} // namespace tsy
