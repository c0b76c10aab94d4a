/*
 * Helpers the viewer tests share. putServiceFile stores a file on the loopback test service under
 * the signed-in account. The accessibility pair reads what a screen reader would get for a widget.
 * The rest read, write and build files on disk.
 */
#include "ViewerTestSupport.h"

#include "store/StorageUser.h"
#include "store/WorkFolders.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace tsy::viewertest
{

// Every file goes under the fixed post id "post" and the account's own userId, so only the file
// id, name and bytes differ between calls.
void SignedInService::putServiceFile(const QString &fileId, const QString &fileName, const QByteArray &bytes)
{
    testservice::StoredFile file;
    file.fileId = fileId;
    file.postId = QStringLiteral("post");
    file.ownerId = userId;
    file.fileName = fileName;
    file.bytes = bytes;
    service.model().putFile(file);
}

QString accessibleName(QObject *object)
{
    // A null object, or one with no accessibility interface, yields an empty name instead of a
    // dereference of null.
    QAccessibleInterface *read = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return read ? read->text(QAccessible::Name) : QString();
}

QAccessible::Role accessibleRole(QObject *object)
{
    QAccessibleInterface *read = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return read ? read->role() : QAccessible::NoRole;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file returns an empty array, which callers cannot tell apart from an
    // empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The parent folders are created first, so a path under a new folder such as
    // Documents/<folder>/<name> can be written. The result is true only when the open succeeds and
    // every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString documentsFile(const QString &folder, const QString &name)
{
    return documentsFolder() + QLatin1Char('/') + folder + QLatin1Char('/') + name;
}

QByteArray pngBytes(int width, int height, Qt::GlobalColor color)
{
    // Format_RGB32 has no alpha, so the whole image is one opaque colour. The PNG is encoded into
    // memory through a QBuffer, never to disk.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace tsy::viewertest
