/*
 * Tests completeOn, which wraps a callback so that calling the result from any thread runs the
 * callback later on the thread of a given QObject context. The queued call is dropped if that
 * context is destroyed first. Each test makes the call from a std::thread and then lets the
 * context's thread process its events. Only then does it check what ran, on which thread and with
 * which arguments.
 */
#include "TestEnv.h"
#include "platform/Completion.h"

#include <QThread>
#include <memory>
#include <thread>

using namespace tsy;

class TestCompletion : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    // Called from another thread, the completion runs later on the
    // context's thread with its arguments, once per call.
    void runsOnTheContextsThread()
    {
        QObject context;
        QList<std::pair<QThread *, QString>> calls;
        const auto done = completeOn<int, const QString &>(&context, [&](int n, const QString &text) {
            calls.append({QThread::currentThread(), text.repeated(n)});
        });
        std::thread([&] {
            done(2, QStringLiteral("ab"));
            done(1, QStringLiteral("c"));
        }).join();
        // Nothing has run yet, though the calling thread has finished: delivery waits for this
        // thread's event loop, which QTRY_COMPARE then spins.
        QVERIFY(calls.isEmpty());
        QTRY_COMPARE(calls.size(), 2);
        QCOMPARE(calls[0].first, QThread::currentThread());
        QCOMPARE(calls[0].second, QStringLiteral("abab"));
        QCOMPARE(calls[1].second, QStringLiteral("c"));
    }

    void droppedOnceTheContextIsGone_data()
    {
        QTest::addColumn<bool>("goneBeforeTheCall");
        QTest::newRow("gone before the call") << true;
        QTest::newRow("gone before delivery") << false;
    }

    void droppedOnceTheContextIsGone()
    {
        QFETCH(bool, goneBeforeTheCall);
        auto context = std::make_unique<QObject>();
        bool ran = false;
        const auto done = completeOn<>(context.get(), [&] { ran = true; });
        if (goneBeforeTheCall)
            context.reset();
        std::thread(done).join();
        // In the second row the context dies here, after the call but before delivery. In the
        // first row, reset on an already empty pointer does nothing.
        context.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);
    }

    // A context on a worker thread gets its completion there.
    void aWorkerThreadContext()
    {
        QThread worker;
        worker.start();
        QObject context;
        context.moveToThread(&worker);
        // Atomic because the worker thread writes it while this thread polls it.
        std::atomic<QThread *> ranOn = nullptr;
        completeOn<>(&context, [&] { ranOn = QThread::currentThread(); })();
        QTRY_COMPARE(ranOn.load(), &worker);
        worker.quit();
        worker.wait();
    }
};

TSY_TEST_MAIN(TestCompletion)
#include "tst_completion.moc"
