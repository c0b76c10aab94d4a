/*
 * Checks the serial queues and the user-initiated pool that background work runs on. A SerialQueue
 * must run its jobs one at a time, in order, on one thread of its own with an event loop, and on
 * destruction wait for the running job while dropping those not started. The named shared queues
 * must each be made once, even on concurrent first use, and run independently.
 * drainBackgroundWork() must wait within its budget for queued and pool work, including work that
 * running jobs submit. Semaphores with timeouts mark the steps across threads, so a broken queue
 * fails a check instead of hanging the test.
 */
#include "TestEnv.h"
#include "store/Queues.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <thread>

using namespace tsy;

class TestQueues : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void jobsRunInOrderAndNeverOverlap()
    {
        SerialQueue queue(QStringLiteral("test.serial"));
        QSemaphore firstStarted, releaseFirst, secondDone;
        QStringList order;
        QMutex orderMutex;
        auto record = [&](const QString &step) {
            QMutexLocker lock(&orderMutex);
            order.append(step);
        };
        queue.async([&] {
            record(QStringLiteral("first start"));
            firstStarted.release();
            releaseFirst.acquire();
            record(QStringLiteral("first end"));
        });
        queue.async([&] {
            record(QStringLiteral("second"));
            secondDone.release();
        });
        QVERIFY(firstStarted.tryAcquire(1, 5000));
        // The first job is blocked: the second must wait for it.
        QVERIFY(!secondDone.tryAcquire(1, 200));
        releaseFirst.release();
        QVERIFY(secondDone.tryAcquire(1, 5000));
        QCOMPARE(order,
                 (QStringList{QStringLiteral("first start"), QStringLiteral("first end"), QStringLiteral("second")}));
    }

    void manyJobsKeepSubmissionOrderOnOneThread()
    {
        SerialQueue queue(QStringLiteral("test.many"));
        QList<int> seen;
        QSet<QThread *> threads;
        std::atomic<int> running{0};
        std::atomic<int> maxRunning{0};
        QSemaphore done;
        const int jobs = 500;
        for (int i = 0; i < jobs; ++i) {
            // Each job counts how many jobs are running at once and which thread runs it; a
            // maximum of 1 and a single thread prove serial execution.
            queue.async([&, i] {
                const int now = ++running;
                maxRunning = std::max(maxRunning.load(), now);
                seen.append(i); // only ever touched by the queue's thread
                threads.insert(QThread::currentThread());
                --running;
                done.release();
            });
        }
        QVERIFY(done.tryAcquire(jobs, 10000));
        QCOMPARE(maxRunning.load(), 1);
        QCOMPARE(threads.size(), 1);
        // The queue's thread is never the test's thread.
        QVERIFY(!threads.contains(QThread::currentThread()));
        for (int i = 0; i < jobs; ++i)
            QCOMPARE(seen[i], i);
    }

    void jobsMayUseTheQueuesEventLoop()
    {
        SerialQueue queue(QStringLiteral("test.timer"));
        QSemaphore fired;
        bool onQueue = false;
        queue.async([&] {
            // The timer fires only if the queue's thread runs an event loop, and it fires on that
            // thread, so isCurrent() is true there and false on the test thread.
            QTimer::singleShot(10, [&] {
                onQueue = queue.isCurrent();
                fired.release();
            });
        });
        QVERIFY(fired.tryAcquire(1, 5000));
        QVERIFY(onQueue);
        QVERIFY(!queue.isCurrent());
    }

    void destructionWaitsForTheRunningJob()
    {
        QSemaphore started;
        std::atomic<bool> finished{false};
        std::atomic<bool> laterRan{false};
        {
            SerialQueue queue(QStringLiteral("test.teardown"));
            queue.async([&] {
                started.release();
                QThread::msleep(100);
                finished = true;
            });
            queue.async([&] { laterRan = true; });
            // Once the first job has started, the queue is destroyed while that job sleeps and the
            // second waits.
            QVERIFY(started.tryAcquire(1, 5000));
        }
        QVERIFY(finished);
        QVERIFY(!laterRan); // jobs not started yet are dropped
    }

    void sharedQueuesAreMadeOnceWithTheirLabels()
    {
        // First use from many threads at once still makes one queue.
        QList<SerialQueue *> seen(16, nullptr);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 16; ++i) {
            // Sixteen threads ask for the queue at once; every one must get the same address.
            threads.emplace_back(QThread::create([&seen, i] { seen[i] = &queueDownloadAvas(); }));
            threads.back()->start();
        }
        for (auto &t : threads)
            QVERIFY(t->wait(5000));
        for (SerialQueue *q : seen)
            QCOMPARE(q, &queueDownloadAvas());

        QCOMPARE(queueSyncNotes().label(), QStringLiteral("app.tessary.sync_notes"));
        QCOMPARE(queueDownloadThumbs().label(), QStringLiteral("app.tessary.download_thumbs"));
        QCOMPARE(queueDownloadAvas().label(), QStringLiteral("app.tessary.download_avas"));
        QCOMPARE(queueAnalytics().label(), QStringLiteral("app.tessary.analytics"));
        QCOMPARE(&queueSyncNotes(), &queueSyncNotes());
        QVERIFY(&queueSyncNotes() != &queueAnalytics());

        // The shared queues run independently: a blocked one holds up no other.
        QSemaphore release, otherRan, blockedRan;
        // The sync queue is held blocked while the analytics job still runs, proving each shared
        // queue has its own thread.
        queueSyncNotes().async([&] {
            release.acquire();
            blockedRan.release();
        });
        queueAnalytics().async([&] { otherRan.release(); });
        QVERIFY(otherRan.tryAcquire(1, 5000));
        release.release();
        QVERIFY(blockedRan.tryAcquire(1, 5000));
    }

    void userInitiatedPoolRunsSixteenBlockedJobsAtOnce()
    {
        QCOMPARE(userInitiatedPool().maxThreadCount(), userInitiatedMaxThreads);
        QCOMPARE(userInitiatedMaxThreads, 64);
        const int jobs = 16;
        QSemaphore started, release, finished;
        for (int i = 0; i < jobs; ++i) {
            // Sixteen jobs each block until released; all of them starting proves the pool runs at
            // least sixteen at once.
            runUserInitiated([&] {
                started.release();
                release.acquire();
                finished.release();
            });
        }
        // All sixteen are running (and blocked) at the same time.
        QVERIFY(started.tryAcquire(jobs, 10000));
        release.release(jobs);
        QVERIFY(finished.tryAcquire(jobs, 10000));
    }

    void drainingWaitsForSubmittedWorkWithinItsBudget()
    {
        using namespace std::chrono_literals;
        QSemaphore release;
        std::atomic<bool> queuedJobRan{false};
        queueAnalytics().async([&] { release.acquire(); });
        queueAnalytics().async([&] { queuedJobRan = true; });
        runUserInitiated([&] { release.acquire(); });

        // With two jobs blocked, a 100 ms budget runs out: the drain returns false and the job
        // queued behind the blocked one has not run.
        QVERIFY(!drainBackgroundWork(100ms));
        QVERIFY(!queuedJobRan);

        // Releasing both blocked jobs lets the drain finish and leaves the pool with no active
        // thread.
        release.release(2);
        QVERIFY(drainBackgroundWork(10s));
        QVERIFY(queuedJobRan);
        QCOMPARE(userInitiatedPool().activeThreadCount(), 0);
    }

    // A sync that ends during the drain starts downloads on another queue:
    // the drain waits for those too, as the store must not go before them.
    void drainingWaitsForTheWorkThatRunningJobsSubmit()
    {
        using namespace std::chrono_literals;
        QSemaphore release;
        std::atomic<bool> laterJobRan{false};
        queueSyncNotes().async([&] {
            release.acquire();
            queueDownloadAvas().async([&] {
                QThread::msleep(200);
                laterJobRan = true;
            });
        });
        // The sync job is released 100 ms into the drain and then queues a 200 ms download job; a
        // true result with laterJobRan set shows the drain waited for that job too.
        std::thread releaser([&] {
            std::this_thread::sleep_for(100ms);
            release.release();
        });
        QVERIFY(drainBackgroundWork(10s));
        QVERIFY(laterJobRan);
        releaser.join();
    }
};

TSY_TEST_MAIN(TestQueues)
#include "tst_queues.moc"
