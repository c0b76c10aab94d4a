/*
 * Tests the start-up hooks `onContentViewAppear` and `onSceneChange`, and the
 * `parseOptionalDecimal` parser. The hooks are called against the shared `PersistenceController`,
 * the stored settings and an HTTP fixture whose address is exported in `TSY_SERVICE_URL`. The
 * first appearance writes the install id and device model, sets up the crash reporter and work
 * folders, and sends one install-init request. Activation replays queued analytics rows. The tests
 * share stored state, so their order matters: the first-launch test expects no install id yet.
 * Later tests clear the queue and install a fresh fixture so that `targets()` holds only their own
 * requests.
 */
#include "AppTestSupport.h"
#include "HttpFixture.h"
#include "TestEnv.h"
#include "app/StartUp.h"
#include "platform/CrashReporter.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"
#include "sync/ViewModelGw.h"

#include <QDir>
#include <QRegularExpression>
#include <QSemaphore>
#include <atomic>
#include <memory>

using namespace tsy;
using tsy::test::HttpFixture;

namespace
{
// Drops each target's query so checks compare paths only; for example
// "/api/install/authorized?is_new=7" becomes "/api/install/authorized".
QStringList paths(const QStringList &targets)
{
    QStringList result;
    for (const QString &target : targets)
        result << target.section(QLatin1Char('?'), 0, 0);
    return result;
}

// Saves the UI context right after the insert so the row is stored before an activation replays
// the queue. A failed insert fails the calling test through `QVERIFY`.
void queueRow(const QString &event, const QString &data, qint64 tsCreated)
{
    Queue row;
    row.event = event;
    row.data = data;
    row.tsCreated = tsCreated;
    QVERIFY(PersistenceController::shared().viewContext().insert(row));
    PersistenceController::shared().saveContextUi();
}

// Waits until every job queued so far on the analytics queue has run (each
// sender holds the queue until its request ends).
bool analyticsQueueDrained()
{
    // The flag is shared so it stays alive if the wait times out before the queued job runs.
    auto done = std::make_shared<std::atomic_bool>(false);
    queueAnalytics().async([done] { *done = true; });
    return QTest::qWaitFor([done] { return done->load(); }, 10000);
}

// Removes `Queue` rows with an empty filter and saves, so each test starts from a known queue.
void clearQueue()
{
    PersistenceController::shared().viewContext().removeWhere<Queue>({});
    PersistenceController::shared().saveContextUi();
}
} // namespace

// `m_service` is replaced by several tests with a new fixture, and the variable is exported again
// so that requests reach the new one.
class TestStartUp : public QObject
{
    Q_OBJECT
    std::unique_ptr<HttpFixture> m_service;

  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_startup");
        // Enables debug messages of `app.tessary.main`; the `LogCapture` checks look for messages
        // such as "Scene: active".
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=true"));
        // A plain-HTTP stand-in that answers every notification with 200.
        m_service = std::make_unique<HttpFixture>([](const QString &) {
            return HttpFixture::Response{200, "application/json", "{}", {}};
        });
        // Set before any hook runs, so every request goes to the fixture.
        qputenv("TSY_SERVICE_URL", m_service->baseUrl().toUtf8());
    }

    void firstLaunchSetsUpTheInstallOnce()
    {
        StorageUser().setAppToken(QString());
        // Precondition: no install id is stored yet, so this test must run before any other that
        // triggers a first appearance.
        QVERIFY(readDefaultString(keyInstallId, QString()).isEmpty());
        // A row left by an earlier install whose settings are gone: the
        // activation that follows the first appearance must not send it again.
        clearQueue();
        // A leftover install-init row; it must not lead to a second init request beyond the one
        // the first appearance sends.
        queueRow(QStringLiteral("analytics_install_init"), QString(), 1);
        ViewModelGw gateway;
        onContentViewAppear(gateway);
        onSceneChange(ScenePhase::active, PersistenceController::shared());

        const QString installId = readDefaultString(keyInstallId, QString());
        // The install id is an uppercase hex UUID in 8-4-4-4-12 groups.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(installId)
                    .hasMatch());
        QCOMPARE(readDefaultString(keyDeviceModel, QString()), currentDeviceModel());
        QVERIFY(!currentDeviceModel().isEmpty());
        QCOMPARE(CrashReporter::shared().customValue(QStringLiteral("install_id")), installId);
        QCOMPARE(CrashReporter::shared().userId(), installId);
        for (const QString &folder : workFolders)
            QVERIFY2(QDir(documentsFolder() + QLatin1Char('/') + folder).exists(), qPrintable(folder));
        // `QTRY_COMPARE` waits because sending is asynchronous.
        QTRY_COMPARE(paths(m_service->targets()), QStringList{QStringLiteral("/api/install/init")});

        // Another storage window: the device model again, nothing else.
        writeSetting(keyDeviceModel, QStringLiteral("changed"));
        // A second appearance rewrites the device model over "changed" but keeps the install id
        // and sends nothing.
        onContentViewAppear(gateway);
        QCOMPARE(readDefaultString(keyDeviceModel, QString()), currentDeviceModel());
        QCOMPARE(readDefaultString(keyInstallId, QString()), installId);
        // Drained before counting, so a late request would still be counted.
        QVERIFY(analyticsQueueDrained());
        QCOMPARE(m_service->targets().size(), 1);
        // Without a token the gateway is never started and stays in its first state.
        QCOMPARE(gateway.isConnected(), WsStatus::connecting); // no token: no connection
    }

    void gatewayConnectsOnlyFromItsFirstState()
    {
        ViewModelGw gateway;
        {
            test::LogCapture log;
            StorageUser().setAppToken(QString());
            onContentViewAppear(gateway);
            // With no token, no connect step is logged.
            QVERIFY(!log.contains(QStringLiteral("WS: ContentView onAppear -> connect")));
            QVERIFY(!log.contains(QStringLiteral("WS: new connection START")));
        }
        StorageUser().setAppToken(QStringLiteral("token"));
        {
            test::LogCapture log;
            // With a token and the gateway in its first state, appearing logs the connect step and
            // starts a connection.
            onContentViewAppear(gateway);
            QVERIFY(log.contains(QStringLiteral("WS: ContentView onAppear -> connect")));
            QVERIFY(log.contains(QStringLiteral("WS: new connection START")));
        }
        // The attempt cannot succeed here (no gateway at a plain-HTTP address).
        QTRY_COMPARE(gateway.isConnected(), WsStatus::failed);
        {
            test::LogCapture log;
            // Once the gateway has left its first state (here `failed`), a later appearance logs
            // the connect step but starts no new connection.
            onContentViewAppear(gateway);
            QVERIFY(log.contains(QStringLiteral("WS: ContentView onAppear -> connect")));
            QVERIFY(!log.contains(QStringLiteral("WS: new connection START")));
        }
        // Leaves the token empty for the tests that follow.
        StorageUser().setAppToken(QString());
    }

    void decimalData_data()
    {
        // The rows accept an optional sign and ASCII digits within the qint64 range. They reject
        // empty text, a lone sign, spaces, trailing letters, two signs, values one past either end
        // of the range, and non-ASCII digits.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("value");
        QTest::newRow("one") << "1" << true << qint64(1);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("minus") << "-3" << true << qint64(-3);
        QTest::newRow("zero") << "0" << true << qint64(0);
        QTest::newRow("max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        QTest::newRow("min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign alone") << "+" << false << qint64(0);
        QTest::newRow("letter") << "1a" << false << qint64(0);
        QTest::newRow("space") << " 1" << false << qint64(0);
        QTest::newRow("two signs") << "+-1" << false << qint64(0);
        QTest::newRow("overflow") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("underflow") << "-9223372036854775809" << false << qint64(0);
        QTest::newRow("arabic-indic digit") << QString::fromUtf8("\u0661") << false << qint64(0);
    }
    void decimalData()
    {
        QFETCH(QString, text);
        QFETCH(bool, present);
        QFETCH(qint64, value);
        const std::optional<qint64> parsed = parseOptionalDecimal(text);
        QCOMPARE(parsed.has_value(), present);
        // The value is checked only when the text is accepted; rejected text gives an empty
        // optional.
        if (present)
            QCOMPARE(*parsed, value);
    }

    void activationReplaysTheQueueOldestFirst()
    {
        // Sets a token for the replay.
        StorageUser().setAppToken(QStringLiteral("token"));
        clearQueue();
        // A fresh fixture, so `targets()` lists only this test's requests.
        m_service = std::make_unique<HttpFixture>([](const QString &) {
            return HttpFixture::Response{200, "application/json", "{}", {}};
        });
        qputenv("TSY_SERVICE_URL", m_service->baseUrl().toUtf8());

        // Rows are created at times 30, 10, 20, 40 and 5. The expected order follows each event's
        // oldest row: init (10), then authorized (20), then rate asked (30). The init row at 40
        // adds no second send. "something_else" is never sent.
        queueRow(QStringLiteral("analytics_ts_rate_asked"), QStringLiteral("show"), 30);
        queueRow(QStringLiteral("analytics_install_init"), QString(), 10);
        queueRow(QStringLiteral("analytics_install_authorized"), QStringLiteral("+7"), 20);
        queueRow(QStringLiteral("analytics_install_init"), QString(), 40); // same event again
        queueRow(QStringLiteral("something_else"), QStringLiteral("x"), 5);

        test::LogCapture log;
        onSceneChange(ScenePhase::active, PersistenceController::shared());
        QVERIFY(log.contains(QStringLiteral("Scene: active")));
        QVERIFY(analyticsQueueDrained());
        const QStringList targets = m_service->targets();
        // One send per event, in the order of each event's oldest row.
        QCOMPARE(paths(targets),
                 (QStringList{QStringLiteral("/api/install/init"), QStringLiteral("/api/install/authorized"),
                              QStringLiteral("/api/set_ts_rate_asked")}));
        // The row data "+7" is parsed as a decimal and sent as is_new=7.
        QVERIFY2(targets[1].contains(QStringLiteral("is_new=7")), qPrintable(targets[1]));
        // Rows are the senders' business: sent ones are gone, the unknown one stays.
        QTRY_COMPARE(PersistenceController::shared().viewContext().count<Queue>().value(), qint64(1));
    }

    void unreadableDataIsSentAsZero()
    {
        clearQueue();
        m_service = std::make_unique<HttpFixture>([](const QString &) {
            return HttpFixture::Response{200, "application/json", "{}", {}};
        });
        qputenv("TSY_SERVICE_URL", m_service->baseUrl().toUtf8());
        // "1a" is rejected by `parseOptionalDecimal`, so the sender falls back to 0.
        queueRow(QStringLiteral("analytics_install_authorized"), QStringLiteral("1a"), 1);
        onSceneChange(ScenePhase::active, PersistenceController::shared());
        QTRY_COMPARE(m_service->targets().size(), 1);
        QVERIFY2(m_service->targets()[0].contains(QStringLiteral("is_new=0")), qPrintable(m_service->targets()[0]));
    }

    void aPendingRunIsNotQueuedTwice()
    {
        clearQueue();
        m_service = std::make_unique<HttpFixture>([](const QString &) {
            return HttpFixture::Response{200, "application/json", "{}", {}};
        });
        qputenv("TSY_SERVICE_URL", m_service->baseUrl().toUtf8());
        queueRow(QStringLiteral("analytics_install_init"), QString(), 1);

        // Hold the analytics queue so that the first run is still pending.
        QSemaphore gate;
        // Blocks the analytics queue until the release below, so the first run scheduled by
        // activation is still pending.
        queueAnalytics().async([&gate] { gate.acquire(); });
        onSceneChange(ScenePhase::active, PersistenceController::shared());
        onSceneChange(ScenePhase::inactive, PersistenceController::shared());
        // A second activation while a run is pending must not schedule another one. Only one
        // install-init request is sent after the release.
        onSceneChange(ScenePhase::active, PersistenceController::shared());
        gate.release();
        QVERIFY(analyticsQueueDrained());
        QCOMPARE(m_service->targets().size(), 1);
    }

    void otherPhasesOnlyLog()
    {
        clearQueue();
        m_service = std::make_unique<HttpFixture>([](const QString &) {
            return HttpFixture::Response{200, "application/json", "{}", {}};
        });
        qputenv("TSY_SERVICE_URL", m_service->baseUrl().toUtf8());
        test::LogCapture log;
        // The background and inactive phases only log, and an active phase with an empty queue
        // sends nothing.
        onSceneChange(ScenePhase::background, PersistenceController::shared());
        onSceneChange(ScenePhase::inactive, PersistenceController::shared());
        onSceneChange(ScenePhase::active, PersistenceController::shared()); // empty queue
        QVERIFY(log.contains(QStringLiteral("Scene: background")));
        QVERIFY(log.contains(QStringLiteral("Scene: inactive")));
        QVERIFY(log.contains(QStringLiteral("Scene: active")));
        QVERIFY(analyticsQueueDrained());
        QVERIFY(m_service->targets().isEmpty());
    }
};

TSY_TEST_MAIN(TestStartUp)
#include "tst_startup.moc"
