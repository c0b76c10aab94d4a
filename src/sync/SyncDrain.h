#pragma once

namespace tsy
{

// Blocks until every job queued so far on the sync queue, and then on the
// thumbnail and avatar queues (which a sync run feeds), has run. Call it from
// none of those queues.
void waitForQueuedSyncWork();

} // namespace tsy
