/*
 * Gives a downloaded file to a shared Owner that deletes it when the last handle goes away, unless
 * moveTo() moved it first. moveTo() tries a plain rename and falls back to copying through a
 * QSaveFile only on EXDEV. The Owner's mutex stops two copies of one handle from moving the same
 * file twice. landingFolder() creates the private folder on first use, and removeLeftovers()
 * empties it.
 */
#include "DownloadedFile.h"

#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tsy
{

// Every copy of one handle shares this Owner; the moved flag, set under the mutex, is what stops
// the destructor from deleting a file that now lives elsewhere.
struct DownloadedFile::Owner {
    std::mutex mutex;
    QString path;
    bool moved = false;

    explicit Owner(QString p) : path(std::move(p)) {}
    ~Owner()
    {
        if (!moved && !path.isEmpty())
            QFile::remove(path);
    }
};

DownloadedFile::DownloadedFile(const QString &path) : m_owner(std::make_shared<Owner>(path)) {}

QString DownloadedFile::path() const
{
    return m_owner ? m_owner->path : QString();
}

bool DownloadedFile::moveTo(const QString &destination, QString *errorText)
{
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    if (!m_owner)
        return fail(QStringLiteral("no downloaded file"));
    std::lock_guard lock(m_owner->mutex);
    if (m_owner->moved)
        return fail(QStringLiteral("the downloaded file was already moved"));

    const QByteArray from = QFile::encodeName(m_owner->path);
    const QByteArray to = QFile::encodeName(destination);
    if (std::rename(from.constData(), to.constData()) == 0) {
        m_owner->moved = true;
        return true;
    }
    // Only a cross-device rename falls back to copying; any other errno, such as a missing
    // destination folder, fails at once with the system's message and leaves the file in place.
    if (errno != EXDEV)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));

    // Another file system: copy beside the destination, then rename into place.
    QFile source(m_owner->path);
    QSaveFile target(destination);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    if (!target.open(QIODevice::WriteOnly))
        return fail(target.errorString());
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return fail(source.errorString());
        if (target.write(chunk) != chunk.size())
            return fail(target.errorString());
    }
    if (!target.commit())
        return fail(target.errorString());
    // The source is removed only after commit has put the whole copy in place; an early return
    // leaves the QSaveFile uncommitted, so the destination keeps what it held.
    source.remove();
    m_owner->moved = true;
    return true;
}

bool DownloadedFile::removeLeftovers()
{
    return removeFolderContents(landingFolder());
}

QString DownloadedFile::landingFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/.downloads");
    if (!QFileInfo::exists(folder))
        makePrivateFolder(folder);
    return folder;
}

} // namespace tsy
