/*
 * Tightens files and folders to owner-only modes with POSIX calls, and empties or locates folders
 * of the application. makePrivateTree() applies makePrivateFolder() to every real subfolder.
 * makePrivateFolder() creates missing parents the usual way before it creates the last folder at
 * 0700.
 */
#include "PrivateFolder.h"

#include "Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

namespace tsy
{

bool makePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).absolutePath();
    // The parent gets the default mode; only the last folder of the path is made private.
    if (parent != clean && !QDir().mkpath(parent))
        return false;
    const QByteArray native = QFile::encodeName(clean);
    // Created closed from the start, never open for a moment.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    struct stat info {
    };
    // An existing non-folder at the path, or one that cannot be examined, is a failure rather than
    // something to tighten.
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The mask keeps the setuid, setgid and sticky bits in the comparison, so any extra bit also
    // leads to chmod(). The umask may have narrowed mkdir()'s mode but never widened it; chmod()
    // sets it exactly.
    if ((info.st_mode & 07777) == S_IRWXU)
        return true;
    return ::chmod(native.constData(), S_IRWXU) == 0;
}

bool makePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {
    };
    // lstat() reports a symbolic link as itself. A link, a missing file or anything but a regular
    // file is left untouched and counts as success.
    if (path.isEmpty() || ::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return true;
    if ((info.st_mode & 07777) == (S_IRUSR | S_IWUSR))
        return true;
    return ::chmod(native.constData(), S_IRUSR | S_IWUSR) == 0;
}

bool makePrivateTree(const QString &path)
{
    if (!makePrivateFolder(path))
        return false;
    bool ok = true;
    QDirIterator folders(path, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        ok = makePrivateFolder(folders.next()) && ok;
    return ok;
}

bool removeFolderContents(const QString &path)
{
    QDir folder(path);
    if (path.isEmpty() || !folder.exists())
        return true;
    bool ok = true;
    for (const QFileInfo &entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A symbolic link to a folder is removed as a link, never by descending into its target.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed) {
            qCWarning(lcMain, "could not remove %s", qUtf8Printable(entry.filePath()));
            ok = false;
        }
    }
    return ok;
}

QString imageCacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An unknown cache location gives an empty path rather than "/images".
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/images");
}

} // namespace tsy
