/*
 * Lower-cases the name, then looks for "." followed by one of imageExtensions at the end, so
 * letter case never matters.
 */
#include "EditorRecords.h"

#include "store/WorkFolders.h"

namespace tsy
{

bool isImageAttachment(const QString &fileName)
{
    const QString lower = fileName.toLower();
    for (const QString &extension : imageExtensions) {
        if (lower.endsWith(QLatin1Char('.') + extension))
            return true;
    }
    return false;
}

} // namespace tsy
