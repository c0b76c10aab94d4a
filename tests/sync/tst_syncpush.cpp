// A "sync_notes" push that arrives while a run is going on queues one more
// run after it; runs never overlap at the service.

#include "SyncTestSupport.h"
#include "sync/ViewModelGw.h"

#include <QSignalSpy>

using namespace tsy;
using namespace tsy::synctest;
using testservice::Answer;

class TestSyncPush : public QObject
{
    Q_OBJECT

    SignedInService m_service;

  private Q_SLOTS:
    // Thumbnail and avatar downloads started by a run end before the next test.
    void cleanup() { QVERIFY(drainWorkQueues()); }

    void initTestCase()
    {
        QVERIFY(m_service.start());
        startSyncEngine();
    }

    void pushDuringARunQueuesOneMore()
    {
        testservice::TestService &service = m_service.service;
        clearStore();
        const QString userId = signInNewAccount(service);

        // The run of the new connection waits at the service.
        service.script("POST", "/api/sync_notes", Answer::model().held());
        ViewModelGw gateway;
        gateway.connect();
        QVERIFY(service.waitForHeld(1, 10000));
        QVERIFY(gateway.isSyncing());
        QVERIFY(service.waitUntil([&] { return service.openGatewayConnections(userId) == 1; }));

        // Another client changed the notes: the push queues a run behind this one.
        QVERIFY(service.model().putNote(userId, noteRecord(newId(userId), "from B")));
        QTest::qWait(300);
        QCOMPARE(service.requests("/api/sync_notes").size(), 1); // still waiting for the first

        const auto released = testservice::Clock::now();
        service.releaseAll();
        QVERIFY(service.waitForRequests("/api/sync_notes", 2, 10000));
        QVERIFY(service.waitUntil([&] { return allRows<Notes>().size() == 1; }, 10000));
        QVERIFY(service.waitUntil([&] { return !gateway.isSyncing(); }, 10000));
        const auto requests = service.requests("/api/sync_notes");
        QCOMPARE(requests.size(), 2);
        // The second started only once the first was answered. (The service's
        // in-flight count would also see the profile refresh that every opened
        // connection starts beside its sync, so it proves nothing here.)
        QVERIFY(requests[1].arrival >= released);
        QCOMPARE(allRows<Notes>().first().title, QString("from B"));
        gateway.disconnect(QStringLiteral("test over"));
    }
};

TSY_TEST_MAIN(TestSyncPush)
#include "tst_syncpush.moc"
