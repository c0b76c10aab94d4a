#include "GatewayTestSupport.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "TestTiming.h"
#include "TransferTestSupport.h"
#include "store/Queues.h"
#include "sync/ViewModelGw.h"

#include <QThreadPool>

using namespace tsy;
using namespace tsy::transfertest;
using std::chrono::milliseconds;
using testservice::Clock;
using testservice::GatewayAnswer;
using testservice::TestService;

// The reconnect delays of the gateway client, measured at the service.
class TestGatewayReconnect : public QObject
{
    Q_OBJECT

    SignedInService m_env;
    RecordingSyncRunner m_syncs;

    QList<Clock::time_point> upgradeArrivals() const
    {
        QList<Clock::time_point> times;
        for (const auto &r : upgrades())
            times << r.arrival;
        return times;
    }

    QList<testservice::RecordedRequest> upgrades() const
    {
        return m_env.service.requests(QStringLiteral("/api/gw"));
    }

    static qint64 msBetween(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration_cast<milliseconds>(to - from).count();
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.start());
        m_syncs.install();
    }

    void init() { m_env.service.clearRequests(); }
    // Profile refreshes of the opened connections must end before the
    // application object goes away.
    void cleanup() { userInitiatedPool().waitForDone(10000); }

    // The first attempt of the process hangs in its handshake: it fails
    // after 10 s, and, no connection having opened yet, the next attempt
    // follows 2 s later.
    void heldHandshakeFailsAndTheFirstRetryWaitsTwoSeconds()
    {
        ViewModelGw gw;
        m_env.service.scriptGateway(GatewayAnswer::delayed(std::chrono::seconds(13)));
        const auto start = Clock::now();
        gw.connect();
        QVERIFY(TestService::waitUntil([&] { return gw.isConnected() == WsStatus::failed; }, 15000));
        const auto failed = Clock::now();
        const qint64 openingMs = msBetween(start, failed);
        // Given up after its 10 s, long before the service would have answered.
        QVERIFY2(openingMs > 9500 && openingMs < 12500, qPrintable(QString::number(openingMs)));

        QVERIFY(TestService::waitUntil([&] { return gw.isConnected() == WsStatus::connected; }, 5000));
        const auto arrivals = upgradeArrivals();
        QCOMPARE(arrivals.size(), 2);
        const qint64 waitedMs = msBetween(failed, arrivals[1]);
        // Two seconds, not one: the lower bound tells them apart; a busy machine may add to it.
        QVERIFY2(waitedMs > 1800 && waitedMs < 4000, qPrintable(QString::number(waitedMs)));
    }

    // After a connection has opened, consecutive failures wait 1, 2, 3, 4
    // and then 1 s again.
    void failuresAfterAnOpenWaitOneToFourSeconds()
    {
        ViewModelGw gw;
        gw.connect();
        QVERIFY(TestService::waitUntil([&] { return gw.isConnected() == WsStatus::connected; }));
        m_env.service.clearRequests();
        for (int i = 0; i < 4; ++i)
            m_env.service.scriptGateway(GatewayAnswer::refuse(503));

        const test::LogCapture log;
        const auto dropped = Clock::now();
        m_env.service.dropGateway(m_env.userId);
        // 11 s of waits, and five handshakes that a sanitizer build on a
        // busy machine slows down: the waits themselves are checked below.
        QVERIFY(TestService::waitUntil([&] { return upgradeArrivals().size() == 5; }, 60000));
        QVERIFY(TestService::waitUntil([&] { return gw.isConnected() == WsStatus::connected; }));

        // A wait runs from the refusal of one attempt (or the drop) to the
        // next connection, without that connection's TLS handshake.
        const auto attempts = upgrades();
        QList<qint64> waits{msBetween(dropped, attempts[0].connected)};
        for (int i = 1; i < attempts.size(); ++i)
            waits << msBetween(attempts[i - 1].arrival, attempts[i].connected);
        // Each wait is at least its delay; the delays grow and then start
        // again at one second (bounds and order: a busy machine adds to
        // every wait, never takes from one).
        const QList<qint64> expected{1000, 2000, 3000, 4000, 1000};
        const QString shown = [&] {
            QStringList texts;
            for (qint64 wait : waits)
                texts << QString::number(wait);
            return texts.join(QStringLiteral(", ")) + QStringLiteral(" ms");
        }();
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(waits[i] > expected[i] - 150 && waits[i] < expected[i] + test::allowedLateness(2000),
                     qPrintable(shown));
        QVERIFY2(waits[4] < waits[3], qPrintable(shown));
        QCOMPARE(m_env.service.openGatewayConnections(m_env.userId), 1);
        // The five failures in a row are said once; the rest are debug lines.
        QCOMPARE(log.count(QStringLiteral("WS: disconnected: ")), 1);
        QCOMPARE(log.count(QStringLiteral("WS: still disconnected: ")), 4);
        // Once a connection opened, the next failure is said again.
        m_env.service.dropGateway(m_env.userId);
        QVERIFY(TestService::waitUntil([&] { return log.count(QStringLiteral("WS: disconnected: ")) == 2; }));
        QVERIFY(TestService::waitUntil([&] { return gw.isConnected() == WsStatus::connected; }, 10000));
    }
};

TSY_TEST_MAIN(TestGatewayReconnect)
#include "tst_gateway_reconnect.moc"
