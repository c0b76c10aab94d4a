// The WebSocket gateway "/api/gw", checked with Qt's WebSocket client and
// with hand-written upgrade requests.
#include "HttpClient.h"
#include "SyncJson.h"
#include "TestEnv.h"
#include "TestService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QWebSocket>

using namespace tsy::testservice;
using namespace std::chrono_literals;

// Two signIns for one account give tokenA and tokenB, two sessions of the same user, so two of its
// clients can be connected at once.
class TestGateway : public QObject
{
    Q_OBJECT

    TestService service;
    Account account;
    QString tokenA;
    QString tokenB;

    QSslConfiguration tls() const
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(service.caFile());
        return conf;
    }

    std::unique_ptr<QWebSocket> open(const QString &token)
    {
        // This origin string is sent as the Origin header; recordsHandshakePingsAndCloseCode
        // checks that value.
        auto ws = std::make_unique<QWebSocket>(QStringLiteral("wss://127.0.0.1"));
        ws->setSslConfiguration(tls());
        // The service URL with https: swapped for wss:, plus the gateway path.
        QNetworkRequest request(QUrl(QString(service.url()).replace(QLatin1String("https:"), QLatin1String("wss:")) +
                                     QStringLiteral("/api/gw")));
        request.setRawHeader("AppVersion", "0.1.0");
        request.setRawHeader("Platform", "3");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // The spy is attached before open so a quick connection is not missed. If nothing connects
        // within 5 s, the caller gets null and its QVERIFY fails.
        QSignalSpy connected(ws.get(), &QWebSocket::connected);
        ws->open(request);
        if (!connected.wait(5000))
            return nullptr;
        return ws;
    }

    // Sends an upgrade request by hand; returns the answer's head.
    QByteArray rawUpgrade(const QByteArray &extraHeaders)
    {
        QSslSocket socket;
        socket.setSslConfiguration(tls());
        // On a TLS failure the returned text starts with "no TLS:". That fails every startsWith
        // check, and QVERIFY2 prints it.
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port());
        if (!socket.waitForEncrypted(5000))
            return "no TLS: " + socket.errorString().toUtf8();
        // A fixed key and version 13. Each line in extraHeaders must end in CR LF; the final CR LF
        // closes the head, so an empty argument sends no Authorization at all.
        socket.write("GET /api/gw HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n" +
                     extraHeaders + "\r\n");
        QByteArray answer;
        // Reads until the blank line that ends the head, or until 5 s pass with no data.
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        return answer.left(answer.indexOf("\r\n\r\n"));
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        account = service.model().createAccount(QStringLiteral("gw@example.com"), QStringLiteral("pw"));
        tokenA = service.model().signIn(account.userId);
        // Both sessions are open before any slot connects.
        tokenB = service.model().signIn(account.userId);
    }
    // Clearing scripts before each slot means a scripted refusal or delay applies only to the slot
    // that set it.
    void init() { service.clearScripts(); }

    void refusedWithoutValidBearer_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("unknown token") << QByteArray("Authorization: Bearer nope\r\n");
        // A placeholder, replaced at run time because the token can only be minted once the
        // service and account exist.
        QTest::newRow("minted, no session") << QByteArray("minted");
    }
    void refusedWithoutValidBearer()
    {
        QFETCH(QByteArray, authorization);
        if (authorization == "minted")
            authorization = "Authorization: Bearer " + service.mintToken(account.userId).toUtf8() + "\r\n";
        const int before = int(service.gatewayConnections().size());
        const QByteArray head = rawUpgrade(authorization);
        QVERIFY2(head.startsWith("HTTP/1.1 401 "), head.constData());
        // The connection list does not grow, so refused upgrades are never recorded as
        // connections.
        QCOMPARE(int(service.gatewayConnections().size()), before);
    }

    void scriptedRefusalAndDelay()
    {
        // The scripted 503 applies to the next upgrade; the delay after it only holds back a
        // handshake that still succeeds.
        service.scriptGateway(GatewayAnswer::refuse(503));
        QVERIFY(rawUpgrade("Authorization: Bearer " + tokenA.toUtf8() + "\r\n").startsWith("HTTP/1.1 503 "));

        service.scriptGateway(GatewayAnswer::delayed(300ms));
        const auto start = Clock::now();
        auto ws = open(tokenA);
        QVERIFY(ws);
        QVERIFY(Clock::now() - start >= 300ms);
        ws->close();
    }

    void negotiatesPermessageDeflate()
    {
        // Offers permessage-deflate with window parameters. The head is lower-cased before the
        // search, so the header's case does not matter.
        const QByteArray head = rawUpgrade("Authorization: Bearer " + tokenA.toUtf8() +
                                           "\r\nSec-WebSocket-Extensions: permessage-deflate; client_max_window_bits; "
                                           "server_max_window_bits=15\r\n");
        QVERIFY2(head.startsWith("HTTP/1.1 101 "), head.constData());
        QVERIFY2(head.toLower().contains("sec-websocket-extensions: permessage-deflate"), head.constData());
        // Waited on because the service records the connection after it answers.
        QVERIFY(service.waitUntil([&] {
            return service.gatewayConnections()
                .last()
                .header("Sec-WebSocket-Extensions")
                .startsWith("permessage-deflate");
        }));
    }

    void recordsHandshakePingsAndCloseCode()
    {
        auto ws = open(tokenA);
        QVERIFY(ws);
        // The c.id - 1 index below relies on ids starting at 1 and following the list order.
        const GatewayConnection c = service.gatewayConnections().last();
        QCOMPARE(c.userId, account.userId);
        QCOMPARE(c.token, tokenA);
        QCOMPARE(c.header("AppVersion"), QByteArray("0.1.0"));
        QCOMPARE(c.header("Platform"), QByteArray("3"));
        QCOMPARE(c.header("Origin"), QByteArray("wss://127.0.0.1"));
        // InstallID is absent because open never sets it; only headers actually sent are recorded.
        QVERIFY(!c.hasHeader("InstallID"));
        QVERIFY(c.open);

        // One empty ping and one with "abc". Both are counted, in the order they were sent.
        ws->ping();
        ws->ping("abc");
        QVERIFY(service.waitUntil([&] { return service.gatewayConnections().at(c.id - 1).pings.size() == 2; }));
        QCOMPARE(service.gatewayConnections().at(c.id - 1).pingPayloads.last(), QByteArray("abc"));

        QSignalSpy disconnected(ws.get(), &QWebSocket::disconnected);
        ws->close(QWebSocketProtocol::CloseCodeGoingAway);
        // The signal may fire before wait begins, so the count is checked first.
        QVERIFY(disconnected.count() == 1 || disconnected.wait(5000));
        QVERIFY(service.waitUntil([&] { return !service.gatewayConnections().at(c.id - 1).open; }));
        // The client's GoingAway code is recorded as 1001.
        QCOMPARE(service.gatewayConnections().at(c.id - 1).clientCloseCode, std::optional<int>(1001));
    }

    void pushesFramesAndEndsConnections()
    {
        auto ws = open(tokenA);
        QVERIFY(ws);
        QSignalSpy texts(ws.get(), &QWebSocket::textMessageReceived);
        QSignalSpy binaries(ws.get(), &QWebSocket::binaryMessageReceived);
        // With this one connection open, both pushes report 1.
        QCOMPARE(service.pushText(account.userId, QStringLiteral("sync_profile")), 1);
        QCOMPARE(service.pushBinary(account.userId, QByteArray("\x01\x02", 2)), 1);
        QVERIFY(texts.wait(5000));
        QCOMPARE(texts.first().first().toString(), QStringLiteral("sync_profile"));
        QVERIFY(binaries.count() == 1 || binaries.wait(5000));
        QCOMPARE(binaries.first().first().toByteArray(), QByteArray("\x01\x02", 2));

        QSignalSpy closed(ws.get(), &QWebSocket::disconnected);
        service.closeGateway(account.userId, 4001);
        QVERIFY(closed.count() == 1 || closed.wait(5000));
        // The code passed to closeGateway reaches the client as its close code.
        QCOMPARE(int(ws->closeCode()), 4001);

        ws = open(tokenA);
        QVERIFY(ws);
        QSignalSpy dropped(ws.get(), &QWebSocket::disconnected);
        // Dropped by the service: the connection count falls to 0, and the last record has no
        // client close code.
        service.dropGateway(account.userId);
        QVERIFY(dropped.count() == 1 || dropped.wait(5000));
        QVERIFY(service.waitUntil([&] { return service.openGatewayConnections(account.userId) == 0; }));
        QVERIFY(!service.gatewayConnections().last().clientCloseCode);
    }

    void syncChangesReachTheUsersOtherClients()
    {
        // a and b are two sessions of one user; c belongs to another account, so it must never
        // hear about this user's changes.
        const auto other = service.model().createAccount(QStringLiteral("other@example.com"), QStringLiteral("pw"));
        auto a = open(tokenA);
        auto b = open(tokenB);
        auto c = open(service.model().signIn(other.userId));
        QVERIFY(a && b && c);
        QSignalSpy toA(a.get(), &QWebSocket::textMessageReceived);
        QSignalSpy toB(b.get(), &QWebSocket::textMessageReceived);
        QSignalSpy toC(c.get(), &QWebSocket::textMessageReceived);

        // The note id is the user id plus a suffix, and B's token is used for every sync below.
        const QJsonObject note = syncNoteJson(account.userId + QStringLiteral("_qqqqqqqqqq"));
        const auto syncFromB = [&](const QJsonArray &notes) {
            return postJson(service, QStringLiteral("/api/sync_notes"),
                            QJsonDocument(syncRequestJson(0, {}, notes)).toJson(), tokenB)
                .status;
        };
        QCOMPARE(syncFromB({note}), 200L);
        // A, the user's other client, is told "sync_notes".
        QVERIFY(toA.wait(5000));
        QCOMPARE(toA.first().first().toString(), QStringLiteral("sync_notes"));

        // Nothing changed: nobody is told.
        QCOMPARE(syncFromB({}), 200L);
        // Silence can only be checked by waiting; 300 ms gives any push time to arrive before the
        // counts are read.
        QTest::qWait(300);
        QCOMPARE(toA.count(), 1);
        QCOMPARE(toB.count(), 0);
        QCOMPARE(toC.count(), 0);

        // A profile change made by B reaches A as "sync_profile".
        QCOMPARE(postJson(service, QStringLiteral("/api/set_ts_rate_asked"),
                          R"({"install_id":"i","app_version":"v","event":"show"})", tokenB)
                     .status,
                 200L);
        QVERIFY(toA.wait(5000));
        QCOMPARE(toA.last().first().toString(), QStringLiteral("sync_profile"));
        QCOMPARE(toB.count(), 0);
    }
};

TSY_TEST_MAIN(TestGateway)
#include "tst_gateway.moc"
