/*
 * Builds an attachment-list row from a staged attachment and hashes each record struct with all
 * the fields its defaulted equality compares, so the structs can serve as QHash or QSet keys.
 */
#include "Records.h"

namespace tsy
{

FileUiTempDownloaded FileUiTemp::notDownloadedRow() const
{
    return FileUiTempDownloaded{
        fileId, fileName, fileSize, postId, tsCreated, storageId, fileTmpPath, FileDownloadStatus::none, -1, QUrl()};
}

size_t qHash(const FileUiTemp &v, size_t seed) noexcept
{
    return qHashMulti(seed, v.fileId, v.fileName, v.fileSize, v.postId, v.tsCreated, v.storageId, v.fileTmpPath);
}

size_t qHash(const LinkLite &v, size_t seed) noexcept
{
    return qHashMulti(seed, v.linkId, v.linkUrl, v.postId, v.title, v.tsCreated);
}

size_t qHash(const FileUiTempDownloaded &v, size_t seed) noexcept
{
    // The download status is hashed as its int value, next to the other fields.
    return qHashMulti(seed, v.fileId, v.fileName, v.fileSize, v.postId, v.tsCreated, v.storageId, v.fileTmpPath,
                      int(v.fileDownloadStatus), v.taskIdentifier, v.fileUrl);
}

} // namespace tsy
