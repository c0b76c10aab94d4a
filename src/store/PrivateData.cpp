/*
 * Makes the user's data private again in one pass. Data folders go first, then the store with its
 * write-ahead log and shared-memory files, the settings file, the log and the report files. The
 * secrets folder and the files in it follow, and the image cache tree comes last.
 */
#include "PrivateData.h"

#include "PersistenceController.h"
#include "WorkFolders.h"
#include "platform/LogFile.h"
#include "platform/PrivateFolder.h"
#include "platform/SecretStore.h"
#include "platform/UserTraces.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tsy
{

void makeUserDataPrivate()
{
    makeDataFoldersPrivate();

    const QString store = PersistenceController::defaultStorePath();
    // The "-wal" and "-shm" names sit beside the store file, one for each SQLite companion file.
    QStringList files{store, store + QStringLiteral("-wal"), store + QStringLiteral("-shm"), QSettings().fileName(),
                      logFilePath()};
    files += reportFilePaths();
    for (const QString &file : std::as_const(files))
        makePrivateFile(file);

    const QString secrets = SecretStore::fileFolder();
    // The secrets folder is skipped when it is not a folder, and its files are listed only when it
    // is.
    if (QFileInfo(secrets).isDir()) {
        makePrivateFolder(secrets);
        for (const QFileInfo &secret : QDir(secrets).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            makePrivateFile(secret.filePath());
    }

    const QString images = imageCacheFolder();
    if (QFileInfo(images).isDir()) {
        // The folder that holds the image cache is made private as well as the cache tree itself.
        makePrivateFolder(QFileInfo(images).absolutePath());
        makePrivateTree(images);
    }
}

} // namespace tsy
