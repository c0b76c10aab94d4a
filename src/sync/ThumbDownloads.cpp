/*
 * Finds the image attachments stored on the service that have no Thumbs row yet and fetches a
 * thumbnail for each, one at a time. The thumbnail loop sets aside every candidate the service
 * answers with 415. A second loop then fetches those files whole and uses them as thumbnails. Each
 * stored file is recorded on the background context by a Thumbs row and the attachment's
 * tsThumbDownloaded. A stop answer ends the whole run, while an unsafe name or a failed write only
 * skips that candidate. downloadThumbsAsync runs all of this on its own queue.
 */
#include "ThumbDownloads.h"

#include "DownloadAnswer.h"
#include "DownloadToWorkFolder.h"
#include "SyncSupport.h"
#include "api/RequestBuilders.h"
#include "api/ServiceSupport.h"
#include "platform/Log.h"
#include "store/AppInfo.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/WorkFolders.h"

namespace tsy
{

namespace
{

// Names the place in every failure report of this file, through at().
constexpr char signature[] = "ServiceDownloadThumbs(_:)";

QString at(int line)
{
    return reportPlace(signature, line);
}

// Fetches the attachment row and records its stored thumbnail.
void recordThumbDownloaded(const ThumbCandidate &candidate)
{
    PersistenceController &store = PersistenceController::shared();
    // Blocks until the background context has run the block. A failed fetch is reported, and
    // nothing is written.
    store.performAndWait([&](StoreContext &context) {
        const auto rows = context.fetch<Files>(Predicate::equals("fileId", candidate.fileId));
        if (!rows) {
            reportError(rows.error().description, at(__LINE__));
        } else if (!rows.value().isEmpty()) {
            Thumbs thumb;
            thumb.fileId = candidate.fileId;
            // A row written meanwhile (by an upload) must not fail the save.
            context.upsert(thumb);
            // Only the first row with this fileId gets the timestamp, even when several rows share
            // it.
            Files file = rows.value().first();
            file.tsThumbDownloaded = nowMs();
            context.update(file);
        }
        store.saveContextBackground();
    });
}

// The two loops differ in their request, their texts and the 415 rule.
struct Loop {
    // Chooses requestDownloadFile over requestDownloadThumbnail, and its negation is passed to
    // checkDownloadAnswer, so only the thumbnail loop gets the 415 rule.
    bool wholeFile;
    // qCDebug formats: startLine takes index, total, tag and name in that order; doneLine takes
    // tag, fileId and the stored url.
    const char *startLine;
    const char *doneLine;
    QString subject;      // " картинка " or " файл как картинка ", then the name
    QString writeFailure; // "error writing file: " or "error writing file as thumb: "
};

// stop ends both loops at once; goOn moves on to the next candidate.
enum class Next { goOn, stop };

// One candidate of one loop; 415 in the thumbnail loop appends to fallback.
Next downloadOne(const Loop &loop, const QString &tag, const ThumbCandidate &candidate, qsizetype index,
                 qsizetype total, QList<ThumbCandidate> *fallback)
{
    // The token is read again for each candidate, and an empty token stops the run.
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return Next::stop;
    }
    // Used only in logs and reports, e.g. "ab12" and "Photo.png" give "ab12.png"; the stored file
    // is named by fileId alone.
    const QString name = candidate.fileId + QLatin1Char('.') + lowercasedPathExtension(candidate.fileName);
    // A file id is joined into a path below: one that is not a plain name
    // could point outside "tsy_thumbs".
    if (!checkSafeFileName(candidate.fileId, at(__LINE__) + QLatin1Char(',') + loop.subject + name))
        return Next::goOn;

    // index counts from 1, e.g. "START 3 from 10".
    qCDebug(lcMain, loop.startLine, qint64(index), qint64(total), qUtf8Printable(tag), qUtf8Printable(name));
    DownloadOutcome outcome = loop.wholeFile ? requestDownloadFile(token, candidate.fileId)
                                             : requestDownloadThumbnail(token, candidate.fileId);

    switch (checkDownloadAnswer(outcome, signature, loop.subject + name, !loop.wholeFile)) {
    case DownloadAnswer::usable:
        break;
    case DownloadAnswer::unsupportedMediaType:
        // Deferred to the whole-file loop, so nothing is written for it now.
        fallback->append(candidate);
        return Next::goOn;
    case DownloadAnswer::failed:
    case DownloadAnswer::unauthorized:
        return Next::stop;
    }

    const StoredWorkFile stored = storeInWorkFolder(*outcome.payload, folderThumbs, candidate.fileId);
    // No Thumbs row is written, so the next run collects this attachment again.
    if (!stored.ok) {
        reportMessage(loop.writeFailure + stored.errorText + QStringLiteral(", ") + at(__LINE__) + loop.subject + name);
        return Next::goOn;
    }
    recordThumbDownloaded(candidate);
    qCDebug(lcMain, loop.doneLine, qUtf8Printable(tag), qUtf8Printable(candidate.fileId),
            qUtf8Printable(stored.url.toString()));
    return Next::goOn;
}

} // namespace

std::optional<QList<ThumbCandidate>> getFilesForThumbDownload()
{
    constexpr char where[] = "getFilesForThumbDownload(): ";
    PersistenceController &store = PersistenceController::shared();

    // Files and recorded thumbnails are read in two separate blocks, and a failure in either
    // returns nothing.
    std::optional<QList<Files>> files = store.performAndWait([&](StoreContext &context) {
        // This order carries through to the candidates, and so to the order of the downloads.
        auto rows = context.fetch<Files>(Predicate::equals("storageId", QStringLiteral("s3")),
                                         {ascending("postId"), descending("tsCreated")});
        if (!rows) {
            reportError(rows.error().description, QString::fromLatin1(where) + QString::number(__LINE__));
            return std::optional<QList<Files>>();
        }
        return std::optional<QList<Files>>(std::move(rows.value()));
    });
    if (!files)
        return std::nullopt;

    std::optional<QSet<QString>> recorded = store.performAndWait([&](StoreContext &context) {
        const auto rows = context.fetch<Thumbs>();
        if (!rows) {
            reportError(rows.error().description, QString::fromLatin1(where) + QString::number(__LINE__));
            return std::optional<QSet<QString>>();
        }
        QSet<QString> ids;
        for (const Thumbs &thumb : rows.value())
            ids.insert(thumb.fileId);
        return std::optional<QSet<QString>>(std::move(ids));
    });
    if (!recorded)
        return std::nullopt;

    QList<ThumbCandidate> candidates;
    // A file is kept only when its name is an image name and its fileId has no Thumbs row.
    for (const Files &file : *files)
        if (isImageFileName(file.fileName) && !recorded->contains(file.fileId))
            candidates.append({file.fileId, file.fileName});
    return candidates;
}

void ServiceDownloadThumbs(const QString &actionTag)
{
    qCDebug(lcMain, "event: DownloadThumbs. START %s", qUtf8Printable(actionTag));
    // Made before any download so that storeInWorkFolder has a folder to write into.
    createFolderIfNotExists(folderThumbs);

    const std::optional<QList<ThumbCandidate>> candidates = getFilesForThumbDownload();
    if (!candidates)
        return;

    const Loop thumbLoop{false, "event: DownloadThumb. START %lld from %lld. %s: %s",
                         "event: DownloadThumb. DONE %s: %s в %s", QStringLiteral(" картинка "),
                         QStringLiteral("error writing file: ")};
    const Loop wholeFileLoop{true, "event: DownloadFileASThumb. START %lld from %lld. %s: %s",
                             "event: DownloadFileASThumb. DONE %s: %s в %s", QStringLiteral(" файл как картинка "),
                             QStringLiteral("error writing file as thumb: ")};

    // Filled only by the first loop. The whole-file loop starts after every thumbnail has been
    // tried, and a stop in either loop skips the final DONE line.
    QList<ThumbCandidate> fallback;
    for (qsizetype i = 0; i < candidates->size(); ++i)
        if (downloadOne(thumbLoop, actionTag, candidates->at(i), i + 1, candidates->size(), &fallback) == Next::stop)
            return;
    // Counts start again from 1, out of fallback's size.
    for (qsizetype i = 0; i < fallback.size(); ++i)
        if (downloadOne(wholeFileLoop, actionTag, fallback.at(i), i + 1, fallback.size(), nullptr) == Next::stop)
            return;

    qCDebug(lcMain, "event: DownloadFileASThumb. DONE %s", qUtf8Printable(actionTag));
}

void downloadThumbsAsync(const QString &actionTag)
{
    // actionTag is captured by value because the block runs after this call has returned.
    queueDownloadThumbs().async([actionTag] { ServiceDownloadThumbs(actionTag); });
}

} // namespace tsy
