#pragma once

#include "api/DownloadedFile.h"
#include "store/Errors.h"
#include "store/Records.h"

#include <QList>
#include <QString>

// Uploading staged attachments to the service's file storage, early in every
// sync run. Runs on the sync queue; its store work runs as blocks on the
// background context while it waits.
namespace tsy
{

// Uploads the staged attachments one by one, in order, and marks each stored
// row "s3"; an uploaded image also gets its thumbnail in "tsy_thumbs", and the
// staged copy is deleted. A staged copy that is missing (looked for under its
// staged name in "tsy_files_temp", then at its fileTmpPath) or a file the
// service refuses as too large (code 14) drops the attachment from its note,
// which is marked changed, and the upload goes on. A full storage (code 13)
// raises userExceededFilesLimit and stops with s3NotEnoughSpace; any other
// failure stops with its case (noInternet, unauthorized for a 401, else
// undefined). An empty list returns success at once.
PackedResult uploadFiles(const QList<FileUiTemp> &files, const QString &token);

// Stores the service's thumbnail of an uploaded image in "tsy_thumbs"; when
// the service cannot make one (415), the local image at `localImagePath`
// itself is moved there. True when a thumbnail was stored.
bool downloadThumbOrImageFile(const QString &fileId, const QString &localImagePath);

// Moves a file to Documents/tsy_thumbs/<fileId>, replacing what is there, and
// records the thumbnail (a Thumbs row, the attachment's tsThumbDownloaded).
// True on success. One form takes a finished download, the other a local file.
bool copyThumb(const QString &fileId, DownloadedFile &downloaded);
bool copyThumb(const QString &fileId, const QString &localPath);

} // namespace tsy
