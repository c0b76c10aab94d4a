/*
 * Builds the paths under the downloaded-files folder for attachments and their thumbnails, from
 * the attachment id and a cleaned file name.
 */
#include "DownloadedCopies.h"

#include "store/Errors.h"
#include "store/SafeFileName.h"
#include "store/WorkFolders.h"

#include <QRegularExpression>

namespace tsy
{

namespace
{
QString copyPath(const QString &fileId, const QString &name, const QString &where)
{
    // Both the id and the cleaned name are checked, and either failing yields an empty path.
    if (!checkSafeFileName(fileId, where) || !checkSafeFileName(name, where))
        return {};
    const QString folder = workFilePath(folderFilesDownloaded, fileId, where);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}
} // namespace

QString sanitisedFileName(const QString &fileName)
{
    // Compiled once and reused by every call.
    static const QRegularExpression unsafe(QStringLiteral("[/:*?\"<>|]"));
    return safeFileName(QString(fileName).replace(unsafe, QStringLiteral("_")));
}

QString downloadedCopyPath(const QString &fileId, const QString &fileName)
{
    return copyPath(fileId, sanitisedFileName(fileName), TSY_CONTEXT("downloadedCopyPath()"));
}

QString thumbnailCopyPath(const QString &fileId, const QString &fileName)
{
    // Same folder as the full-size copy, e.g. "a.png" becomes "thumbnail-a.png".
    return copyPath(fileId, QStringLiteral("thumbnail-") + sanitisedFileName(fileName),
                    TSY_CONTEXT("thumbnailCopyPath()"));
}

} // namespace tsy
