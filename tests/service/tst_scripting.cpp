// Recording of requests and scripted answers.
#include "HttpClient.h"
#include "TestEnv.h"
#include "TestService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <curl/curl.h>
#include <future>

using namespace tsy::testservice;
using namespace std::chrono_literals;

// Runs against an in-process TestService that has one account. Each slot scripts answers, sends
// real HTTP through HttpClient, and checks what the service recorded or returned.
class TestScripting : public QObject
{
    Q_OBJECT

    TestService service;
    QString token;

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        // The account is made and signed in on the model directly, so no request is recorded
        // before the slots run.
        const auto account = service.model().createAccount(QStringLiteral("s@example.com"), QStringLiteral("pw"));
        token = service.model().signIn(account.userId);
    }
    void init()
    {
        // Runs before each slot, so that no leftover script can answer and no earlier request is
        // counted here.
        service.clearScripts();
        service.clearRequests();
    }

    void recordsTheRequestAsSent()
    {
        HttpRequest r;
        r.method = "POST";
        // The query repeats id and percent-encodes '+' and a space. query must decode these while
        // keeping order and duplicates, and target must keep the raw bytes.
        r.target = QStringLiteral("/api/install/authorized?id=a%2Bb%20c&is_new=0&id=second");
        // The length is given explicitly so that the NUL and 0xff bytes stay in the body.
        r.body = QByteArray("\x00\xff{}", 4);
        r.token = token;
        r.headers = {{"Platform", "3"}, {"X-Dup", "one"}, {"AppVersion", ""}, {"X-Dup", "two"}};
        send(service, r);
        QVERIFY(service.waitForRequests(1));
        const RecordedRequest rec = service.requests().first();
        QCOMPARE(rec.method, QByteArray("POST"));
        QCOMPARE(rec.path, QStringLiteral("/api/install/authorized"));
        QCOMPARE(rec.target, QByteArray("/api/install/authorized?id=a%2Bb%20c&is_new=0&id=second"));
        const QueryList expected{{QStringLiteral("id"), QStringLiteral("a+b c")},
                                 {QStringLiteral("is_new"), QStringLiteral("0")},
                                 {QStringLiteral("id"), QStringLiteral("second")}};
        QCOMPARE(rec.query, expected);
        QCOMPARE(rec.body, QByteArray("\x00\xff{}", 4));
        // Header lookup ignores case: "x-dup" finds both X-Dup values, in the order they were
        // sent.
        QCOMPARE(rec.headerValues("x-dup"), (QList<QByteArray>{"one", "two"}));
        QVERIFY(rec.hasHeader("AppVersion"));
        // A header sent with an empty value still counts as present and reads as empty.
        QCOMPARE(rec.header("AppVersion"), QByteArray());
        const QList<QByteArray> names = rec.headerNames();
        // Names keep the order they had on the wire, with the Authorization header made from token
        // ahead of those in r.headers.
        QVERIFY(names.indexOf("Authorization") < names.indexOf("Platform"));
        QVERIFY(names.indexOf("Platform") < names.indexOf("AppVersion"));
        QCOMPARE(rec.inFlight, 1);
    }

    void scriptOverridesOnceThenModelAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Empty bodies, non-JSON, invalid UTF-8 and JSON with unknown members must all come back
        // byte for byte.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\xfd");
        QTest::newRow("JSON with extra members") << QByteArray(R"({"storage_limit":1,"storage_usage":2,"x":[1]})");
    }
    void scriptOverridesOnceThenModelAnswers()
    {
        QFETCH(QByteArray, body);
        // A script answers exactly one matching request, and the next one falls back to the
        // model's own answer.
        service.script("GET", QStringLiteral("/api/files/space_usage"), Answer::bytes(503, body));
        HttpResult first = get(service, QStringLiteral("/api/files/space_usage"), token);
        QCOMPARE(first.status, 503L);
        QCOMPARE(first.body, body);
        HttpResult second = get(service, QStringLiteral("/api/files/space_usage"), token);
        QCOMPARE(second.status, 200L);
        QVERIFY(QJsonDocument::fromJson(second.body).object().contains("storage_limit"));
    }

    void scriptsAreKeyedByMethodAndQueued()
    {
        // Scripts are keyed by method and by path without the query, so the DELETE script never
        // answers the GETs below.
        service.script("DELETE", QStringLiteral("/api/files/file"), Answer::empty(500));
        // The two GET scripts queue up and answer in the order added. The third GET finds the
        // queue empty and gets the model's 404 for the unknown file id.
        service.script("GET", QStringLiteral("/api/files/file"), Answer::json(201, QByteArray("{}")));
        service.script("GET", QStringLiteral("/api/files/file"), Answer::bytes(200, "x").withHeader("X-Extra", "1"));
        QCOMPARE(get(service, QStringLiteral("/api/files/file?id_file=a"), token).status, 201L);
        const HttpResult second = get(service, QStringLiteral("/api/files/file?id_file=a"), token);
        QCOMPARE(second.header("X-Extra"), QByteArray("1"));
        QCOMPARE(get(service, QStringLiteral("/api/files/file?id_file=a"), token).status, 404L);
    }

    void heldAnswerWaitsForRelease()
    {
        // held() keeps the model's answer back until release is called for this method and path.
        service.script("GET", QStringLiteral("/api/get_profile"), Answer::model().held());
        // The request runs on its own thread because get blocks until an answer arrives.
        auto pending =
            std::async(std::launch::async, [&] { return get(service, QStringLiteral("/api/get_profile"), token); });
        // waitForHeld returns only once the request is being held, so the 200 ms check below
        // cannot pass merely because the request had not yet reached the service.
        QVERIFY(service.waitForHeld(1));
        QVERIFY(pending.wait_for(200ms) == std::future_status::timeout);
        // A second request meanwhile is in flight together with the held one.
        get(service, QStringLiteral("/api/files/space_usage"), token);
        // inFlight counts the held request as well, so the second request sees 2.
        QCOMPARE(service.requests(QStringLiteral("/api/files/space_usage")).first().inFlight, 2);
        service.release("GET", QStringLiteral("/api/get_profile"));
        QCOMPARE(pending.get().status, 200L);
        QCOMPARE(service.heldCount(), 0);
    }

    void delayedAnswer()
    {
        service.script("GET", QStringLiteral("/api/get_profile"), Answer::json(200, QByteArray("{}")).withDelay(300ms));
        const auto start = Clock::now();
        QCOMPARE(get(service, QStringLiteral("/api/get_profile"), token).status, 200L);
        QVERIFY(Clock::now() - start >= 300ms);
    }

    void brokenConnections_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("curlCode");
        QTest::newRow("closed without answer") << 0 << int(CURLE_GOT_NOTHING);
        QTest::newRow("reset mid-body") << 1 << int(CURLE_RECV_ERROR);
    }
    void brokenConnections()
    {
        QFETCH(int, kind);
        QFETCH(int, curlCode);
        // Kind 0 closes the connection without sending anything, which curl reports as
        // CURLE_GOT_NOTHING. Kind 1 starts a 200 answer of 4000 bytes and then resets the
        // connection, which curl reports as a receive error.
        service.script("GET", QStringLiteral("/api/get_profile"),
                       kind == 0 ? Answer::closeWithoutAnswer()
                                 : Answer::resetMidBody(200, QByteArray(4000, 'x'), 1000));
        const HttpResult r = get(service, QStringLiteral("/api/get_profile"), token);
        QCOMPARE(r.curlCode, curlCode);
        // The broken answer used up the script, so the next request gets the model's answer.
        QCOMPARE(get(service, QStringLiteral("/api/get_profile"), token).status, 200L);
    }

    void slowBodyArrivesWhole()
    {
        const QByteArray body(3000, 'z');
        service.script("GET", QStringLiteral("/static/avas/slow.png"), Answer::bytes(200, body).slowBody(1000, 100ms));
        const auto start = Clock::now();
        // No token is sent: the static path is fetched without Authorization.
        const HttpResult r = get(service, QStringLiteral("/static/avas/slow.png"));
        QCOMPARE(r.body, body);
        // Only whole arrival and the 300 ms floor are checked, not the size of each piece.
        QVERIFY(Clock::now() - start >= 300ms);
    }
};

TSY_TEST_MAIN(TestScripting)
#include "tst_scripting.moc"
