#include "SyncDrain.h"

#include "api/UrlSession.h"
#include "platform/Log.h"
#include "store/Queues.h"

#include <QSemaphore>
#include <array>
#include <memory>

namespace tsy
{

namespace
{

// In this order: a sync run queues its thumbnail and avatar downloads
// before it ends.
std::array<SerialQueue *, 3> drainedQueues()
{
    return {&queueSyncNotes(), &queueDownloadThumbs(), &queueDownloadAvas()};
}

void cancelRunningTransfers()
{
    for (UrlSession *session : {&sessionLongTimeout(), &sessionWaitingForConnectivity(), &sessionDefault()})
        for (const TransferInfo &transfer : session->runningTransfers())
            session->cancelTransfer(transfer.taskId);
}

} // namespace

void waitForQueuedSyncWork()
{
    for (SerialQueue *queue : drainedQueues()) {
        Q_ASSERT(!queue->isCurrent());
        QSemaphore reached;
        queue->async([&reached] { reached.release(); });
        reached.acquire();
    }
}

bool drainQueuedSyncWork(std::chrono::milliseconds patience)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + patience;
    bool inTime = true;
    for (SerialQueue *queue : drainedQueues()) {
        Q_ASSERT(!queue->isCurrent());
        // Shared: a job still queued when this gives up waiting must not
        // release a semaphore that is gone.
        auto reached = std::make_shared<QSemaphore>();
        queue->async([reached] { reached->release(); });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() > 0 && reached->tryAcquire(1, static_cast<int>(left.count())))
            continue;
        if (inTime)
            qCWarning(lcMain, "queued sync work still runs after %lld ms; cancelling its transfers",
                      static_cast<long long>(patience.count()));
        inTime = false;
        do
            cancelRunningTransfers();
        while (!reached->tryAcquire(1, 100));
    }
    return inTime;
}

} // namespace tsy
