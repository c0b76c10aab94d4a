#include "ApiFixture.h"
#include "TestEnv.h"
#include "api/CurlShared.h"
#include "api/Reachability.h"
#include "api/ServiceUrl.h"
#include "api/UrlSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <future>

using namespace tsy;
using testservice::Answer;
using tsy::test::service;

namespace
{

UrlRequest requestTo(const QString &path, const QByteArray &method = "GET")
{
    UrlRequest request;
    request.url = serviceUrl(path);
    request.method = method;
    return request;
}

// A loopback port nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes away
}

QStringList landedFiles()
{
    return QDir(DownloadedFile::landingFolder()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

// The transport against the loopback service: what goes on the wire, what
// comes back, downloads, cancellation, time-outs, connectivity and TLS.
class TestUrlSession : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { service(); }
    void init()
    {
        service().clearRequests();
        service().clearScripts();
        setReachabilityOverride(std::nullopt);
    }

    void requestGoesOutAsGiven()
    {
        service().script("POST", "/echo", Answer::json(201, QByteArray(R"({"ok":true})")));
        UrlRequest request = requestTo(QStringLiteral("/echo"), "POST");
        request.addHeader("Authorization", "Bearer ");
        request.addHeader("Platform", "3");
        request.addHeader("InstallID", "");
        request.body = QByteArray(R"({"email":"a@b.c"})");
        const DataOutcome outcome = sessionLongTimeout().synchronousDataTask(request);

        QVERIFY(!outcome.error);
        QCOMPARE(outcome.response->statusCode, 201);
        QCOMPARE(*outcome.payload, QByteArray(R"({"ok":true})"));
        QCOMPARE(outcome.response->url, request.url);
        const auto received = service().requests(QStringLiteral("/echo")).first();
        QCOMPARE(received.method, QByteArray("POST"));
        QCOMPARE(received.body, *request.body);
        QVERIFY(!received.hasHeader("Content-Type"));
        QVERIFY(!received.hasHeader("Expect"));
        QCOMPARE(received.header("Content-Length"), QByteArray::number(request.body->size()));
        QVERIFY(received.hasHeader("InstallID"));
        QCOMPARE(received.header("InstallID"), QByteArray());
        QCOMPARE(received.header("Authorization").trimmed(), QByteArray("Bearer"));
        const QList<QByteArray> names = received.headerNames();
        QVERIFY(names.indexOf("Authorization") < names.indexOf("Platform"));
        QVERIFY(names.indexOf("Platform") < names.indexOf("InstallID"));
    }

    void headersWithLineBreaksAreNotSent()
    {
        UrlRequest request = requestTo(QStringLiteral("/echo"));
        request.addHeader("Authorization", "Bearer a\r\nX-Injected: 1");
        const DataOutcome outcome = sessionLongTimeout().synchronousDataTask(request);
        QVERIFY(outcome.error);
        QVERIFY(!outcome.response);
        QCOMPARE(service().requests(QStringLiteral("/echo")).size(), 0);
    }

    void uploadCarriesItsBodyBesideTheRequest()
    {
        service().script("POST", "/up", Answer::empty(200));
        UrlRequest request = requestTo(QStringLiteral("/up"), "POST");
        request.setHeader("Content-Type", "multipart/form-data; boundary=X");
        const QByteArray body("\r\n--X--\r\n");
        request.setHeader("Content-Length", QByteArray::number(body.size()));
        const DataOutcome outcome = sessionLongTimeout().synchronousUploadTask(request, body);
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.payload, QByteArray()); // an empty body still arrives
        const auto received = service().requests(QStringLiteral("/up")).first();
        QCOMPARE(received.body, body);
        QCOMPARE(received.header("Content-Type"), QByteArray("multipart/form-data; boundary=X"));
        QCOMPARE(received.headerValues("Content-Length").size(), 1);
    }

    void downloadStaysUntilMoved()
    {
        service().script("GET", "/file", Answer::bytes(200, QByteArray("abc")));
        const DownloadOutcome outcome = sessionDefault().synchronousDownloadTask(requestTo(QStringLiteral("/file")));
        QVERIFY(!outcome.error);
        QVERIFY(outcome.payload);
        DownloadedFile file = *outcome.payload;
        QFile landed(file.path());
        QVERIFY(landed.open(QIODevice::ReadOnly));
        QCOMPARE(landed.readAll(), QByteArray("abc"));

        const QString destination = tsy::test::isolatedRoot() + QStringLiteral("/moved.bin");
        QFile::remove(destination);
        QFile existing(destination);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
        existing.close();
        QVERIFY(file.moveTo(destination));
        QFile moved(destination);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray("abc"));
        QVERIFY(!QFile::exists(file.path()));
    }

    void downloadNobodyMovedIsRemoved()
    {
        service().script("GET", "/missing", Answer::bytes(404, QByteArray("no such file")));
        QString path;
        {
            const DownloadOutcome outcome =
                sessionDefault().synchronousDownloadTask(requestTo(QStringLiteral("/missing")));
            QCOMPARE(outcome.response->statusCode, 404);
            QVERIFY(outcome.payload); // any status lands its body
            path = outcome.payload->path();
            QVERIFY(QFile::exists(path));
        }
        QVERIFY(!QFile::exists(path));
    }

    void runningDownloadIsListedAndCancelled()
    {
        service().script("GET", "/slow",
                         Answer::bytes(200, QByteArray(4096, 'x')).slowBody(16, std::chrono::milliseconds(200)));
        std::promise<qint64> started;
        auto running = std::async(std::launch::async, [&] {
            return sessionDefault().synchronousDownloadTask(requestTo(QStringLiteral("/slow")),
                                                            [&](qint64 id) { started.set_value(id); });
        });
        const qint64 id = started.get_future().get();
        QVERIFY(id > 0);
        QVERIFY(testservice::TestService::waitUntil([&] {
            const auto list = sessionDefault().runningTransfers();
            return !list.isEmpty() && list.first().taskId == id && list.first().bytesReceived > 0;
        }));
        QVERIFY(sessionLongTimeout().runningTransfers().isEmpty());
        QVERIFY(!sessionLongTimeout().cancelTransfer(id));
        QVERIFY(sessionDefault().cancelTransfer(id));

        const DownloadOutcome outcome = running.get();
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->code, -999);
        QVERIFY(!outcome.payload);
        QVERIFY(sessionDefault().runningTransfers().isEmpty());
        QVERIFY(!sessionDefault().cancelTransfer(id));
        QVERIFY2(landedFiles().isEmpty(), qPrintable(landedFiles().join(u',')));
    }

    void silenceLongerThanTheTimeOutFails()
    {
        UrlSession session({QStringLiteral("short"), std::chrono::milliseconds(1000), std::chrono::seconds(30), false});
        service().script("GET", "/held", Answer::model().held());
        QElapsedTimer timer;
        timer.start();
        const DataOutcome outcome = session.synchronousDataTask(requestTo(QStringLiteral("/held")));
        service().releaseAll();
        QVERIFY(outcome.error);
        QVERIFY(outcome.error->isUrlError(UrlErrorCode::timedOut));
        QVERIFY(timer.elapsed() < 10000);
    }

    void refusedConnection_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("expected");
        QTest::newRow("online") << true << int(UrlErrorCode::cannotConnectToHost);
        QTest::newRow("offline") << false << int(UrlErrorCode::notConnectedToInternet);
    }
    void refusedConnection()
    {
        QFETCH(bool, online);
        QFETCH(int, expected);
        setReachabilityOverride(online);
        UrlRequest request;
        request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(closedPort()));
        const DataOutcome outcome = sessionLongTimeout().synchronousDataTask(request);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->code, expected);
        QVERIFY(!outcome.response);
    }

    void waitingForConnectivityIsBounded()
    {
        UrlSession session({QStringLiteral("waiting"), std::chrono::seconds(60), std::chrono::milliseconds(800), true});
        setReachabilityOverride(false);
        QElapsedTimer timer;
        timer.start();
        const DataOutcome outcome = session.synchronousDataTask(requestTo(QStringLiteral("/api/get_profile")));
        QVERIFY(outcome.error);
        QVERIFY(outcome.error->isNotConnectedToInternet());
        QVERIFY(timer.elapsed() >= 700);
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(service().requests(QStringLiteral("/api/get_profile")).size(), 0);
    }

    void waitingSendGoesOutWhenTheNetworkReturns()
    {
        UrlSession session({QStringLiteral("waiting"), std::chrono::seconds(60), std::chrono::seconds(30), true});
        setReachabilityOverride(false);
        service().script("GET", "/later", Answer::json(200, QByteArray("{}")));
        auto running = std::async(std::launch::async,
                                  [&] { return session.synchronousDataTask(requestTo(QStringLiteral("/later"))); });
        QVERIFY(running.wait_for(std::chrono::milliseconds(400)) == std::future_status::timeout);
        QCOMPARE(service().requests(QStringLiteral("/later")).size(), 0);
        setReachabilityOverride(true);
        const DataOutcome outcome = running.get();
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.response->statusCode, 200);
    }

    void waitingSendCanBeCancelled()
    {
        UrlSession session({QStringLiteral("waiting"), std::chrono::seconds(60), std::chrono::seconds(30), true});
        setReachabilityOverride(false);
        std::promise<qint64> started;
        auto running = std::async(std::launch::async, [&] {
            return session.synchronousDataTask(requestTo(QStringLiteral("/never")),
                                               [&](qint64 id) { started.set_value(id); });
        });
        QVERIFY(session.cancelTransfer(started.get_future().get()));
        const DataOutcome outcome = running.get();
        QVERIFY(outcome.error && outcome.error->isUrlError(UrlErrorCode::cancelled));
    }

    void untrustedCertificateIsRefused()
    {
        testservice::TestService stranger; // its own CA, which the client does not trust
        QVERIFY(stranger.start());
        UrlRequest request;
        request.url = QUrl(stranger.url() + QStringLiteral("/api/get_profile"));
        const DataOutcome outcome = sessionLongTimeout().synchronousDataTask(request);
        QVERIFY(outcome.error);
        QVERIFY2(outcome.error->isUrlError(UrlErrorCode::serverCertificateUntrusted),
                 qPrintable(outcome.error->fullDescription()));
        QCOMPARE(stranger.requests().size(), 0);
    }

    void hostNameMustMatchTheCertificate()
    {
        // The certificate names 127.0.0.1 and localhost, not this spelling of the address.
        UrlRequest request;
        request.url = QUrl(QStringLiteral("https://[::ffff:127.0.0.1]:%1/api/get_profile").arg(service().port()));
        const DataOutcome outcome = sessionLongTimeout().synchronousDataTask(request);
        QVERIFY(outcome.error);
        if (outcome.error->isUrlError(UrlErrorCode::cannotConnectToHost))
            QSKIP("no IPv4-mapped IPv6 on this machine");
        QVERIFY2(outcome.error->isUrlError(UrlErrorCode::serverCertificateUntrusted),
                 qPrintable(outcome.error->fullDescription()));
    }

    void cookiesAreSharedAndCanBeDeleted()
    {
        service().script("GET", "/set", Answer::empty(200).withHeader("Set-Cookie", "sid=abc; Path=/"));
        QVERIFY(!sessionLongTimeout().synchronousDataTask(requestTo(QStringLiteral("/set"))).error);
        QCOMPARE(sharedCookies().size(), 1);
        // Another session, another thread: the same cookie storage.
        auto other = std::async(std::launch::async, [] {
            return sessionWaitingForConnectivity().synchronousDataTask(requestTo(QStringLiteral("/check")));
        });
        QVERIFY(!other.get().error);
        QCOMPARE(service().requests(QStringLiteral("/check")).first().header("Cookie"), QByteArray("sid=abc"));

        deleteAllCookies();
        QVERIFY(sharedCookies().isEmpty());
        QVERIFY(!sessionLongTimeout().synchronousDataTask(requestTo(QStringLiteral("/check"))).error);
        QVERIFY(!service().requests(QStringLiteral("/check")).last().hasHeader("Cookie"));
    }

    // A request with a body never follows a redirect: the body would go to
    // whatever the answer names. A GET follows to https only, and leaves its
    // bearer and cookie header behind when the origin changes.
    void redirects_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location"); // %1: the service's port
        QTest::addColumn<bool>("followed");
        QTest::addColumn<bool>("keepsBearer");

        const QString here = QStringLiteral("https://127.0.0.1:%1/landing");
        const QString otherOrigin = QStringLiteral("https://localhost:%1/landing");
        for (const int status : {302, 307, 308}) {
            const QByteArray code = QByteArray::number(status);
            for (const QByteArray method : {"POST", "PUT", "DELETE"})
                QTest::newRow(method + " " + code) << method << false << status << here << false << false;
            QTest::newRow("upload " + code) << QByteArray("POST") << true << status << here << false << false;
            QTest::newRow("GET " + code + " same origin")
                << QByteArray("GET") << false << status << here << true << true;
            QTest::newRow("GET " + code + " other origin")
                << QByteArray("GET") << false << status << otherOrigin << true << false;
        }
        QTest::newRow("GET relative") << QByteArray("GET") << false << 302 << QStringLiteral("/landing") << true
                                      << true;
        QTest::newRow("GET to http") << QByteArray("GET") << false << 302
                                     << QStringLiteral("http://127.0.0.1:%1/landing") << false << false;
    }
    void redirects()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, upload);
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(bool, followed);
        QFETCH(bool, keepsBearer);

        const QByteArray target =
            location.contains(QLatin1String("%1")) ? location.arg(service().port()).toUtf8() : location.toUtf8();
        service().script(method, "/moved", Answer::empty(status).withHeader("Location", target));
        service().script("GET", "/landing", Answer::bytes(200, "landed"));
        UrlRequest request = requestTo(QStringLiteral("/moved"), method);
        request.addHeader("Authorization", "Bearer secret-token");
        request.addHeader("Cookie", "sid=1");
        if (method != "GET" && !upload)
            request.body = QByteArray(R"({"pass":"secret"})");
        const DataOutcome outcome = upload ? sessionLongTimeout().synchronousUploadTask(request, "file bytes")
                                           : sessionLongTimeout().synchronousDataTask(request);

        QCOMPARE(service().requests(QStringLiteral("/moved")).size(), 1);
        const auto landed = service().requests(QStringLiteral("/landing"));
        if (!followed) {
            QVERIFY(outcome.error);
            QVERIFY2(outcome.error->isUrlError(UrlErrorCode::redirectRefused),
                     qPrintable(outcome.error->fullDescription()));
            QVERIFY(!outcome.payload);
            QCOMPARE(outcome.response->statusCode, status); // the answer that was refused
            QCOMPARE(landed.size(), 0);
            return;
        }
        QVERIFY2(!outcome.error, qPrintable(outcome.error->fullDescription()));
        QCOMPARE(*outcome.payload, QByteArray("landed"));
        QCOMPARE(outcome.response->url.path(), QStringLiteral("/landing"));
        QCOMPARE(landed.size(), 1);
        QCOMPARE(landed.first().method, QByteArray("GET"));
        QCOMPARE(landed.first().header("Authorization") == "Bearer secret-token", keepsBearer);
        QCOMPARE(landed.first().hasHeader("Cookie"), keepsBearer);
    }

    void downloadFollowsToHttpsOnly()
    {
        service().script("GET", "/moved", Answer::empty(307).withHeader("Location", "/landing"));
        service().script("GET", "/landing", Answer::bytes(200, "file"));
        const DownloadOutcome followed = sessionDefault().synchronousDownloadTask(requestTo(QStringLiteral("/moved")));
        QVERIFY(!followed.error);
        QFile landedFile(followed.payload->path());
        QVERIFY(landedFile.open(QIODevice::ReadOnly));
        QCOMPARE(landedFile.readAll(), QByteArray("file")); // nothing of the 307's body

        const QByteArray plain = QStringLiteral("http://127.0.0.1:%1/landing").arg(service().port()).toUtf8();
        service().script("GET", "/moved", Answer::empty(302).withHeader("Location", plain));
        const DownloadOutcome refused = sessionDefault().synchronousDownloadTask(requestTo(QStringLiteral("/moved")));
        QVERIFY(refused.error && refused.error->isUrlError(UrlErrorCode::redirectRefused));
        QVERIFY(!refused.payload);
        QCOMPARE(service().requests(QStringLiteral("/landing")).size(), 1);
    }

    void endlessRedirectsEnd()
    {
        for (int i = 0; i < 20; ++i)
            service().script("GET", "/loop", Answer::empty(302).withHeader("Location", "/loop"));
        const DataOutcome outcome = sessionLongTimeout().synchronousDataTask(requestTo(QStringLiteral("/loop")));
        QVERIFY(outcome.error && outcome.error->isUrlError(UrlErrorCode::tooManyRedirects));
        QCOMPARE(service().requests(QStringLiteral("/loop")).size(), 17);
    }

    void dropConnectionIsAnError()
    {
        // Twice: a connection dying at once on reuse is retried on a fresh one.
        service().script("GET", "/drop", Answer::closeWithoutAnswer());
        service().script("GET", "/drop", Answer::closeWithoutAnswer());
        const DataOutcome outcome = sessionLongTimeout().synchronousDataTask(requestTo(QStringLiteral("/drop")));
        QVERIFY(outcome.error);
        QVERIFY(!outcome.payload);
        QVERIFY(!outcome.error->isNotConnectedToInternet());
    }

    // Runs last: closing the sessions is for the end of the process and cannot be undone.
    void closingTheSessionsCancelsRunningAndLaterSends()
    {
        service().script("GET", "/held", Answer::model().held());
        std::promise<qint64> started;
        auto running = std::async(std::launch::async, [&] {
            return sessionLongTimeout().synchronousDataTask(requestTo(QStringLiteral("/held")),
                                                            [&](qint64 id) { started.set_value(id); });
        });
        started.get_future().get();
        QVERIFY(service().waitForHeld(1));

        closeAllSessions();
        const DataOutcome cancelled = running.get();
        QVERIFY(cancelled.error);
        QCOMPARE(cancelled.error->code, -999);

        service().clearRequests();
        const DataOutcome later =
            sessionWaitingForConnectivity().synchronousDataTask(requestTo(QStringLiteral("/later")));
        QVERIFY(later.error);
        QCOMPARE(later.error->code, -999);
        QVERIFY(service().requests().isEmpty());
        service().releaseAll();
    }
};

TSY_TEST_MAIN(TestUrlSession)
#include "tst_urlsession.moc"
