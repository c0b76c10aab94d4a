#pragma once

#include "api/DownloadedFile.h"

#include <QString>
#include <QUrl>

namespace tsy
{

// Where a downloaded file ended up in a work folder, or why it did not.
struct StoredWorkFile {
    bool ok = false;
    QUrl url;          // file URL of Documents/<folder>/<name>, when stored
    QString errorText; // why not, when not stored
};

// Moves a finished download to Documents/<folder>/<name>, replacing an older
// file there in one step. The Documents folder is looked up, not created;
// `name` must already have passed isSafeFileName().
StoredWorkFile storeInWorkFolder(DownloadedFile &file, const QString &folder, const QString &name);

} // namespace tsy
