/*
 * Tests WebSocketClient against a local WSS server built on Boost.Beast, using a throwaway CA and
 * server certificate made by the openssl tool once per run. Before each test, init trusts that CA
 * through TSY_CA_FILE and starts a fresh server, so connection 0 is always that test's first;
 * cleanup stops the server. A test sets a Script for what the server does with its next
 * connections, opens a client built from request(), and checks the client's signals through
 * QSignalSpy against what the server recorded in Seen. The server reads the script when it accepts
 * a connection, so setScript must come before open().
 */
#include "TestEnv.h"
#include "platform/WebSocketClient.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Lets the disconnected signal's optional error travel in a QVariant, which QSignalSpy needs in
// order to store it and hand it back.
Q_DECLARE_METATYPE(std::optional<tsy::WebSocketError>)

namespace
{

// A test CA and a server certificate it issued for the address 127.0.0.1
// only (not for "localhost"), made with the openssl tool.
struct Certificates {
    // Path of the CA in PEM form, handed to the client through TSY_CA_FILE.
    QString caFile;
    // Server certificate and key as PEM text, which WssServer loads from memory.
    std::string serverCert;
    std::string serverKey;
};

bool runOpenssl(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    // True only when openssl finished within 30 seconds, ended normally and exited with 0.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::string readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which makeCertificates treats as failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

bool makeCertificates(const QString &dir, Certificates &out)
{
    // Each key is a new P-256 EC key, written without a passphrase.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile ext(dir + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // Extensions for the server certificate: its only name is the IP address, it cannot sign other
    // certificates, and it may serve TLS.
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // Three steps, and the && chain stops at the first failure. First a self-signed CA that may
    // sign certificates, then a server key with a signing request, then that request signed by the
    // CA with ext.cnf. Both certificates are valid for two days.
    const bool ok =
        runOpenssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                            QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                        QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                        QStringLiteral("-subj"), QStringLiteral("/CN=Tessary WebSocket Test CA"),
                                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign")}) &&
        runOpenssl(dir, QStringList{QStringLiteral("req")} + ec +
                            QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                        QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                        QStringLiteral("/CN=127.0.0.1")}) &&
        runOpenssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                         QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                         QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                         QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                         QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf")});
    if (!ok)
        return false;
    out.caFile = dir + QStringLiteral("/ca.pem");
    out.serverCert = readAll(dir + QStringLiteral("/server.pem"));
    out.serverKey = readAll(dir + QStringLiteral("/server.key"));
    return !out.serverCert.empty() && !out.serverKey.empty();
}

// What the server does with the next connection.
struct Script {
    // The fields act in this order: the delay, then refusal or upgrade, then sending, closing and
    // dropping, and last either deafness or reading until the client ends.
    int refuseStatus = 0;                                // > 0: answer the upgrade with this status
    std::chrono::milliseconds delay{0};                  // before answering the upgrade
    std::vector<std::pair<bool, std::string>> send = {}; // (isText, payload) sent once open
    int closeWithCode = 0;                               // > 0: then close with this code
    bool dropTcp = false;                                // then drop TCP without a close frame
    bool deaf = false;                                   // then stop reading (pings go unanswered)
};

// What the server saw of one connection.
struct Seen {
    bool upgradeRequested = false;
    std::vector<std::pair<std::string, std::string>> headers;
    int pings = 0;
    std::optional<int> closeCode;
    bool ended = false;

    // Returns the first field whose name matches, ignoring case; an absent field reads as an empty
    // string.
    std::string header(const std::string &name) const
    {
        for (const auto &[n, v] : headers)
            if (beast::iequals(n, name))
                return v;
        return {};
    }
};

// A minimal WSS server on 127.0.0.1: one thread per connection, blocking Beast
// calls, permessage-deflate enabled.
class WssServer
{
  public:
    explicit WssServer(const Certificates &certs)
    {
        m_tls.use_certificate_chain(asio::buffer(certs.serverCert));
        m_tls.use_private_key(asio::buffer(certs.serverKey), ssl::context::pem);
        m_acceptor.open(tcp::v4());
        m_acceptor.set_option(tcp::acceptor::reuse_address(true));
        // Port 0 lets the system pick a free port, which is read back below for the client's URL.
        m_acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
        m_acceptor.listen();
        m_port = m_acceptor.local_endpoint().port();
        // The accept loop starts last, once the acceptor is listening.
        m_acceptThread = std::thread([this] { acceptLoop(); });
    }

    ~WssServer()
    {
        // m_stopping is set first, so the loops exit instead of accepting or waiting again once
        // the shutdown of the listening socket makes accept fail.
        m_stopping = true;
        ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
        {
            // Shutting down each connection's socket breaks its serving thread out of blocking
            // reads and writes, so the joins below can finish.
            std::lock_guard lock(m_mutex);
            for (int fd : m_fds)
                ::shutdown(fd, SHUT_RDWR);
        }
        m_acceptThread.join();
        for (auto &t : m_threads)
            t.join();
    }

    quint16 port() const { return m_port; }
    void setScript(Script script)
    {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }
    // What the server saw of the connection numbered index (0 = first).
    std::optional<Seen> seen(size_t index) const
    {
        std::lock_guard lock(m_mutex);
        if (index >= m_seen.size())
            return std::nullopt;
        // A copy taken under the lock, so the caller can read it while the serving thread keeps
        // recording.
        return *m_seen[index];
    }
    size_t connectionCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen.size();
    }

  private:
    void acceptLoop()
    {
        while (!m_stopping) {
            tcp::socket socket(m_io);
            boost::system::error_code ec;
            // Blocks until a client connects or the destructor shuts the acceptor down, which sets
            // ec.
            m_acceptor.accept(socket, ec);
            if (ec || m_stopping)
                return;
            std::lock_guard lock(m_mutex);
            // Registered under the lock, so the destructor sees every socket it must shut down.
            m_fds.push_back(socket.native_handle());
            // Shared between m_seen and the serving thread, so either side keeps it alive.
            auto seen = std::make_shared<Seen>();
            m_seen.push_back(seen);
            // The script in force now is copied into the thread, so later setScript calls affect
            // only later connections.
            m_threads.emplace_back([this, s = std::move(socket), seen, script = m_script]() mutable {
                serve(std::move(s), *seen, script);
            });
        }
    }

    void record(const std::function<void()> &change)
    {
        // Every change to a Seen goes through this lock, the same one seen() copies under.
        std::lock_guard lock(m_mutex);
        change();
    }

    void serve(tcp::socket socket, Seen &seen, const Script &script)
    {
        try {
            websocket::stream<ssl::stream<tcp::socket>> ws(std::move(socket), m_tls);
            // The TLS handshake comes first. A client that rejects the certificate fails here,
            // before the request is read, so upgradeRequested stays false.
            ws.next_layer().handshake(ssl::stream_base::server);
            beast::flat_buffer buffer;
            http::request<http::string_body> request;
            // The upgrade request is read by hand so its fields can be recorded before the script
            // decides to refuse or accept it.
            http::read(ws.next_layer(), buffer, request);
            record([&] {
                seen.upgradeRequested = true;
                for (const auto &field : request)
                    seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            });
            const auto answerAt = std::chrono::steady_clock::now() + script.delay;
            // Waits in 10 ms steps, so a stopping server is not held for the whole delay.
            while (std::chrono::steady_clock::now() < answerAt && !m_stopping)
                std::this_thread::sleep_for(10ms);
            if (script.refuseStatus > 0) {
                // 11 means HTTP/1.1. The throw skips the rest, and ended is still set below.
                http::response<http::string_body> refusal{http::int_to_status(unsigned(script.refuseStatus)), 11};
                refusal.body() = "refused";
                refusal.prepare_payload();
                http::write(ws.next_layer(), refusal);
                throw std::runtime_error("refused");
            }
            websocket::permessage_deflate deflate;
            deflate.server_enable = true;
            // Enabled before accept, so the response can take up the client's deflate offer.
            ws.set_option(deflate);
            // Called only while the server reads frames, so a deaf server neither counts nor
            // answers pings.
            ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
                if (kind == websocket::frame_type::ping)
                    record([&] { ++seen.pings; });
            });
            // Answers the request already read above rather than reading another one.
            ws.accept(request);
            for (const auto &[isText, payload] : script.send) {
                // Each payload goes out as one message, text or binary by its flag, in script
                // order.
                ws.text(isText);
                ws.write(asio::buffer(payload));
            }
            if (script.closeWithCode > 0)
                ws.close(websocket::close_reason(websocket::close_code(script.closeWithCode), "bye"));
            if (script.dropTcp) {
                // Ends the connection with no close frame, so the client sees the socket end in
                // the middle of the session.
                beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both);
                beast::get_lowest_layer(ws).close();
                throw std::runtime_error("dropped");
            }
            // A deaf server reads nothing, so incoming pings go unanswered and uncounted.
            while (script.deaf && !m_stopping)
                std::this_thread::sleep_for(20ms);
            for (;;) {
                beast::flat_buffer message;
                boost::system::error_code ec;
                ws.read(message, ec);
                // closed means the client's close frame arrived; its code is kept, and the loop
                // then ends as for any other error.
                if (ec == websocket::error::closed)
                    record([&] { seen.closeCode = int(ws.reason().code); });
                if (ec)
                    break;
            }
        } catch (const std::exception &) {
        }
        // Reached on every path, including refusals, drops and failed handshakes.
        record([&] { seen.ended = true; });
    }

    // Declared before m_acceptor, which is built on it, because members are constructed in
    // declaration order.
    asio::io_context m_io;
    ssl::context m_tls{ssl::context::tls_server};
    tcp::acceptor m_acceptor{m_io};
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    // The script for connections accepted from now on, guarded by m_mutex together with the two
    // vectors below.
    Script m_script;
    std::vector<std::shared_ptr<Seen>> m_seen;
    // Native handles of accepted sockets, kept only for the destructor's shutdowns.
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};

} // namespace

class TestWebSocket : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled once in initTestCase with files inside m_dir, which removes them when the test object
    // is destroyed.
    Certificates m_certs;
    std::unique_ptr<WssServer> m_server;

    tsy::WebSocketRequest request(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        tsy::WebSocketRequest r;
        // The host can be changed to test a name the certificate does not hold. The port is the
        // one the current server was given at bind.
        r.url = QUrl(QStringLiteral("wss://%1:%2/api/gw").arg(host).arg(m_server->port()));
        r.timeout = 5s;
        return r;
    }

    static std::optional<tsy::WebSocketError> disconnectError(const QSignalSpy &spy)
    {
        // The first argument of the first emission. The tests expect it empty after a close the
        // client asked for, and set for every other end.
        return spy.first().first().value<std::optional<tsy::WebSocketError>>();
    }

    template <class Pred> bool waitFor(Pred pred, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        // Polls every 10 ms while running the event loop, so queued signals get delivered; returns
        // false once timeoutMs has passed.
        while (!pred()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<std::optional<tsy::WebSocketError>>();
        QVERIFY(m_dir.isValid());
        QVERIFY2(makeCertificates(m_dir.path(), m_certs), "openssl could not make the test certificates");
    }

    void init()
    {
        // Set again before every test because the untrusted-CA row unsets it.
        qputenv("TSY_CA_FILE", m_certs.caFile.toLocal8Bit());
        // A fresh server per test, so connection numbers start from 0 for each test.
        m_server = std::make_unique<WssServer>(m_certs);
    }

    void cleanup() { m_server.reset(); }

    void openingHandshakeCarriesFieldsAndOffer()
    {
        tsy::WebSocketRequest r = request();
        // Three fields whose values and order the server must see unchanged.
        r.headers = {{"AppVersion", "1.2.3"}, {"Platform", "3"}, {"Authorization", "Bearer abc"}};
        tsy::WebSocketClient client(r);
        QSignalSpy connected(&client, &tsy::WebSocketClient::connected);
        client.open();
        QVERIFY(connected.wait());

        const Seen seen = *m_server->seen(0);
        QCOMPARE(seen.header("AppVersion"), std::string("1.2.3"));
        QCOMPARE(seen.header("Platform"), std::string("3"));
        QCOMPARE(seen.header("Authorization"), std::string("Bearer abc"));
        // Origin and Host are built from the URL, including its port.
        QCOMPARE(seen.header("Origin"), "wss://127.0.0.1:" + std::to_string(m_server->port()));
        QCOMPARE(seen.header("Sec-WebSocket-Extensions"), tsy::WebSocketClient::deflateOffer.toStdString());
        QCOMPARE(seen.header("Host"), "127.0.0.1:" + std::to_string(m_server->port()));
        // The client asks for no subprotocol.
        QVERIFY(seen.header("Sec-WebSocket-Protocol").empty());
        // The request's fields keep their order.
        std::vector<std::string> order;
        for (const auto &[name, value] : seen.headers)
            if (name == "AppVersion" || name == "Platform" || name == "Authorization")
                order.push_back(name);
        QCOMPARE(order, (std::vector<std::string>{"AppVersion", "Platform", "Authorization"}));
    }

    void messagesArriveOnTheOwnersThread()
    {
        const std::string big(200000, 'x'); // compressed on the wire
        // The binary payload is built with an explicit length because it starts with a NUL byte.
        m_server->setScript({.send = {{true, "sync_notes"}, {false, std::string("\x00\x01\x02", 3)}, {true, big}}});
        tsy::WebSocketClient client(request());
        QStringList texts;
        QList<QByteArray> binaries;
        bool offThread = false;
        connect(&client, &tsy::WebSocketClient::textReceived, this, [&](const QString &t) {
            // A handler call on any thread other than the test object's makes the final check
            // fail.
            offThread = offThread || QThread::currentThread() != thread();
            texts << t;
        });
        connect(&client, &tsy::WebSocketClient::binaryReceived, this, [&](const QByteArray &b) {
            offThread = offThread || QThread::currentThread() != thread();
            binaries << b;
        });
        client.open();
        // Waiting for both texts is enough: the binary message was sent between them on the same
        // connection.
        QVERIFY(waitFor([&] { return texts.size() == 2; }));
        QCOMPARE(texts[0], QStringLiteral("sync_notes"));
        QCOMPARE(texts[1], QString::fromStdString(big));
        QCOMPARE(binaries, QList<QByteArray>{QByteArray("\x00\x01\x02", 3)});
        QVERIFY(!offThread);
    }

    void refusedUpgradeReportsItsStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
    }
    void refusedUpgradeReportsItsStatus()
    {
        QFETCH(int, status);
        m_server->setScript({.refuseStatus = status});
        tsy::WebSocketClient client(request());
        QSignalSpy connected(&client, &tsy::WebSocketClient::connected);
        QSignalSpy disconnected(&client, &tsy::WebSocketClient::disconnected);
        client.open();
        QVERIFY(disconnected.wait());
        const auto error = disconnectError(disconnected);
        QVERIFY(error);
        QCOMPARE(error->kind, tsy::WebSocketError::Kind::upgradeRefused);
        // The error carries the HTTP status the server refused with.
        QCOMPARE(error->code, status);
        QCOMPARE(connected.count(), 0);
    }

    void untrustedOrMisnamedCertificateIsRefused_data()
    {
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<QString>("host");
        QTest::newRow("CA not trusted") << false << QStringLiteral("127.0.0.1");
        // The certificate holds only the IP address, so connecting by name must fail the name
        // check.
        QTest::newRow("name not in certificate") << true << QStringLiteral("localhost");
    }
    void untrustedOrMisnamedCertificateIsRefused()
    {
        QFETCH(bool, trustCa);
        QFETCH(QString, host);
        // Without TSY_CA_FILE the test CA is not trusted; init sets the variable again for the
        // next test.
        if (!trustCa)
            qunsetenv("TSY_CA_FILE");
        tsy::WebSocketClient client(request(host));
        QSignalSpy disconnected(&client, &tsy::WebSocketClient::disconnected);
        client.open();
        QVERIFY(disconnected.wait());
        const auto error = disconnectError(disconnected);
        QVERIFY(error);
        QCOMPARE(error->kind, tsy::WebSocketError::Kind::tls);
        // Gives the serving threads time to record, then checks that no connection got as far as
        // the upgrade request.
        QTest::qWait(50);
        for (size_t i = 0; i < m_server->connectionCount(); ++i)
            QVERIFY(!m_server->seen(i)->upgradeRequested);
    }

    void pingAndCloseReachTheServer()
    {
        tsy::WebSocketClient client(request());
        QSignalSpy connected(&client, &tsy::WebSocketClient::connected);
        QSignalSpy disconnected(&client, &tsy::WebSocketClient::disconnected);
        client.open();
        QVERIFY(connected.wait());
        client.ping();
        // The server counts the ping only when it reads the frame, hence the polling.
        QVERIFY(waitFor([&] { return m_server->seen(0)->pings == 1; }));
        client.close(1000);
        QVERIFY(disconnected.wait());
        // A close the client asks for ends without an error.
        QVERIFY(!disconnectError(disconnected));
        QVERIFY(waitFor([&] { return m_server->seen(0)->ended; }));
        // The server saw the client's close frame carrying the code passed to close().
        QCOMPARE(m_server->seen(0)->closeCode, std::optional<int>(1000));
    }

    void serverSideEndsAreErrors_data()
    {
        QTest::addColumn<int>("closeCode");
        QTest::addColumn<bool>("dropTcp");
        QTest::addColumn<int>("kind");
        QTest::newRow("close frame 1001") << 1001 << false << int(tsy::WebSocketError::Kind::closedByPeer);
        // -1 leaves the kind unchecked for a dropped TCP connection; the test only requires an
        // error whose code is not 401.
        QTest::newRow("TCP dropped") << 0 << true << -1;
    }
    void serverSideEndsAreErrors()
    {
        QFETCH(int, closeCode);
        QFETCH(bool, dropTcp);
        QFETCH(int, kind);
        // Designated initializers must follow the field order of Script.
        m_server->setScript({.closeWithCode = closeCode, .dropTcp = dropTcp});
        tsy::WebSocketClient client(request());
        QSignalSpy disconnected(&client, &tsy::WebSocketClient::disconnected);
        client.open();
        QVERIFY(disconnected.wait());
        const auto error = disconnectError(disconnected);
        QVERIFY(error);
        if (kind >= 0) {
            QCOMPARE(int(error->kind), kind);
            QCOMPARE(error->code, closeCode);
        } else {
            QVERIFY(error->code != 401);
        }
    }

    void slowUpgradeTimesOut()
    {
        // The server answers after 3 s while the client allows 300 ms, so the time-out must come
        // well before the answer.
        m_server->setScript({.delay = 3s});
        tsy::WebSocketRequest r = request();
        r.timeout = 300ms;
        tsy::WebSocketClient client(r);
        QSignalSpy connected(&client, &tsy::WebSocketClient::connected);
        QSignalSpy disconnected(&client, &tsy::WebSocketClient::disconnected);
        QElapsedTimer timer;
        timer.start();
        client.open();
        QVERIFY(disconnected.wait());
        // Under 2.5 s, so the client gave up on its own instead of waiting for the server.
        QVERIFY(timer.elapsed() < 2500);
        QCOMPARE(disconnectError(disconnected)->kind, tsy::WebSocketError::Kind::timeout);
        QCOMPARE(connected.count(), 0);
    }

    // A peer that stops answering is dropped after the idle time-out, while
    // pongs to regular pings keep a live one open.
    void idleTimeoutDropsOnlyASilentPeer_data()
    {
        QTest::addColumn<bool>("deaf");
        QTest::newRow("answering peer") << false;
        QTest::newRow("silent peer") << true;
    }
    void idleTimeoutDropsOnlyASilentPeer()
    {
        QFETCH(bool, deaf);
        m_server->setScript({.deaf = deaf});
        tsy::WebSocketRequest r = request();
        r.idleTimeout = 400ms;
        tsy::WebSocketClient client(r);
        QSignalSpy connected(&client, &tsy::WebSocketClient::connected);
        QSignalSpy disconnected(&client, &tsy::WebSocketClient::disconnected);
        // Pings go out every 100 ms, four per 400 ms idle period.
        QTimer pinger;
        connect(&pinger, &QTimer::timeout, &client, [&] { client.ping(); });
        pinger.start(100);
        client.open();
        QVERIFY(connected.wait());
        // 1200 ms is three idle periods: a live peer's pongs must keep it open throughout, and a
        // deaf one must be dropped exactly once.
        QTest::qWait(1200);
        if (deaf) {
            QCOMPARE(disconnected.count(), 1);
            QCOMPARE(disconnectError(disconnected)->kind, tsy::WebSocketError::Kind::timeout);
        } else {
            QCOMPARE(disconnected.count(), 0);
        }
    }

    void releasedConnectionReportsNothing()
    {
        // The upgrade answer is held back 300 ms, so the client is destroyed while still opening.
        m_server->setScript({.delay = 300ms, .send = {{true, "late"}}});
        auto client = std::make_unique<tsy::WebSocketClient>(request());
        int events = 0;
        QObject observer;
        // Every signal is counted through one observer, and none may fire once the client is gone.
        connect(client.get(), &tsy::WebSocketClient::connected, &observer, [&] { ++events; });
        connect(client.get(), &tsy::WebSocketClient::textReceived, &observer, [&] { ++events; });
        connect(client.get(), &tsy::WebSocketClient::disconnected, &observer, [&] { ++events; });
        client->open();
        QVERIFY(waitFor([&] { return m_server->connectionCount() == 1 && m_server->seen(0)->upgradeRequested; }));
        client.reset();
        QVERIFY(waitFor([&] { return m_server->seen(0)->ended; }));
        // Extra time for any signal already queued to arrive.
        QTest::qWait(100);
        QCOMPARE(events, 0);
        QCOMPARE(m_server->seen(0)->closeCode, std::nullopt); // no close frame
    }

    void closeWhileOpeningAbandonsTheAttempt()
    {
        // The 2 s delay outlasts the 1.5 s wait below, so the disconnect must come from close()
        // alone.
        m_server->setScript({.delay = 2s});
        tsy::WebSocketClient client(request());
        QSignalSpy connected(&client, &tsy::WebSocketClient::connected);
        QSignalSpy disconnected(&client, &tsy::WebSocketClient::disconnected);
        client.open();
        QVERIFY(waitFor([&] { return m_server->connectionCount() == 1 && m_server->seen(0)->upgradeRequested; }));
        client.close(1000);
        QVERIFY(disconnected.wait(1500));
        QVERIFY(!disconnectError(disconnected));
        QCOMPARE(connected.count(), 0);
    }

    void onlySecureUrlsAreOpened()
    {
        tsy::WebSocketRequest r = request();
        // A plain ws URL must fail with badUrl before any connection reaches the server.
        r.url.setScheme(QStringLiteral("ws"));
        tsy::WebSocketClient client(r);
        QSignalSpy disconnected(&client, &tsy::WebSocketClient::disconnected);
        client.open();
        QVERIFY(disconnected.wait());
        QCOMPARE(disconnectError(disconnected)->kind, tsy::WebSocketError::Kind::badUrl);
        QCOMPARE(m_server->connectionCount(), size_t(0));
    }
};

TSY_TEST_MAIN(TestWebSocket)
#include "tst_websocket.moc"
