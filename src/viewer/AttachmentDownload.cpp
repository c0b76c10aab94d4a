/*
 * Starts one attachment download on a worker pool and passes each result of the blocking download
 * service to the caller's handler through a completion tied to a context object. The download
 * object is shared by that worker and the caller. The transfer id it learns from the first
 * positive result is what cancel() and progress() use, so both act only once the service has
 * reported it.
 */
#include "AttachmentDownload.h"

#include "api/UrlSession.h"
#include "platform/Completion.h"
#include "store/Queues.h"
#include "sync/FileDownload.h"

namespace tsy
{

AttachmentDownload::AttachmentDownload(const QString &fileId, const QString &destinationPath)
    : m_fileId(fileId), m_destination(destinationPath)
{
}

std::shared_ptr<AttachmentDownload> AttachmentDownload::start(const QString &fileId, const QString &fileName,
                                                              const QString &storageId, const QString &destinationPath,
                                                              QObject *context, Handler handler)
{
    // Built with new because the constructor is private, which make_shared could not reach.
    std::shared_ptr<AttachmentDownload> download(new AttachmentDownload(fileId, destinationPath));
    auto deliver = completeOn<Result<qint64>>(
        context, [download, handler = std::move(handler)](const Result<qint64> &result) { handler(download, result); });
    runUserInitiated([download, fileName, storageId, deliver] {
        ServiceDownloadFileToFolder(download->m_fileId, fileName, 0, storageId, download->m_destination,
                                 [&](const Result<qint64> &result) {
                                     // A positive value is the transfer id and is recorded before
                                     // the handler sees it; every value, positive or not, is then
                                     // passed on to the handler.
                                     if (result.ok() && result.value() > 0)
                                         download->onTaskStarted(result.value());
                                     deliver(result);
                                 });
    });
    return download;
}

void AttachmentDownload::onTaskStarted(qint64 taskId)
{
    // Written before the flag is read, as cancel() writes the flag before it
    // reads the id: one of the two always sees the other and cancels.
    m_taskId.store(taskId);
    if (m_cancelRequested.load())
        sessionDefault().cancelTransfer(taskId);
}

void AttachmentDownload::cancel()
{
    m_cancelRequested.store(true);
    if (const qint64 id = m_taskId.load(); id > 0)
        sessionDefault().cancelTransfer(id);
}

std::optional<double> AttachmentDownload::progress() const
{
    const qint64 id = m_taskId.load();
    if (id <= 0)
        return std::nullopt;
    // No share while the id is unknown, once the transfer has left the running list, or while its
    // expected size is not positive; e.g. 512 of 2048 bytes gives 0.25, and the result is clamped
    // to 0..1.
    for (const TransferInfo &transfer : sessionDefault().runningTransfers())
        if (transfer.taskId == id && transfer.bytesExpected > 0)
            return qBound(0.0, double(transfer.bytesReceived) / double(transfer.bytesExpected), 1.0);
    return std::nullopt;
}

} // namespace tsy
