#include "WipeMark.h"

#include "FolderSync.h"
#include "WorkFolders.h"
#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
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

// The mark's first line; a user id follows on each line after it.
constexpr char markHeader[] = "wipe pending";

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace

bool writeWipeMark(const QStringList &userIds, bool *diskFull)
{
    if (diskFull)
        *diskFull = false;
    const QString path = markPath();
    if (path.isEmpty() || !makePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    QByteArray text = QByteArray(markHeader) + '\n';
    for (const QString &userId : userIds) {
        if (!userId.isEmpty() && !userId.contains(QLatin1Char('\n')))
            text += userId.toUtf8() + '\n';
    }
    // Written beside the mark, then renamed over it: a crash leaves the old
    // mark or the new one whole, never one that lost the ids it held.
    const QString written = path + QStringLiteral(".new");
    const QByteArray writtenName = QFile::encodeName(written);
    const int fd = ::open(writtenName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (diskFull)
            *diskFull = isDiskFull(errno);
        return false;
    }
    errno = 0;
    const bool whole = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!whole) {
        // A short write sets no errno: the disk ran out of room.
        if (diskFull)
            *diskFull = writeError == 0 || isDiskFull(writeError);
        ::unlink(writtenName.constData());
        return false;
    }
    return ::rename(writtenName.constData(), QFile::encodeName(path).constData()) == 0 &&
           syncFolder(QFileInfo(path).absolutePath());
}

QStringList wipeMarkUserIds()
{
    const QString path = markPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            ids << QString::fromUtf8(lines.at(i));
    }
    return ids;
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
