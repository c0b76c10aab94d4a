/*
 * Tests getProfileDataSynchronously and getUserSpaceDataSynchronously against scripted answers
 * from /api/get_profile and /api/files/space_usage. Each test compares the packed result with
 * packedSuccess or packResult of an error, and checks which StorageUser values were overwritten.
 * init seeds a token and distinct values, so any field a query leaves alone still reads its seed.
 * The last test uses the async wrappers and counts their completions with a semaphore.
 */
#include "ApiFixture.h"
#include "TestEnv.h"
#include "api/ProfileServices.h"
#include "store/StorageUser.h"

#include <QSemaphore>

using namespace tsy;
using testservice::Answer;
using tsy::test::service;

// The profile and storage-usage queries and what they store.
class TestProfile : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { service(); }
    void init()
    {
        service().clearRequests();
        service().clearScripts();
        StorageUser user;
        user.setAppToken(QStringLiteral("TOK"));
        user.setUserEmail(QStringLiteral("old@example.com"));
        user.setEmailIsConfirmed(5);
        user.setTsRateAsked(777);
        user.setStorageLimit(100);
        user.setStorageUsage(50);
    }

    void profile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // -1 selects packedSuccess; any other value is cast back to TsyError.
        QTest::addColumn<int>("expected"); // TsyError, -1 success
        QTest::addColumn<QString>("email");
        QTest::addColumn<qint64>("confirmed");
        QTest::addColumn<qint64>("rateAsked");
        QTest::addColumn<QString>("report");
        const int undefined = int(TsyError::undefined);
        QTest::newRow("all values")
            << 200
            << QByteArray(
                   R"({"email_value":"new@example.com","email_is_confirmed":1,"ts_rate_asked":1234,"name":"x","ava":"y","is_notify_news":1})")
            << -1 << "new@example.com" << qint64(1) << qint64(1234) << "";
        // An empty email and a zero ts_rate_asked are skipped (old email and 777 stay), but a zero
        // email_is_confirmed is stored.
        QTest::newRow("empty and zero values")
            << 200 << QByteArray(R"({"email_value":"","email_is_confirmed":0,"ts_rate_asked":0})") << -1
            << "old@example.com" << qint64(0) << qint64(777) << "";
        // Null members are skipped, and a missing ts_rate_asked keeps its seed.
        QTest::newRow("nulls") << 200 << QByteArray(R"({"email_value":null,"email_is_confirmed":null})") << -1
                               << "old@example.com" << qint64(5) << qint64(777) << "";
        // error_code 1 still counts as success, and the values are stored.
        QTest::newRow("error code 1") << 200 << QByteArray(R"({"error_code":1,"email_value":"e1@example.com"})") << -1
                                      << "e1@example.com" << qint64(5) << qint64(777) << "";
        QTest::newRow("201 with values") << 201 << QByteArray(R"({"email_is_confirmed":1})") << -1 << "old@example.com"
                                         << qint64(1) << qint64(777) << "";
        // error_code 2 fails as undefined, stores nothing, and the report begins with the server's
        // error_message.
        QTest::newRow("error code 2")
            << 200 << QByteArray(R"({"error_code":2,"error_message":"blocked","email_value":"e2@example.com"})")
            << undefined << "old@example.com" << qint64(5) << qint64(777) << "blocked getProfileDataSynchronously(): ";
        QTest::newRow("204 empty") << 204 << QByteArray() << undefined << "old@example.com" << qint64(5) << qint64(777)
                                   << "ошибка: Error Domain=DecodingError";
        // A string where a number is expected fails decoding of the whole answer, so even the
        // valid email is not stored.
        QTest::newRow("wrong kind") << 200 << QByteArray(R"({"email_is_confirmed":"1","email_value":"w@example.com"})")
                                    << undefined << "old@example.com" << qint64(5) << qint64(777) << "ошибка: ";
        // A 401 maps to unauthorized and makes no crash report.
        QTest::newRow("401") << 401 << QByteArray("{}") << int(TsyError::unauthorized) << "old@example.com" << qint64(5)
                             << qint64(777) << "";
        QTest::newRow("500") << 500 << QByteArray(R"({"email_value":"x@example.com"})") << undefined
                             << "old@example.com" << qint64(5) << qint64(777)
                             << "неверный статус код: 500. getProfileDataSynchronously(): ";
    }
    void profile()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        QFETCH(QString, email);
        QFETCH(qint64, confirmed);
        QFETCH(qint64, rateAsked);
        QFETCH(QString, report);
        // An empty body scripts an answer with no JSON, as in the 204 row.
        service().script("GET", "/api/get_profile",
                         body.isEmpty() ? Answer::empty(status) : Answer::json(status, body));
        const qsizetype before = tsy::test::crashReports().size();
        QCOMPARE(getProfileDataSynchronously(), expected < 0 ? packedSuccess : packResult(TsyError(expected)));
        StorageUser user;
        QCOMPARE(user.userEmail(), email);
        QCOMPARE(user.emailIsConfirmed(), confirmed);
        QCOMPARE(user.tsRateAsked(), rateAsked);
        const QString mismatch = tsy::test::reportsMismatch(tsy::test::crashReportsSince(before), report);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void usage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("usage");
        // Zero usage is stored; a missing or null limit or usage fails as undefined and keeps both
        // seeds, 100 and 50.
        QTest::newRow("both") << QByteArray(R"({"storage_limit":2000,"storage_usage":0})") << -1 << qint64(2000)
                              << qint64(0);
        QTest::newRow("limit missing") << QByteArray(R"({"storage_usage":7})") << int(TsyError::undefined)
                                       << qint64(100) << qint64(50);
        QTest::newRow("usage null") << QByteArray(R"({"storage_limit":9,"storage_usage":null})")
                                    << int(TsyError::undefined) << qint64(100) << qint64(50);
        // A nonzero error_code other than 1 fails here too, even with both values present.
        QTest::newRow("error code 2") << QByteArray(R"({"error_code":2,"storage_limit":1,"storage_usage":1})")
                                      << int(TsyError::undefined) << qint64(100) << qint64(50);
    }
    void usage()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        QFETCH(qint64, limit);
        QFETCH(qint64, usage);
        service().script("GET", "/api/files/space_usage", Answer::json(200, body));
        QCOMPARE(getUserSpaceDataSynchronously(), expected < 0 ? packedSuccess : packResult(TsyError(expected)));
        QCOMPARE(StorageUser().storageLimit(), limit);
        QCOMPARE(StorageUser().storageUsage(), usage);
    }

    void noTokenNoRequest()
    {
        StorageUser().setAppToken(QString());
        // Without a token both queries fail as unauthorized before any request is sent.
        QCOMPARE(getProfileDataSynchronously(), packResult(TsyError::unauthorized));
        QCOMPARE(getUserSpaceDataSynchronously(), packResult(TsyError::unauthorized));
        QCOMPARE(service().requests().size(), 0);
    }

    void wrappersCompleteOnTheUserInitiatedPool()
    {
        // A real account in the service model gives a valid token and a known storage limit.
        const auto account = service().model().createAccount(QStringLiteral("p@example.com"), QStringLiteral("pw"));
        StorageUser().setAppToken(service().model().signIn(account.userId));
        QSemaphore done;
        QList<PackedResult> results;
        QMutex mutex;
        auto completion = [&](PackedResult r) {
            // The wrappers complete off the main thread.
            QVERIFY(QThread::currentThread() != qApp->thread());
            {
                QMutexLocker lock(&mutex);
                results.append(r);
            }
            // Only after the lock is gone: the test may return, and destroy
            // the mutex, as soon as the second call is counted.
            done.release();
        };
        getProfileData(completion);
        getUserSpaceData(completion);
        // Waits up to 20 s for both completions. They may arrive in either order; both are
        // packedSuccess, so the comparison holds either way.
        QVERIFY(done.tryAcquire(2, 20000));
        QCOMPARE(results, (QList<PackedResult>{packedSuccess, packedSuccess}));
        QCOMPARE(StorageUser().userEmail(), QStringLiteral("p@example.com"));
        QCOMPARE(StorageUser().storageLimit(), account.storageLimit);
    }
};

TSY_TEST_MAIN(TestProfile)
#include "tst_profile.moc"
