/*
 * Tests the three notification senders (install init, install authorized, rate asked) against the
 * scripted test service, and what each one leaves in the retry queue, the debug log and the crash
 * reports. Each sender runs inside onAnalyticsQueue, which blocks the test until the sender
 * returns. senderCase maps a case name to the event, endpoint, call and row data of its sender,
 * and doneLine maps it to the log line for that sender. init resets the service scripts,
 * reachability, token, install id and model, and empties the Queue table, so every test starts
 * with no rows.
 */
#include "ApiFixture.h"
#include "TestEnv.h"
#include "api/NotificationServices.h"
#include "api/Reachability.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"

#include <QSemaphore>

using namespace tsy;
using testservice::Answer;
using tsy::test::service;

namespace
{

// Runs a blocking sender where it runs in the application: on the analytics queue.
void onAnalyticsQueue(std::function<void()> job)
{
    // The job captures this semaphore by reference; that is valid because the loop below does not
    // return until the job has released it.
    QSemaphore done;
    queueAnalytics().async([&] {
        job();
        done.release();
    });
    // Polls every 10 ms and processes main-thread events in between, so events posted to the main
    // thread while the job runs still get delivered.
    while (!done.tryAcquire(1, 10))
        QCoreApplication::processEvents();
}

QList<Queue> queuedRows()
{
    // A failed fetch gives an empty list, so a test cannot tell a fetch error apart from an empty
    // queue.
    const auto rows = PersistenceController::shared().viewContext().fetch<Queue>();
    return rows ? rows.value() : QList<Queue>();
}

void addRow(const QString &event, const QString &data, qint64 tsCreated)
{
    Queue row;
    row.event = event;
    row.data = data;
    row.tsCreated = tsCreated;
    // The row is saved before the sender runs, so the sender on the analytics queue can see it.
    PersistenceController::shared().viewContext().insert(row);
    PersistenceController::shared().saveContextUi();
}

// data is the string a queued row holds for this sender: "" for init, "1" for authorized (its
// argument 1), "show" for rate.
struct SenderCase {
    QString event;
    QString path;
    std::function<void(qint64 tsCreated)> send;
    QString data;
};

// Any name other than "init" or "authorized" falls through to the rate sender.
SenderCase senderCase(const QString &name)
{
    if (name == QLatin1String("init"))
        return {eventInstallInit, "/api/install/init", [](qint64 ts) { ServiceSendInstallInit(eventInstallInit, ts); },
                ""};
    if (name == QLatin1String("authorized"))
        return {eventInstallAuthorized, "/api/install/authorized",
                [](qint64 ts) { ServiceSendInstallAuthorized(eventInstallAuthorized, 1, ts); }, "1"};
    return {eventTsRateAsked, "/api/set_ts_rate_asked",
            [](qint64 ts) { ServiceSendTsRateAsked(eventTsRateAsked, QStringLiteral("show"), ts); }, "show"};
}

QString doneLine(const QString &name)
{
    if (name == QLatin1String("init"))
        return QStringLiteral("event: SendInstallInit. DONE");
    if (name == QLatin1String("authorized"))
        return QStringLiteral("event: SendInstallAuthorized. DONE");
    return QStringLiteral("event: SendTsRateAsked. DONE");
}

} // namespace

// The install, sign-in and rating notifications and their retry queue.
class TestNotifications : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        service();
        PersistenceController::shared();
    }
    void init()
    {
        service().clearRequests();
        service().clearScripts();
        // Clears any reachability override, such as the one the transport-failure test sets to
        // true.
        setReachabilityOverride(std::nullopt);
        StorageUser().setAppToken(QStringLiteral("TOK"));
        writeSetting(keyInstallId, QStringLiteral("INST-5"));
        writeSetting(keyDeviceModel, QStringLiteral("box"));
        PersistenceController::shared().viewContext().removeWhere<Queue>(Predicate());
        PersistenceController::shared().saveContextUi();
    }
    // A notification sent by a wrapper goes on after its request arrived:
    // it ends before the next test, and before the store closes at exit.
    void cleanup()
    {
        onAnalyticsQueue([] {});
    }

    void outcomes_data()
    {
        // queued: a row is left after the send; done: the sender's DONE debug line was logged;
        // report: the expected crash-report text, empty for none.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("report");
        for (const char *name : {"init", "authorized", "rate"}) {
            const QString n = QString::fromLatin1(name);
            // For each sender, 200 leaves no row and no report; 503 keeps a row, still logs DONE
            // and reports the status.
            QTest::addRow("%s 200", name) << n << 200 << false << true << QString();
            QTest::addRow("%s 503", name) << n << 503 << true << true << QStringLiteral("неверный статус код: 503. ");
        }
        // On 401 the senders differ: only init logs DONE and reports, while authorized and rate
        // keep the row silently.
        QTest::newRow("init 401") << "init" << 401 << true << true
                                  << QStringLiteral("неверный статус код: 401. ServiceSendInstallInit(_:): ");
        QTest::newRow("authorized 401") << "authorized" << 401 << true << false << QString();
        QTest::newRow("rate 401") << "rate" << 401 << true << false << QString();
    }
    void outcomes()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(bool, queued);
        QFETCH(bool, done);
        QFETCH(QString, report);
        const SenderCase c = senderCase(name);
        addRow(c.event, QStringLiteral("0"), 5); // an older copy, always deleted first
        // With two rows for the event, a queued result must still leave exactly one row. For
        // example, rows (5,"0") and (5,data) become one row (1000,data) after a 503, so the sender
        // replaces the rows and does not append.
        addRow(c.event, c.data, 5);
        service().script("POST", c.path, Answer::empty(status));
        tsy::test::LogRecorder log;
        // Counting the reports first means only the reports made by this send are compared.
        const qsizetype before = tsy::test::crashReports().size();

        onAnalyticsQueue([&] { c.send(1000); });

        const QList<Queue> rows = queuedRows();
        if (queued) {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().event, c.event);
            QCOMPARE(rows.first().data, c.data);
            QCOMPARE(rows.first().tsCreated, 1000);
        } else {
            QVERIFY(rows.isEmpty());
        }
        QCOMPARE(log.messages(QtDebugMsg).contains(doneLine(name)), done);
        const QString mismatch = tsy::test::reportsMismatch(tsy::test::crashReportsSince(before), report);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // Each send makes exactly one request, even on failure: retries come only through the
        // queue.
        QCOMPARE(service().requests(c.path).size(), 1);
    }

    void aFailingNotificationKeepsItsFirstTime()
    {
        const SenderCase c = senderCase(QStringLiteral("authorized"));
        // One scripted 500 answer for each of the two sends below.
        service().script("POST", c.path, Answer::empty(500));
        service().script("POST", c.path, Answer::empty(500));
        onAnalyticsQueue([&] { c.send(111); });
        // The replay hands the row's own time back to the sender.
        const qint64 replayed = queuedRows().first().tsCreated;
        // The first failure queued the row at 111. This second failing send gets 111 back and
        // still leaves a single row at 111, not a row with a new time.
        onAnalyticsQueue([&] { c.send(replayed); });
        const QList<Queue> rows = queuedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().tsCreated, 111);
    }

    void transportFailureIsReportedWithTheRequest()
    {
        // Port 1 on the local host refuses the connection, which produces the transport error
        // checked below.
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
        const qsizetype before = tsy::test::crashReports().size();
        setReachabilityOverride(true);
        // The network counts as up, so the waiting session does not wait: the host refuses.
        onAnalyticsQueue([] { ServiceSendInstallInit(eventInstallInit, 42); });
        service().exportEnvironment();
        const QStringList reports = tsy::test::crashReportsSince(before);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().startsWith(
                     QStringLiteral("ошибка: Could not connect to the server.. ServiceSendInstallInit(_:): ")),
                 qPrintable(reports.first()));
        // The report carries the request itself, with the install id and model set in init.
        QVERIFY(reports.first().contains(
            QStringLiteral(", reqInstallInit: ReqInstallInit(installId: \"INST-5\", model: \"box\"")));
        QCOMPARE(queuedRows().size(), 1);
        // A transport failure queues the notification just as a bad status does, with the time
        // passed to the sender.
        QCOMPARE(queuedRows().first().tsCreated, 42);
    }

    void missingCredentialsDropTheNotification_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("noToken");
        QTest::addColumn<QString>("report");
        QTest::newRow("authorized, no token")
            << "authorized" << true << "токен не найден. ServiceSendInstallAuthorized(_:_:): ";
        QTest::newRow("rate, no token") << "rate" << true << "токен не найден. ServiceSendTsRateAsked(_:_:): ";
        QTest::newRow("authorized, no install id")
            << "authorized" << false << "installId не найден. ServiceSendInstallAuthorized(_:_:): ";
        QTest::newRow("rate, no install id")
            << "rate" << false << "installId не найден. ServiceSendTsRateAsked(_:_:): ";
    }
    void missingCredentialsDropTheNotification()
    {
        QFETCH(QString, name);
        QFETCH(bool, noToken);
        QFETCH(QString, report);
        const SenderCase c = senderCase(name);
        addRow(c.event, c.data, 7);
        // The false rows clear the install id instead of the token.
        if (noToken)
            StorageUser().setAppToken(QString());
        else
            writeSetting(keyInstallId, QString());
        const qsizetype before = tsy::test::crashReports().size();
        onAnalyticsQueue([&] { c.send(8); });
        // A missing credential drops the queued row instead of keeping it, and no request is made.
        QVERIFY(queuedRows().isEmpty());
        QCOMPARE(service().requests().size(), 0);
        const QString mismatch = tsy::test::reportsMismatch(tsy::test::crashReportsSince(before), report);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void installInitNeedsNoToken()
    {
        StorageUser().setAppToken(QString());
        // The async wrapper returns at once, so the test waits for the request to arrive; cleanup
        // then waits for the rest of the sender.
        sendInstallInitAsync(9);
        QVERIFY(service().waitForRequests(QStringLiteral("/api/install/init"), 1));
        const auto request = service().requests(QStringLiteral("/api/install/init")).first();
        // Init goes out without an Authorization header, even with the token cleared, and carries
        // the model set in init.
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(tsy::test::jsonBody(request).value(QStringLiteral("model")).toString(), QStringLiteral("box"));
    }

    void rateWrapperSendsItsData()
    {
        sendTsRateAskedAsync(QStringLiteral("show"), 10);
        QVERIFY(service().waitForRequests(QStringLiteral("/api/set_ts_rate_asked"), 1));
        const auto request = service().requests(QStringLiteral("/api/set_ts_rate_asked")).first();
        QCOMPARE(tsy::test::jsonBody(request).value(QStringLiteral("event")).toString(), QStringLiteral("show"));
        // The rate notification sends the token set in init as a Bearer header.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer TOK"));
    }
};

TSY_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
