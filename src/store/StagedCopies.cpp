/*
 * Deletes every entry of the staging folder whose name no attachment row claims. An empty folder,
 * or a fetch of the rows that fails, removes nothing and returns 0.
 */
#include "StagedCopies.h"

#include "Entities.h"
#include "PersistenceController.h"
#include "WorkFolders.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace tsy
{

int sweepUnreferencedStagedCopies(PersistenceController &store)
{
    const QString folder = documentsFolder();
    if (folder.isEmpty())
        return 0;
    const QDir staging(folder + QLatin1Char('/') + folderFilesTemp);
    const QFileInfoList entries =
        staging.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Most starts find nothing staged: then the attachments are not read at all.
    if (entries.isEmpty())
        return 0;
    const auto rows = store.viewContext().fetch<Files>(Predicate());
    if (!rows)
        return 0;
    // Each row keeps up to two names: the file name of its fileTmpPath, when set, and its staged
    // name built from fileId and fileName. A copy under either name stays.
    QSet<QString> listed;
    for (const Files &row : rows.value()) {
        if (!row.fileTmpPath.isEmpty())
            listed.insert(QFileInfo(row.fileTmpPath).fileName());
        listed.insert(stagedFileName(row.fileId, row.fileName));
    }
    int removed = 0;
    for (const QFileInfo &entry : entries) {
        if (listed.contains(entry.fileName()))
            continue;
        deleteFileIfExists(entry.absoluteFilePath());
        // The count includes every unlisted entry, whatever deleteFileIfExists managed.
        ++removed;
    }
    if (removed > 0)
        qCDebug(lcMain, "removed %d staged copies that no attachment lists", removed);
    return removed;
}

} // namespace tsy
