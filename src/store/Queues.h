#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QThreadPool;

namespace tsy
{

// A serial work queue: one thread of its own and a FIFO of jobs. Jobs run one
// after another in the order they were submitted, never together. The thread
// runs a Qt event loop, so a job may use timers or queued calls.
class SerialQueue
{
  public:
    explicit SerialQueue(const QString &label);
    // Waits for the running job and drops the ones not started yet.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const;
    // Appends a job; returns at once.
    void async(std::function<void()> job);
    // True when called from a job of this queue.
    bool isCurrent() const;

  private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The four shared serial queues, each created once at first use (safely from
// any thread) and kept until the process ends.
SerialQueue &queueSyncNotes();      // "app.tessary.sync_notes": every note synchronisation
SerialQueue &queueDownloadThumbs(); // "app.tessary.download_thumbs"
SerialQueue &queueDownloadAvas();   // "app.tessary.download_avas"
SerialQueue &queueAnalytics();      // "app.tessary.analytics": install/rating notifications

// The global user-initiated queue: a thread pool of its own allowing 64
// threads at once, because its jobs block on the network for minutes and a
// pool sized to the cores would starve them.
inline constexpr int userInitiatedMaxThreads = 64;
QThreadPool &userInitiatedPool();
// Submits a job to the user-initiated pool.
void runUserInitiated(std::function<void()> job);

// For the end of the process: waits until the four serial queues have run
// every job submitted so far and the user-initiated pool is idle, at most
// `budget` in all. False when work was still running when the budget ran out.
bool drainBackgroundWork(std::chrono::milliseconds budget);

} // namespace tsy
