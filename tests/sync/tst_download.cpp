/*
 * Tests ServiceDownloadFileToFolder, which puts a file at a destination path either from a staged
 * local copy or through GET /api/files/file on the service. It reports through a completion that
 * can be called more than once. Calls keeps every result, and download() runs the call on a worker
 * thread and hands the results back. Tests check the destination bytes (an older file must survive
 * every failure), the requests the service recorded, the error reports, and that the landing
 * folder is left empty. One service, account and stored file serve the whole case; init restores
 * the token and clears scripts and requests.
 */
#include "TestEnv.h"
#include "TransferTestSupport.h"
#include "api/DownloadedFile.h"
#include "api/Reachability.h"
#include "api/UrlSession.h"
#include "store/WorkFolders.h"
#include "sync/FileDownload.h"

using namespace tsy;
using namespace tsy::transfertest;
using testservice::Answer;

namespace
{

// Every completion call of one download, in order.
struct Calls {
    // Results in call order. When a request goes out, the tests expect two calls: a task id
    // (greater than 0), then 0 or an error. With a staged copy, or a failure before any request,
    // they expect one.
    QList<Result<qint64>> results;

    FileDownloadCompletion completion()
    {
        // The completion keeps this, so the Calls must live until the download ends. download()
        // holds it on its own stack until runOffMain returns.
        return [this](const Result<qint64> &r) { results.append(r); };
    }
    QString describe() const
    {
        // For example, a staged copy gives "0", and a refused download gives the error's name.
        QStringList parts;
        for (const auto &r : results)
            parts << (r.ok() ? QString::number(r.value()) : tsyErrorName(r.error()));
        return parts.join(QStringLiteral(", "));
    }
};

Calls download(const QString &fileId, const QString &fileName, const QString &storageId, const QString &destination)
{
    Calls calls;
    // The fourth argument, passed as 0 here, is given as 123 by one test below. A timeout only
    // warns, so the caller sees whatever calls arrived.
    const bool ended =
        runOffMain([&] { ServiceDownloadFileToFolder(fileId, fileName, 0, storageId, destination, calls.completion()); });
    if (!ended)
        qWarning("the download did not end");
    return calls;
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

    SignedInService m_env;
    QString m_out;
    // 1000 repeats of a 21-byte phrase, 21000 bytes, which tells a real download apart from the
    // short scripted bodies.
    const QByteArray m_serviceBytes = QByteArray("bytes on the service ").repeated(1000);

    void putServiceFile(const QString &fileId, const QByteArray &bytes)
    {
        testservice::StoredFile file;
        file.fileId = fileId;
        file.postId = QStringLiteral("post");
        file.ownerId = m_env.userId;
        file.fileName = QStringLiteral("report.pdf");
        file.bytes = bytes;
        m_env.service.model().putFile(file);
    }

    static QStringList landingLeftovers()
    {
        // Hidden files are listed too, so a temporary file left in the landing folder is caught.
        return QDir(DownloadedFile::landingFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    bool failedWith(const Calls &calls, TsyError error)
    {
        // Exactly one call, carrying that error, so no task id was ever issued.
        return calls.results.size() == 1 && !calls.results[0].ok() && calls.results[0].error() == error;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.start());
        m_out = test::isolatedRoot() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(m_out));
        // Stored once here; init does not remove it, so the later tests reuse it.
        putServiceFile(QStringLiteral("user_file00001"), m_serviceBytes);
    }

    void init()
    {
        m_env.service.clearRequests();
        m_env.service.clearScripts();
        // Restored because signedOutSendsNothing clears the token and
        // redirectElsewhereDropsTheToken signs in on another service.
        StorageUser().setAppToken(m_env.token);
    }

    void stagedCopyNeedsNoRequest_data()
    {
        // Only the exact value "s3" sends the request. "S3" and "s3 " take the staged path, just
        // like an empty id.
        QTest::addColumn<QString>("storageId");
        QTest::newRow("not uploaded") << QString();
        QTest::newRow("S3 is not s3") << QStringLiteral("S3");
        QTest::newRow("s3 with a blank") << QStringLiteral("s3 ");
    }
    void stagedCopyNeedsNoRequest()
    {
        QFETCH(QString, storageId);
        const QString fileId = QStringLiteral("user_staged0001");
        QVERIFY(writeFile(stagedFilePath(fileId, QStringLiteral("photo.JPG")), "staged bytes"));
        // qHash gives each row its own destination. The remove means a file left from an earlier
        // run does not matter.
        const QString destination = m_out + QStringLiteral("/staged-") + QString::number(qHash(storageId));
        QFile::remove(destination);
        Reports reports;

        const Calls calls = download(fileId, QStringLiteral("photo.JPG"), storageId, destination);
        QCOMPARE(calls.describe(), QStringLiteral("0"));
        QCOMPARE(fileBytes(destination), QByteArray("staged bytes"));
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/files/file")).size(), 0);
        QCOMPARE(reports.all().size(), 0);
    }

    // A file the user chose to replace is replaced by the staged copy; the
    // service, which does not have the file yet, is not asked.
    void stagedCopyReplacesAnExistingFile()
    {
        const QString fileId = QStringLiteral("user_staged0002");
        QVERIFY(writeFile(stagedFilePath(fileId, QStringLiteral("notes.txt")), "staged"));
        const QString destination = m_out + QStringLiteral("/existing.txt");
        QVERIFY(writeFile(destination, "already here"));
        Reports reports;

        const Calls calls = download(fileId, QStringLiteral("notes.txt"), QString(), destination);
        QCOMPARE(calls.describe(), QStringLiteral("0"));
        QCOMPARE(fileBytes(destination), QByteArray("staged"));
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/files/file")).size(), 0);
        QCOMPARE(reports.all().size(), 0);
        // No file starting with "existing.txt." may be left beside the destination, so a temporary
        // copy placed next to it would fail here.
        QVERIFY(QDir(m_out).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("existing.txt.")).isEmpty());
    }

    void missingStagedCopyIsReportedThenDownloaded()
    {
        // There is no staged copy of this id. The missing copy is reported once, then the file
        // comes from the service: two calls, the second successful.
        const QString fileId = QStringLiteral("user_file00001");
        const QString destination = m_out + QStringLiteral("/from-service-after-missing-copy");
        Reports reports;
        const Calls calls = download(fileId, QStringLiteral("report.pdf"), QString(), destination);
        QCOMPARE(calls.results.size(), 2);
        QVERIFY(calls.results[1].ok());
        QCOMPARE(fileBytes(destination), m_serviceBytes);
        QCOMPARE(reports.containing(QStringLiteral("файл не найден user_file00001 по пути ")).size(), 1);
    }

    // A stored attachment: the task id first, then 0; the request follows
    // the service convention; an existing file is replaced only once the
    // whole answer is there.
    void storedFileReplacesTheDestinationWhenComplete()
    {
        const QString destination = m_out + QStringLiteral("/report.pdf");
        QVERIFY(writeFile(destination, "old content"));
        // This setting becomes the InstallID header checked below.
        writeSetting(keyInstallId, QStringLiteral("install-1"));
        // The model's own answer is held back until releaseAll, so the destination can be read
        // mid-download.
        m_env.service.script("GET", QStringLiteral("/api/files/file"), Answer::model().held());
        Reports reports;

        Calls calls;
        // A plain thread rather than runOffMain, since the main thread must look at the file while
        // the answer is held and then release it.
        std::thread worker([&] {
            ServiceDownloadFileToFolder(QStringLiteral("user_file00001"), QStringLiteral("report.pdf"), 123,
                                     QStringLiteral("s3"), destination, calls.completion());
        });
        const bool held = m_env.service.waitForHeld(1);
        // While the answer is held back, the old file is still in place.
        const QByteArray during = fileBytes(destination);
        // The answer is released and the thread joined before any check. A failing QVERIFY returns
        // at once, and a std::thread still joinable when it is destroyed ends the process.
        m_env.service.releaseAll();
        worker.join();
        QVERIFY(held);
        QCOMPARE(during, QByteArray("old content"));

        QCOMPARE(calls.results.size(), 2);
        QVERIFY(calls.results[0].ok() && calls.results[0].value() > 0);
        // section drops the task id, leaving the final 0.
        QCOMPARE(calls.describe().section(QStringLiteral(", "), 1), QStringLiteral("0"));
        QCOMPARE(fileBytes(destination), m_serviceBytes);
        QCOMPARE(reports.all().size(), 0);
        QVERIFY(landingLeftovers().isEmpty());

        const auto request = m_env.service.requests(QStringLiteral("/api/files/file")).first();
        QCOMPARE(request.method, QByteArray("GET"));
        // id_file is the only query value; the 123 passed in does not appear in the request.
        QCOMPARE(request.query,
                 (testservice::QueryList{{QStringLiteral("id_file"), QStringLiteral("user_file00001")}}));
        QCOMPARE(request.header("Authorization"), "Bearer " + m_env.token.toUtf8());
        QCOMPARE(request.header("Platform"), QByteArray("3"));
        QCOMPARE(request.header("InstallID"), QByteArray("install-1"));
        QVERIFY(request.hasHeader("AppVersion"));
        // Header names in the order they were sent, restricted to these four, so the check covers
        // their order as well as their presence.
        QList<QByteArray> order;
        for (const QByteArray &name : request.headerNames())
            if (name == "Authorization" || name == "Platform" || name == "AppVersion" || name == "InstallID")
                order << name;
        QCOMPARE(order, (QList<QByteArray>{"Authorization", "Platform", "AppVersion", "InstallID"}));
    }

    void cancellingThroughTheSessionLeavesTheDestination()
    {
        const QString destination = m_out + QStringLiteral("/cancelled.pdf");
        QVERIFY(writeFile(destination, "keep me"));
        m_env.service.script("GET", QStringLiteral("/api/files/file"),
                             Answer::bytes(200, m_serviceBytes).slowBody(1000, std::chrono::milliseconds(50)));
        Reports reports;

        // Atomic because the worker writes it and the main thread polls it.
        std::atomic<qint64> taskId = 0;
        QList<Result<qint64>> results;
        QMutex mutex;
        std::thread worker([&] {
            ServiceDownloadFileToFolder(QStringLiteral("user_file00001"), QStringLiteral("report.pdf"), 0,
                                     QStringLiteral("s3"), destination, [&](const Result<qint64> &r) {
                                         QMutexLocker lock(&mutex);
                                         results.append(r);
                                         if (r.ok() && r.value() > 0)
                                             taskId = r.value();
                                     });
        });
        // Cancel once part of the body has arrived, the way the attachment
        // list does: find the task among the session's transfers.
        const bool receiving = testservice::TestService::waitUntil([&] {
            for (const TransferInfo &t : sessionDefault().runningTransfers())
                if (t.taskId == taskId && t.bytesReceived > 0)
                    return true;
            return false;
        });
        bool cancelled = false;
        for (const TransferInfo &t : sessionDefault().runningTransfers())
            if (t.taskId == taskId)
                cancelled = sessionDefault().cancelTransfer(t.taskId);
        // Joined before the checks, for the same reason as in the held-answer test.
        worker.join();
        QVERIFY(receiving);
        QVERIFY(cancelled);

        // The cancel ends in manuallyCanceled, with no report and the old destination untouched.
        QCOMPARE(results.size(), 2);
        QVERIFY(!results[1].ok());
        QCOMPARE(results[1].error(), TsyError::manuallyCanceled);
        QCOMPARE(fileBytes(destination), QByteArray("keep me"));
        QCOMPARE(reports.all().size(), 0);
        QVERIFY(landingLeftovers().isEmpty());
    }

    void signedOutSendsNothing()
    {
        // With no token, the download is refused before any request: one unauthorized call, a
        // report, and no destination file.
        StorageUser().setAppToken(QString());
        Reports reports;
        const Calls calls = download(QStringLiteral("user_file00001"), QStringLiteral("report.pdf"),
                                     QStringLiteral("s3"), m_out + QStringLiteral("/signed-out.pdf"));
        QVERIFY2(failedWith(calls, TsyError::unauthorized), qPrintable(calls.describe()));
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/files/file")).size(), 0);
        QCOMPARE(reports.containing(QStringLiteral("токен не найден. ServiceDownloadFileMacOS")).size(), 1);
        QVERIFY(!QFile::exists(m_out + QStringLiteral("/signed-out.pdf")));
    }

    void answersOtherThanSuccess_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error"); // -1: success
        QTest::addColumn<QString>("report");
        // Any 2xx counts as success, not only 200. The 204 answer has an empty body and so gives
        // an empty file.
        QTest::newRow("204 is an answer") << 204 << -1 << QString();
        QTest::newRow("299 is an answer") << 299 << -1 << QString();
        // A 300 is not followed; it fails as undefined. A 401 maps to unauthorized.
        QTest::newRow("300") << 300 << int(TsyError::undefined) << QStringLiteral("неверный статус код: 300. ");
        QTest::newRow("401") << 401 << int(TsyError::unauthorized) << QStringLiteral("пользователь не авторизован. ");
        QTest::newRow("500") << 500 << int(TsyError::undefined) << QStringLiteral("неверный статус код: 500. ");
    }
    void answersOtherThanSuccess()
    {
        QFETCH(int, status);
        QFETCH(int, error);
        QFETCH(QString, report);
        const QString destination = m_out + QStringLiteral("/status-") + QString::number(status);
        // Each status has its own file filled with "before", so a failure is seen to leave it as
        // it was.
        QVERIFY(writeFile(destination, "before"));
        m_env.service.script("GET", QStringLiteral("/api/files/file"),
                             Answer::bytes(status, status == 204 ? "" : "body"));
        Reports reports;

        const Calls calls =
            download(QStringLiteral("user_file00001"), QStringLiteral("report.pdf"), QStringLiteral("s3"), destination);
        QCOMPARE(calls.results.size(), 2);
        if (error < 0) {
            QVERIFY(calls.results[1].ok());
            QCOMPARE(fileBytes(destination), status == 204 ? QByteArray() : QByteArray("body"));
            QCOMPARE(reports.all().size(), 0);
        } else {
            QVERIFY(!calls.results[1].ok());
            QCOMPARE(int(calls.results[1].error()), error);
            QCOMPARE(fileBytes(destination), QByteArray("before"));
            QCOMPARE(reports.containing(report).size(), 1);
        }
        QVERIFY(landingLeftovers().isEmpty());
    }

    // A body cut short is a failure, never a file.
    void truncatedBodyIsAnError()
    {
        const QString destination = m_out + QStringLiteral("/truncated.pdf");
        QVERIFY(writeFile(destination, "before"));
        // The body breaks off partway: the result is undefined, the destination keeps "before",
        // and no landing file is left.
        m_env.service.script("GET", QStringLiteral("/api/files/file"), Answer::resetMidBody(200, m_serviceBytes, 500));
        Reports reports;
        const Calls calls =
            download(QStringLiteral("user_file00001"), QStringLiteral("report.pdf"), QStringLiteral("s3"), destination);
        QCOMPARE(calls.results.size(), 2);
        QVERIFY(!calls.results[1].ok());
        QCOMPARE(calls.results[1].error(), TsyError::undefined);
        QCOMPARE(fileBytes(destination), QByteArray("before"));
        QCOMPARE(reports.containing(QStringLiteral("ошибка: ")).size(), 1);
        QVERIFY(landingLeftovers().isEmpty());
    }

    // A redirect to another host and port is followed, and the token stays behind.
    void redirectElsewhereDropsTheToken()
    {
        testservice::TestService::Options options;
        // Both servers use the same CA files, so their certificates come from one CA.
        options.caCertFile = test::isolatedRoot() + QStringLiteral("/shared-ca.pem");
        options.caKeyFile = test::isolatedRoot() + QStringLiteral("/shared-ca.key");
        // The first server writes a new CA there, the second reuses it.
        testservice::TestService first(options);
        testservice::TestService storage(options);
        QVERIFY(first.start());
        QVERIFY(storage.start());
        // Points the app at first. m_env's environment is restored right after the download, so a
        // failing check cannot leave later tests on first.
        first.exportEnvironment();
        const QString userId =
            first.model().createAccount(QStringLiteral("r@example.com"), QStringLiteral("pw")).userId;
        StorageUser().setAppToken(first.model().signIn(userId));

        // The Location names storage's port, so the download must follow the redirect to a second
        // server.
        const QByteArray location =
            QStringLiteral("https://localhost:%1/storage/blob?sig=1").arg(storage.port()).toUtf8();
        first.script("GET", QStringLiteral("/api/files/file"), Answer::empty(302).withHeader("Location", location));
        storage.script("GET", QStringLiteral("/storage/blob"), Answer::bytes(200, "redirected bytes"));

        const QString destination = m_out + QStringLiteral("/redirected");
        // user_any is on neither model; the 302 is scripted, so no stored file is needed.
        const Calls calls =
            download(QStringLiteral("user_any"), QStringLiteral("x.bin"), QStringLiteral("s3"), destination);
        m_env.service.exportEnvironment();

        QCOMPARE(calls.results.size(), 2);
        QVERIFY2(calls.results[1].ok(), qPrintable(calls.describe()));
        QCOMPARE(fileBytes(destination), QByteArray("redirected bytes"));
        QCOMPARE(first.requests(QStringLiteral("/api/files/file")).size(), 1);
        QVERIFY(first.requests(QStringLiteral("/api/files/file")).first().hasHeader("Authorization"));
        const auto followed = storage.requests(QStringLiteral("/storage/blob"));
        QCOMPARE(followed.size(), 1);
        QVERIFY(!followed.first().hasHeader("Authorization"));
    }

    void offlineIsNoInternetWithoutReport()
    {
        // Starting and then stopping a service leaves exported settings pointing at a port where
        // nothing listens. Reachability is also forced off, and the result must be noInternet with
        // no report. The override and m_env's environment are restored before the checks.
        testservice::TestService gone;
        QVERIFY(gone.start());
        gone.exportEnvironment();
        gone.stop();
        setReachabilityOverride(false);
        Reports reports;
        const Calls calls = download(QStringLiteral("user_file00001"), QStringLiteral("report.pdf"),
                                     QStringLiteral("s3"), m_out + QStringLiteral("/offline"));
        setReachabilityOverride(std::nullopt);
        m_env.service.exportEnvironment();
        QCOMPARE(calls.results.size(), 2);
        QVERIFY(!calls.results[1].ok());
        QCOMPARE(calls.results[1].error(), TsyError::noInternet);
        QCOMPARE(reports.all().size(), 0);
    }
};

TSY_TEST_MAIN(TestDownload)
#include "tst_download.moc"
