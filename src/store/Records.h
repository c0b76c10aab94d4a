#pragma once

#include "Errors.h"

#include <QHashFunctions>
#include <QString>
#include <QUrl>

namespace tsy
{

struct FileUiTempDownloaded;

// In-memory copy of one attachment while a note is edited; also the unit of a
// pending upload. Its identity is the fileId.
struct FileUiTemp {
    QString fileId;
    QString fileName;
    qint64 fileSize = 0; // bytes
    QString postId;
    qint64 tsCreated = 0; // ms since 1970
    QString storageId;    // "" while only staged locally, "s3" once on the service
    QString fileTmpPath;  // full path of the staged copy

    const QString &id() const { return fileId; }
    // The attachment as a row of the files and images sheets: not
    // downloaded, no task, no local URL.
    FileUiTempDownloaded notDownloadedRow() const;
    friend bool operator==(const FileUiTemp &, const FileUiTemp &) = default;
};

// In-memory copy of one link while a note is edited.
struct LinkLite {
    QString linkId;
    QString linkUrl;
    QString postId;
    QString title;
    qint64 tsCreated = 0; // ms since 1970

    const QString &id() const { return linkId; }
    friend bool operator==(const LinkLite &, const LinkLite &) = default;
};

// One attachment of the attachment lists, with the state of its download.
struct FileUiTempDownloaded {
    QString fileId;
    QString fileName;
    qint64 fileSize = 0;
    QString postId;
    qint64 tsCreated = 0;
    QString storageId;
    QString fileTmpPath;
    FileDownloadStatus fileDownloadStatus = FileDownloadStatus::none;
    qint64 taskIdentifier = -1; // -1 while no download task runs
    QUrl fileUrl;          // file URL of the downloaded copy; empty until downloaded

    const QString &id() const { return fileId; }
    friend bool operator==(const FileUiTempDownloaded &, const FileUiTempDownloaded &) = default;
};

size_t qHash(const FileUiTemp &value, size_t seed = 0) noexcept;
size_t qHash(const LinkLite &value, size_t seed = 0) noexcept;
size_t qHash(const FileUiTempDownloaded &value, size_t seed = 0) noexcept;

} // namespace tsy
