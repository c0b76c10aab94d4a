/*
 * Tests ViewModelGw against the loopback test service: the handshake headers, what follows an
 * opened connection, how pushed text and binary frames are handled, the ping interval, replacing a
 * connection, closing on sign-out, and refusals with 401. Each test gets a new ViewModelGw in
 * init(). cleanup() destroys it, then waits until the service counts no open gateway connection
 * and the user-initiated pool is idle, so one test's connections and requests do not leak into the
 * next. Syncs the client starts are recorded by m_syncs; tests read their tags and end them with
 * finishAll. The service keeps every gateway connection of the process, so connections() drops the
 * ones from earlier tests using the count init() stored.
 */
#include "GatewayTestSupport.h"
#include "TestEnv.h"
#include "TransferTestSupport.h"
#include "platform/WebSocketClient.h"
#include "store/AppInfo.h"
#include "store/Queues.h"
#include "sync/ViewModelGw.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

using namespace tsy;
using namespace tsy::transfertest;
using testservice::GatewayAnswer;
using testservice::TestService;

class TestGateway : public QObject
{
    Q_OBJECT

    SignedInService m_env;
    RecordingSyncRunner m_syncs;
    // Held by pointer so init() can build a new client for each test and cleanup() can destroy it
    // before waiting for the service to see its connection close.
    std::unique_ptr<ViewModelGw> m_gw;
    qsizetype m_earlierConnections = 0; // accepted by the service in earlier tests

    // The connections the service accepted during this test.
    QList<testservice::GatewayConnection> connections() const
    {
        // For example, if earlier tests left 5 recorded connections, this test's first connection
        // becomes index 0 here, which is why the tests can use all[0] and last().
        return m_env.service.gatewayConnections().mid(m_earlierConnections);
    }

    bool waitConnected()
    {
        // Both sides must agree: the client reports connected and the service counts exactly one
        // open connection. A test therefore does not go on while a replaced socket is still
        // counted, or before the service has registered the new one.
        return TestService::waitUntil(
            [&] { return m_gw->isConnected() == WsStatus::connected && m_env.service.openGatewayConnections() == 1; });
    }

    // Counts only requests recorded since cleanup() last cleared them, which includes the one
    // refresh that every opened connection sends.
    qsizetype profileRequests() const { return m_env.service.requests(QStringLiteral("/api/get_profile")).size(); }

  private Q_SLOTS:
    void initTestCase()
    {
        // The service and sign-in are set up once; each test only restores the token in init().
        QVERIFY(m_env.start());
        // Installed once for the whole case; init() only clears what was recorded.
        m_syncs.install();
    }

    void init()
    {
        // The token is restored on every run because the sign-out, empty-token and 401 tests leave
        // it empty.
        StorageUser().setAppToken(m_env.token);
        m_syncs.clear();
        // This snapshot is the offset that connections() slices from.
        m_earlierConnections = m_env.service.gatewayConnections().size();
        m_gw = std::make_unique<ViewModelGw>();
    }

    void cleanup()
    {
        // The client must go first, or the wait below would never see the connection count fall to
        // zero.
        m_gw.reset();
        TestService::waitUntil([&] { return m_env.service.openGatewayConnections() == 0; });
        // Profile refreshes still under way belong to this test.
        userInitiatedPool().waitForDone(10000);
        // Cleared after the pool has drained, so a late profile request cannot be counted in the
        // next test.
        m_env.service.clearRequests();
    }

    void handshakeCarriesTheAppHeaders()
    {
        // An install id is present, yet the handshake must not carry it (see the InstallID check
        // below).
        writeSetting(keyInstallId, QStringLiteral("install-xyz"));
        m_gw->connect();
        QVERIFY(waitConnected());
        const auto connection = connections().last();
        QCOMPARE(connection.userId, m_env.userId);
        QCOMPARE(connection.header("AppVersion"), appVersion().toUtf8());
        QCOMPARE(connection.header("Platform"), QByteArray("3"));
        QCOMPARE(connection.header("Authorization"), "Bearer " + m_env.token.toUtf8());
        // The expected origin is the wss scheme with the loopback address and the service's own
        // port.
        QCOMPARE(connection.header("Origin"), "wss://127.0.0.1:" + QByteArray::number(m_env.service.port()));
        QCOMPARE(connection.header("Sec-WebSocket-Extensions"), WebSocketClient::deflateOffer);
        QVERIFY(!connection.hasHeader("InstallID"));
        QVERIFY(!connection.hasHeader("Sec-WebSocket-Protocol"));
    }

    // An opened connection: connected, then a sync tagged
    // "websocketDidConnect" with isSyncing raised until it ends, and a
    // profile refresh. Every change is announced on the main thread.
    void openedConnectionSyncsAndRefreshesTheProfile_data()
    {
        QTest::addColumn<bool>("syncSucceeds");
        QTest::newRow("sync succeeds") << true;
        QTest::newRow("sync fails") << false;
    }
    void openedConnectionSyncsAndRefreshesTheProfile()
    {
        QFETCH(bool, syncSucceeds);
        QStringList changes;
        bool offMain = false;
        auto note = [&](const QString &what) {
            // The flag latches: a single signal delivered off the main thread fails the test, even
            // if later signals arrive on it.
            offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
            changes << what;
        };
        connect(m_gw.get(), &ViewModelGw::isConnectedChanged, this,
                [&](WsStatus s) { note(QStringLiteral("connected=%1").arg(int(s))); });
        connect(m_gw.get(), &ViewModelGw::isSyncingChanged, this,
                [&](bool v) { note(QStringLiteral("syncing=%1").arg(v)); });
        LogCapture log;

        m_gw->connect();
        QVERIFY(waitConnected());
        QVERIFY(TestService::waitUntil([&] { return m_gw->isSyncing(); }));
        QCOMPARE(m_syncs.tags(), QStringList{QStringLiteral("websocketDidConnect")});
        QVERIFY(m_env.service.waitForRequests(QStringLiteral("/api/get_profile"), 1));
        QCOMPARE(m_gw->sleepCounter(), 0);

        // The sync ends with either result; isSyncing must fall in both cases, and only the
        // success log line differs.
        m_syncs.finishAll(syncSucceeds ? packedSuccess : packResult(TsyError::undefined));
        QVERIFY(TestService::waitUntil([&] { return !m_gw->isSyncing(); }));
        // The exact list also shows that each change was announced once and in this order.
        QCOMPARE(changes, (QStringList{QStringLiteral("connected=1"), QStringLiteral("syncing=1"),
                                       QStringLiteral("syncing=0")}));
        QVERIFY(!offMain);
        QCOMPARE(log.contains(QStringLiteral("синк заметок прошел успешно")), syncSucceeds);
        QVERIFY(log.contains(QStringLiteral("WS: websocketDidConnect")));
    }

    void textCommandsAreMatchedExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("syncTags");
        QTest::addColumn<int>("profiles"); // profile requests caused by the message
        // Matching is exact: changes in case, a trailing blank or a trailing line feed all stop
        // the command from running.
        const QStringList none;
        const QStringList one{QStringLiteral("websocketDidReceiveMessage")};
        QTest::newRow("sync_notes") << QStringLiteral("sync_notes") << one << 0;
        QTest::newRow("upper case") << QStringLiteral("SYNC_NOTES") << none << 0;
        QTest::newRow("trailing blank") << QStringLiteral("sync_notes ") << none << 0;
        QTest::newRow("trailing line feed") << QStringLiteral("sync_notes\n") << none << 0;
        // A sync_profile text starts no sync, but it adds one profile request to the count.
        QTest::newRow("sync_profile") << QStringLiteral("sync_profile") << none << 1;
        QTest::newRow("other text") << QStringLiteral("hello") << none << 0;
    }
    void textCommandsAreMatchedExactly()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, syncTags);
        QFETCH(int, profiles);
        m_gw->connect();
        QVERIFY(waitConnected());
        QVERIFY(m_env.service.waitForRequests(QStringLiteral("/api/get_profile"), 1));
        m_syncs.clear();
        LogCapture log;

        // The connect itself has already caused one profile request; the test waited for it above,
        // so it is not mistaken for one caused by the message.
        QCOMPARE(m_env.service.pushText(m_env.userId, text), 1);
        // A profile refresh sent after it shows that the message was handled.
        QCOMPARE(m_env.service.pushText(m_env.userId, QStringLiteral("sync_profile")), 1);
        // The expected count is one request from the connect, one from the sync_profile marker and
        // any caused by the text. For example, the sync_profile row waits for 1 + 1 + 1 = 3.
        QVERIFY(m_env.service.waitForRequests(QStringLiteral("/api/get_profile"), 2 + profiles));
        // Gives an extra sync or profile request, arriving late, time to show before the exact
        // counts are checked.
        QTest::qWait(100);
        QCOMPARE(m_syncs.tags(), syncTags);
        QCOMPARE(profileRequests(), 2 + profiles);
        // Every text is logged, whether it matched a command or not.
        QVERIFY(log.contains(QStringLiteral("WS: websocketDidReceiveMessage ") + text));
    }

    void binaryFramesOnlyLog()
    {
        m_gw->connect();
        QVERIFY(waitConnected());
        QVERIFY(m_env.service.waitForRequests(QStringLiteral("/api/get_profile"), 1));
        m_syncs.clear();
        LogCapture log;
        // The binary payload spells a command, but no sync may start from it. Its 10 bytes match
        // the log line checked below.
        QCOMPARE(m_env.service.pushBinary(m_env.userId, QByteArray("sync_notes")), 1);
        QCOMPARE(m_env.service.pushText(m_env.userId, QStringLiteral("sync_profile")), 1);
        QVERIFY(m_env.service.waitForRequests(QStringLiteral("/api/get_profile"), 2));
        QVERIFY(m_syncs.tags().isEmpty());
        QVERIFY(log.contains(QStringLiteral("WS: websocketDidReceiveData 10 bytes")));
    }

    void pingsEveryFiveSeconds()
    {
        m_gw->connect();
        QVERIFY(waitConnected());
        // The 12 s timeout leaves room for two 5 s intervals plus slack.
        QVERIFY(TestService::waitUntil([&] { return connections().last().pings.size() >= 2; }, 12000));
        const auto connection = connections().last();
        using std::chrono::milliseconds;
        const auto first = std::chrono::duration_cast<milliseconds>(connection.pings[0] - connection.opened).count();
        const auto second = std::chrono::duration_cast<milliseconds>(connection.pings[1] - connection.pings[0]).count();
        // The first interval runs from the open; the second runs between the two pings. Both must
        // fall within 4.5 to 5.6 s.
        QVERIFY2(first > 4500 && first < 5600, qPrintable(QString::number(first)));
        QVERIFY2(second > 4500 && second < 5600, qPrintable(QString::number(second)));
        QCOMPARE(connection.pingPayloads[0], QByteArray());
    }

    // connect() while connected: the new connection replaces the old one,
    // which is dropped without a close frame and reports nothing more.
    void connectWhileConnectedReplacesTheConnection()
    {
        m_gw->connect();
        QVERIFY(waitConnected());
        // The spy starts after the first connection is up, so it only sees changes caused by the
        // second connect().
        QSignalSpy stateChanges(m_gw.get(), &ViewModelGw::isConnectedChanged);
        const WebSocketClient *first = m_gw->socket();
        m_gw->connect();
        QVERIFY(TestService::waitUntil([&] {
            const auto all = connections();
            return all.size() == 2 && !all[0].open && all[1].open;
        }));
        QVERIFY(m_gw->socket() != first);
        QTest::qWait(2500); // longer than any reconnect delay
        const auto all = connections();
        QCOMPARE(all.size(), 2);
        // No close code recorded means the client sent no close frame for the replaced connection.
        QCOMPARE(all[0].clientCloseCode, std::nullopt);
        QCOMPARE(m_env.service.openGatewayConnections(), 1);
        // The replacement is invisible to listeners: the status never leaves connected.
        QCOMPARE(stateChanges.count(), 0);
        QCOMPARE(m_gw->isConnected(), WsStatus::connected);
        // Each opened connection starts its own sync, so there are two tags.
        QCOMPARE(m_syncs.tags(),
                 (QStringList{QStringLiteral("websocketDidConnect"), QStringLiteral("websocketDidConnect")}));
    }

    // After a sign-out: the close goes out with 1000, and the reconnect that
    // follows stops at the missing token.
    void disconnectClosesWithNormalClosure()
    {
        m_gw->connect();
        QVERIFY(waitConnected());
        LogCapture log;
        // The token is emptied before disconnect(), so the reconnect that follows finds no token
        // and opens nothing.
        StorageUser().setAppToken(QString());
        m_gw->disconnect(QStringLiteral("WS: SheetSettings ServiceSignOut -> disconnect"));
        QVERIFY(TestService::waitUntil([&] { return !connections().last().open; }));
        QCOMPARE(connections().last().clientCloseCode, std::optional<int>(1000));
        QVERIFY(TestService::waitUntil([&] { return m_gw->isConnected() == WsStatus::failed; }));
        QVERIFY(TestService::waitUntil(
            [&] { return log.contains(QStringLiteral("WS: new connection DISABLED because of empty token")); }));
        QVERIFY(log.contains(QStringLiteral("WS: SheetSettings ServiceSignOut -> disconnect")));
        // Only the first connection exists, so no new handshake reached the service.
        QCOMPARE(connections().size(), 1);
    }

    void emptyTokenOpensNothing()
    {
        StorageUser().setAppToken(QString());
        LogCapture log;
        m_gw->disconnect(QStringLiteral("WS: SheetOnBoarding onAppear -> disconnect")); // before any connect
        m_gw->connect();
        QTest::qWait(300);
        QVERIFY(!m_gw->socket());
        // With no token, no socket is made and the status stays at connecting, not failed. The
        // next check shows that no upgrade request reached the service.
        QCOMPARE(m_gw->isConnected(), WsStatus::connecting);
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/gw")).size(), 0);
        QVERIFY(log.contains(QStringLiteral("WS: new connection DISABLED because of empty token")));
        QVERIFY(log.contains(QStringLiteral("WS: SheetOnBoarding onAppear -> disconnect")));
    }

    // A 401 refusal signs the user out of the gateway; after a new sign-in a
    // connection opens and lowers the flag, so that a later refusal shows
    // the sign-in screen again.
    void refusedTokenStopsAndRaisesTheSignInFlag()
    {
        QSignalSpy flag(m_gw.get(), &ViewModelGw::isSigninWsConnect401Changed);
        // The scripted answer applies to the next upgrade request only.
        m_env.service.scriptGateway(GatewayAnswer::refuse(401));
        m_gw->connect();
        QVERIFY(TestService::waitUntil([&] { return m_gw->isSigninWsConnect401(); }));
        QVERIFY(TestService::waitUntil([&] { return m_gw->isConnected() == WsStatus::failed; }));
        // The 401 has cleared the stored token.
        QCOMPARE(StorageUser().appToken(), QString());
        QTest::qWait(2500);
        // After 2.5 s, longer than any reconnect delay, there is still just one upgrade request: a
        // 401 is not retried.
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/gw")).size(), 1);

        const QString newToken = m_env.service.model().signIn(m_env.userId);
        StorageUser().setAppToken(newToken);
        m_gw->connect();
        QVERIFY(waitConnected());
        QVERIFY(TestService::waitUntil([&] { return !m_gw->isSigninWsConnect401(); }));

        m_env.service.scriptGateway(GatewayAnswer::refuse(401));
        // The drop makes the client reconnect, and that attempt meets the scripted 401.
        m_env.service.dropGateway(m_env.userId);
        QVERIFY(TestService::waitUntil([&] { return m_gw->isSigninWsConnect401(); }));
        QCOMPARE(flag.count(), 3); // raised, lowered, raised again
        QCOMPARE(StorageUser().appToken(), QString());
    }

    // A new sign-in whose token is refused again before any connection
    // opened: that refusal raises the flag again too (the sign-in screen
    // shows on each raise).
    void everyRefusalRaisesTheSignInFlag()
    {
        int raised = 0;
        // A context object local to the test removes the connection when the function returns,
        // before the captured reference to raised dangles.
        QObject counting;
        QObject::connect(m_gw.get(), &ViewModelGw::isSigninWsConnect401Changed, &counting,
                         [&raised](bool value) { raised += value ? 1 : 0; });
        const qsizetype attemptsBefore = m_env.service.requests(QStringLiteral("/api/gw")).size();
        for (int refusal = 1; refusal <= 3; ++refusal) {
            // Each round needs a fresh token, since the previous refusal cleared the stored one.
            StorageUser().setAppToken(m_env.service.model().signIn(m_env.userId));
            m_env.service.scriptGateway(GatewayAnswer::refuse(401));
            m_gw->connect();
            QVERIFY(TestService::waitUntil([&] { return raised == refusal; }));
            QVERIFY(m_gw->isSigninWsConnect401());
            QCOMPARE(StorageUser().appToken(), QString());
        }
        // One upgrade per round: a refusal is never followed by a retry.
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/gw")).size(), attemptsBefore + 3);
    }
};

TSY_TEST_MAIN(TestGateway)
#include "tst_gateway_client.moc"
