#include "SyncDrain.h"

#include "store/Queues.h"

#include <QSemaphore>

namespace tsy
{

void waitForQueuedSyncWork()
{
    // In this order: a sync run queues its thumbnail and avatar downloads
    // before it ends.
    for (SerialQueue *queue : {&queueSyncNotes(), &queueDownloadThumbs(), &queueDownloadAvas()}) {
        Q_ASSERT(!queue->isCurrent());
        QSemaphore reached;
        queue->async([&reached] { reached.release(); });
        reached.acquire();
    }
}

} // namespace tsy
