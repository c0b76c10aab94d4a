#include "Queues.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>

namespace tsy
{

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
        [stopping = &d->stopping, job = std::move(job)] {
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
    userInitiatedPool().start(std::move(job));
}

bool drainBackgroundWork(std::chrono::milliseconds budget)
{
    QDeadlineTimer deadline(budget);
    // Jobs run in submission order, so once a marker job has run every job
    // submitted before it has finished.
    auto markers = std::make_shared<QSemaphore>();
    SerialQueue *const queues[] = {&queueSyncNotes(), &queueDownloadThumbs(), &queueDownloadAvas(), &queueAnalytics()};
    for (SerialQueue *queue : queues)
        queue->async([markers] { markers->release(); });
    if (!markers->tryAcquire(int(std::size(queues)), int(deadline.remainingTime())))
        return false;
    return userInitiatedPool().waitForDone(int(deadline.remainingTime()));
}

} // namespace tsy
