#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tsy
{

// A stored image attachment whose thumbnail is not recorded yet.
struct ThumbCandidate {
    QString fileId;
    QString fileName;

    friend bool operator==(const ThumbCandidate &, const ThumbCandidate &) = default;
};

// The attachments whose thumbnails are to be fetched: stored on the service
// ("s3"), named with an image extension (png, jpg, jpeg, bmp in any case),
// without a Thumbs row; ordered by postId, then newest first. Nothing (after
// a report) when a fetch fails. Runs its store work on the background
// context and waits for it: not for the main thread.
std::optional<QList<ThumbCandidate>> getFilesForThumbDownload();

// Fetches the missing thumbnails into "tsy_thumbs" (one file per attachment,
// named by its fileId) and records each with a Thumbs row. An attachment the
// service cannot make a thumbnail of (415) is fetched whole afterwards and
// used as its thumbnail. Any other failure of an exchange stops the run after
// one report; the rest waits for the next run. actionTag names the sync run
// that started it, for the log. Blocking.
void ServiceDownloadThumbs(const QString &actionTag);

// Runs ServiceDownloadThumbs on the serial queue "app.tessary.download_thumbs"
// and returns at once.
void downloadThumbsAsync(const QString &actionTag);

} // namespace tsy
