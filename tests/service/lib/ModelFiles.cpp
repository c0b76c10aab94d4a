// File storage in the model: upload, download, deletion, thumbnails, avatars.
#include "Model.h"
#include "Multipart.h"
#include "Wire.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

namespace tsy::testservice
{

namespace
{
constexpr int kThumbnailSide = 256;

Answer notFound()
{
    return errorAnswer(404, codes::invalidInput, QStringLiteral("file not found"));
}
} // namespace

qint64 Model::usageLocked(const QString &userId) const
{
    qint64 usage = 0;
    for (const auto &[id, file] : files_)
        if (file.ownerId == userId)
            usage += file.bytes.size();
    return usage;
}

Answer Model::uploadFile(const QString &userId, const RecordedRequest &request)
{
    const QString fileId = request.queryValue(QStringLiteral("id_file"));
    bool tsOk = false;
    const qint64 tsCreated = request.queryValue(QStringLiteral("ts_created")).toLongLong(&tsOk);
    if (fileId.isEmpty() || !request.hasQueryItem(QStringLiteral("id_post")) || !tsOk)
        return errorAnswer(400, codes::invalidInput,
                           QStringLiteral("\"id_file\", \"id_post\" and a numeric \"ts_created\" are required"));
    const QList<QByteArray> types = request.headerValues("Content-Type");
    if (types.size() != 1)
        return errorAnswer(400, codes::invalidInput, QStringLiteral("exactly one Content-Type is required"));
    UploadPart part;
    QString reason;
    if (!parseUpload(types.first(), request.body, part, &reason))
        return errorAnswer(400, codes::invalidInput, QStringLiteral("multipart: ") + reason);

    const auto existing = files_.find(fileId);
    if (existing != files_.end() && existing->second.ownerId != userId)
        return errorAnswer(403, codes::invalidInput, QStringLiteral("file belongs to another user"));
    if (part.bytes.size() > maxFileSize_)
        return errorAnswer(400, codes::fileTooLarge, QStringLiteral("file is too large"));
    const qint64 replaced =
        existing != files_.end() && existing->second.ownerId == userId ? existing->second.bytes.size() : 0;
    if (usageLocked(userId) - replaced + part.bytes.size() > accounts_.at(userId).storageLimit)
        return errorAnswer(400, codes::storageFull, QStringLiteral("storage is full"));

    StoredFile &file = files_[fileId];
    file.fileId = fileId;
    file.postId = request.queryValue(QStringLiteral("id_post"));
    file.ownerId = userId;
    file.fileName = part.fileName;
    file.mimeType = part.mimeType;
    file.bytes = part.bytes;
    file.tsCreated = tsCreated;
    thumbnails_.erase(fileId);
    return okAnswer();
}

Answer Model::downloadFile(const QString &userId, const RecordedRequest &request)
{
    const auto it = files_.find(request.queryValue(QStringLiteral("id_file")));
    if (it == files_.end() || it->second.ownerId != userId)
        return notFound();
    if (redirects_) {
        const QString key = QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 36));
        storageLinks_[key] = it->first;
        Answer a = Answer::empty(302);
        a.headers.emplaceBack("Location", "/storage/" + key.toLatin1());
        return a;
    }
    return Answer::bytes(200, it->second.bytes,
                         it->second.mimeType.isEmpty() ? QByteArray("application/octet-stream") : it->second.mimeType);
}

Answer Model::thumbnail(const QString &userId, const RecordedRequest &request)
{
    const QString fileId = request.queryValue(QStringLiteral("id_file"));
    const auto it = files_.find(fileId);
    if (it == files_.end() || it->second.ownerId != userId)
        return notFound();
    const auto known = thumbnails_.find(fileId);
    if (known != thumbnails_.end())
        return Answer::bytes(200, known->second, "image/png");
    QImage image = QImage::fromData(it->second.bytes);
    if (image.isNull())
        return errorAnswer(415, codes::invalidInput, QStringLiteral("not an image"));
    if (image.width() > kThumbnailSide || image.height() > kThumbnailSide)
        image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    thumbnails_[fileId] = bytes;
    return Answer::bytes(200, bytes, "image/png");
}

Answer Model::deleteFile(const QString &userId, const RecordedRequest &request)
{
    const auto it = files_.find(request.queryValue(QStringLiteral("id_file")));
    if (it == files_.end())
        return notFound();
    if (it->second.ownerId != userId)
        return errorAnswer(403, codes::invalidInput, QStringLiteral("file belongs to another user"));
    thumbnails_.erase(it->first);
    files_.erase(it);
    return okAnswer();
}

// The test's access ---------------------------------------------------------------

QList<StoredFile> Model::files(const QString &userId) const
{
    std::lock_guard lock(mutex_);
    QList<StoredFile> out;
    for (const auto &[id, file] : files_)
        if (file.ownerId == userId)
            out.append(file);
    return out;
}

std::optional<StoredFile> Model::file(const QString &fileId) const
{
    std::lock_guard lock(mutex_);
    const auto it = files_.find(fileId);
    if (it == files_.end())
        return std::nullopt;
    return it->second;
}

void Model::putFile(const StoredFile &file)
{
    std::lock_guard lock(mutex_);
    files_[file.fileId] = file;
    thumbnails_.erase(file.fileId);
}

void Model::setThumbnail(const QString &fileId, const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    thumbnails_[fileId] = bytes;
}

std::optional<QByteArray> Model::thumbnail(const QString &fileId) const
{
    std::lock_guard lock(mutex_);
    const auto it = thumbnails_.find(fileId);
    if (it == thumbnails_.end())
        return std::nullopt;
    return it->second;
}

void Model::setAvatar(const QString &name, const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    avatars_[name] = bytes;
}

std::optional<QByteArray> Model::avatar(const QString &name) const
{
    std::lock_guard lock(mutex_);
    const auto it = avatars_.find(name);
    if (it == avatars_.end())
        return std::nullopt;
    return it->second;
}

qint64 Model::storageUsage(const QString &userId) const
{
    std::lock_guard lock(mutex_);
    return usageLocked(userId);
}

void Model::setStorageLimit(const QString &userId, qint64 bytes)
{
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(userId);
    if (it != accounts_.end())
        it->second.storageLimit = bytes;
}

void Model::setMaxFileSize(qint64 bytes)
{
    std::lock_guard lock(mutex_);
    maxFileSize_ = bytes;
}

void Model::setFileDownloadRedirects(bool on)
{
    std::lock_guard lock(mutex_);
    redirects_ = on;
}

} // namespace tsy::testservice
