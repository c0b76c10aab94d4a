/*
 * Builds the Documents/<folder>/<name> path for a finished download and moves the file there. The
 * result carries a file URL on success, or the move's or lookup's error text.
 */
#include "DownloadToWorkFolder.h"

#include "store/WorkFolders.h"

namespace tsy
{

StoredWorkFile storeInWorkFolder(DownloadedFile &file, const QString &folder, const QString &name)
{
    StoredWorkFile stored;
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        stored.errorText = QStringLiteral("the Documents folder cannot be found");
        return stored;
    }
    const QString path = documents + QLatin1Char('/') + folder + QLatin1Char('/') + name;
    if (!file.moveTo(path, &stored.errorText))
        return stored;
    stored.ok = true;
    stored.url = QUrl::fromLocalFile(path);
    return stored;
}

} // namespace tsy
