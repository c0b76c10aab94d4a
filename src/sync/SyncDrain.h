#pragma once

#include <chrono>

namespace tsy
{

// Blocks until every job queued so far on the sync queue, and then on the
// thumbnail and avatar queues (which a sync run feeds), has run. Call it from
// none of those queues.
void waitForQueuedSyncWork();

// The same with a bound for a hanging service: once `patience` has passed,
// every transfer still running is cancelled (its job ends as cancelled), and
// so is any transfer those jobs start later, until the queues have run what
// was queued. True when everything ended within `patience`.
bool drainQueuedSyncWork(std::chrono::milliseconds patience);

} // namespace tsy
