#include "WipeMark.h"

#include "WorkFolders.h"
#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace tsy
{

namespace
{

QString markPath()
{
    const QString documents = documentsFolder();
    return documents.isEmpty() ? QString() : documents + QStringLiteral("/.wipe-pending");
}

// Makes a created or removed entry of the folder durable.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

bool writeWipeMark()
{
    const QString path = markPath();
    if (path.isEmpty() || !makePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char text[] = "wipe pending\n";
    const bool written = ::write(fd, text, sizeof text - 1) == ssize_t(sizeof text - 1) && ::fsync(fd) == 0;
    ::close(fd);
    return written && syncFolder(QFileInfo(path).absolutePath());
}

bool wipeMarkExists()
{
    const QString path = markPath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

void removeWipeMark()
{
    const QString path = markPath();
    if (path.isEmpty() || !QFile::remove(path))
        return;
    syncFolder(QFileInfo(path).absolutePath());
}

} // namespace tsy
