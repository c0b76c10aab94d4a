/*
 * Converts a Files row into the records the editor and the attachment lists use, and lists every
 * table name.
 */
#include "Entities.h"

namespace tsy
{

FileUiTempDownloaded Files::toFileUiTempDownloaded() const
{
    // Both records come from the same field mapping; only the download state is added here.
    return toFileUiTemp().notDownloadedRow();
}

FileUiTemp Files::toFileUiTemp() const
{
    return {fileId, fileName, fileSize, postId, tsCreated, storageId, fileTmpPath};
}

QStringList allEntityNames()
{
    return {QLatin1String(Notes::entityName),       QLatin1String(Links::entityName),
            QLatin1String(Files::entityName),       QLatin1String(Thumbs::entityName),
            QLatin1String(Authors::entityName),     QLatin1String(Avas::entityName),
            QLatin1String(SyncUpdated::entityName), QLatin1String(SyncStoragePositionsUpdated::entityName),
            QLatin1String(SyncDeleted::entityName), QLatin1String(QueueDeleteS3File::entityName),
            QLatin1String(Queue::entityName)};
}

} // namespace tsy
