#include "SavedFileMode.h"

#include "store/WorkFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace tsy
{

namespace
{
// The folder as the file system names it, for a path that may not exist yet.
QString resolvedFolder(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool isInsideOwnFolder(const QString &destinationPath)
{
    const QString own = documentsFolder();
    if (own.isEmpty())
        return false;
    const QString folder = resolvedFolder(QFileInfo(destinationPath).absolutePath());
    const QString root = resolvedFolder(own);
    return folder == root || folder.startsWith(root + QLatin1Char('/'));
}
} // namespace

mode_t currentUmask()
{
    // umask() can only be read by setting it, which races with other threads
    // creating files; the kernel reports it here instead.
    // (A /proc file reports size 0: read it whole rather than to its "end".)
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

mode_t savedFileMode(const QString &destinationPath)
{
    if (isInsideOwnFolder(destinationPath))
        return 0600;
    struct stat existing = {};
    if (::stat(QFile::encodeName(destinationPath).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 0777;
    return 0666 & ~currentUmask();
}

bool applyFileMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace tsy
