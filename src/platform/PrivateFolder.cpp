#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    if (parent != clean && !QDir().mkpath(parent))
        return false;
    const QByteArray native = QFile::encodeName(clean);
    // Created closed from the start, never open for a moment.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    struct stat info {
    };
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if ((info.st_mode & 07777) == S_IRWXU)
        return true;
    return ::chmod(native.constData(), S_IRWXU) == 0;
}

} // namespace tsy
