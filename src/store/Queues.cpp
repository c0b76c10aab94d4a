#include "Queues.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tsy
{

namespace
{

// Jobs submitted and not yet run or dropped, across every queue and the
// pool. A job that submits another does so before it ends, so the count
// reaches zero only when no work is left anywhere.
std::mutex pendingMutex;
std::condition_variable pendingIdle;
qint64 pendingJobs = 0;

// Counts one job from its submission until the job (or its dropped copy) is
// destroyed: held by the functor that runs it.
class PendingJob
{
  public:
    PendingJob()
    {
        const std::lock_guard lock(pendingMutex);
        ++pendingJobs;
    }
    PendingJob(const PendingJob &) = delete;
    PendingJob &operator=(const PendingJob &) = delete;
    ~PendingJob()
    {
        const std::lock_guard lock(pendingMutex);
        if (--pendingJobs == 0)
            pendingIdle.notify_all();
    }
};

std::function<void()> counted(std::function<void()> job)
{
    return [pending = std::make_shared<PendingJob>(), job = std::move(job)] { job(); };
}

} // namespace

struct SerialQueue::Private {
    std::atomic<bool> stopping{false};
    QString label;
    QThread thread;
    QObject context; // lives on the queue's thread; posted jobs run in its event loop
};

SerialQueue::SerialQueue(const QString &label) : d(std::make_unique<Private>())
{
    d->label = label;
    d->thread.setObjectName(label);
    d->context.moveToThread(&d->thread);
    d->thread.start();
}

SerialQueue::~SerialQueue()
{
    Q_ASSERT_X(!isCurrent(), "~SerialQueue", "a queue cannot be destroyed from its own job");
    d->stopping = true; // jobs posted but not started are skipped
    d->thread.quit();
    d->thread.wait();
    // The thread has ended, so its context object (and the jobs still posted
    // to it) can be destroyed here.
}

QString SerialQueue::label() const
{
    return d->label;
}

void SerialQueue::async(std::function<void()> job)
{
    // Posted events of one priority are delivered in posting order: a FIFO.
    QMetaObject::invokeMethod(
        &d->context,
        [stopping = &d->stopping, job = counted(std::move(job))] {
            if (!*stopping)
                job();
        },
        Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == &d->thread;
}

// The shared queues and the pool are never destroyed: a job still blocked on
// the network at exit must not hold up the end of the process.

SerialQueue &queueSyncNotes()
{
    static SerialQueue *const queue = new SerialQueue(QStringLiteral("app.tessary.sync_notes"));
    return *queue;
}

SerialQueue &queueDownloadThumbs()
{
    static SerialQueue *const queue = new SerialQueue(QStringLiteral("app.tessary.download_thumbs"));
    return *queue;
}

SerialQueue &queueDownloadAvas()
{
    static SerialQueue *const queue = new SerialQueue(QStringLiteral("app.tessary.download_avas"));
    return *queue;
}

SerialQueue &queueAnalytics()
{
    static SerialQueue *const queue = new SerialQueue(QStringLiteral("app.tessary.analytics"));
    return *queue;
}

QThreadPool &userInitiatedPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(userInitiatedMaxThreads);
        return p;
    }();
    return *pool;
}

void runUserInitiated(std::function<void()> job)
{
    userInitiatedPool().start(counted(std::move(job)));
}

// Waits for quiet, not only for the jobs submitted so far: see pendingJobs.
bool drainBackgroundWork(std::chrono::milliseconds budget)
{
    // Not only the jobs submitted so far: a sync that ends during the wait
    // starts the thumbnail and avatar downloads, and those must end too.
    const QDeadlineTimer deadline(budget);
    {
        std::unique_lock lock(pendingMutex);
        if (!pendingIdle.wait_for(lock, budget, [] { return pendingJobs == 0; }))
            return false;
    }
    // The pool's threads finish their bookkeeping just after their last job.
    // They stay, idle: waitForDone() would end them, and a thread that ended
    // runs its exit handlers (OpenSSL's, freeing its per-thread state) after
    // the wait is over, while the process may already be ending and OpenSSL
    // cleaning up for good.
    while (userInitiatedPool().activeThreadCount() > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace tsy
