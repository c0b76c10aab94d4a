// Draining the queue of server files to delete, against the loopback test service.

#include "SyncTestSupport.h"
#include "sync/DeleteS3Queue.h"

using namespace tsy;
using namespace tsy::synctest;
using testservice::Answer;

// Runs deleteFilesFromS3 against the loopback service. Each test starts from an empty store and a
// freshly signed-in account, so the Bearer token checked in drains differs from test to test.
class TestDeleteQueue : public QObject
{
    Q_OBJECT

    SignedInService m_service;

    testservice::TestService &service() { return m_service.service; }

    // One QueueDeleteS3File row per id. A repeated id becomes two separate rows.
    static void queue(const QStringList &fileIds)
    {
        QList<QueueDeleteS3File> rows;
        for (const QString &id : fileIds) {
            QueueDeleteS3File row;
            row.fileId = id;
            rows << row;
        }
        insertRows(rows);
    }

    // Not sorted, so comparing with a test's expected ids relies on the order the fetch returns.
    static QStringList queued()
    {
        QStringList ids;
        for (const QueueDeleteS3File &row : allRows<QueueDeleteS3File>())
            ids << row.fileId;
        return ids;
    }

    static PackedResult drainQueue()
    {
        // 0xffff is none of the expected results in the drains table, so a run that never assigns
        // result fails the comparison.
        PackedResult result = 0xffff;
        runOffMain([&] { result = deleteFilesFromS3(); });
        return result;
    }

  private Q_SLOTS:
    // Thumbnail and avatar downloads started by a run end before the next test.
    void cleanup() { QVERIFY(drainWorkQueues()); }

    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        clearStore();
        service().clearScripts();
        service().clearRequests();
        // The new account's token replaces whatever the previous test left, including the empty
        // token set by signedOutSendsNothing.
        signInNewAccount(service());
    }

    void drains_data()
    {
        QTest::addColumn<QStringList>("queue");
        // Each scripted status answers one DELETE, in order. A 0 scripts a connection that breaks
        // partway through the body.
        QTest::addColumn<QList<int>>("statuses"); // answers in order; 0: the connection breaks mid-answer
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("report"); // "" = nothing reported

        QTest::newRow("empty") << QStringList() << QList<int>() << 0 << QStringList() << 0 << "";
        // A 404 counts as already deleted: both rows go and nothing is reported.
        QTest::newRow("404 then 200") << QStringList{"f1", "f2"} << QList<int>{404, 200} << 0 << QStringList() << 2
                                      << "";
        // f1 gets 200 and leaves the queue. The 503 for f2 stops draining, so f2 and f3 stay and
        // f3 is never sent.
        QTest::newRow("503 on the second")
            << QStringList{"f1", "f2", "f3"} << QList<int>{200, 503} << 0x101 << QStringList{"f2", "f3"} << 2
            << "неверный статус код: 503. deleteFilesFromS3(): ";
        QTest::newRow("400 is reported and removed")
            << QStringList{"f1", "f2"} << QList<int>{400, 200} << 0 << QStringList() << 2
            << "неверный статус код: 400. deleteFilesFromS3(): ";
        QTest::newRow("403 removed silently") << QStringList{"f1"} << QList<int>{403} << 0 << QStringList() << 1 << "";
        // A 401 stops draining with a different result and keeps the row it was answering.
        QTest::newRow("401 keeps the rows")
            << QStringList{"f1", "f2"} << QList<int>{200, 401} << 0x102 << QStringList{"f2"} << 2
            << "неверный статус код: 401. deleteFilesFromS3(): ";
        // A broken answer stops at the first row and removes nothing.
        QTest::newRow("broken answer") << QStringList{"f1", "f2"} << QList<int>{0} << 0x101 << QStringList{"f1", "f2"}
                                       << 1 << "ошибка: ";
        // Each of the two f1 rows is sent on its own and removed after its 200. The 500 for f2
        // keeps that row.
        QTest::newRow("one file queued twice") << QStringList{"f1", "f1", "f2"} << QList<int>{200, 200, 500} << 0x101
                                               << QStringList{"f2"} << 3 << "неверный статус код: 500";
    }
    void drains()
    {
        QFETCH(QStringList, queue);
        QFETCH(QList<int>, statuses);
        QFETCH(int, expected);
        QFETCH(QStringList, left);
        QFETCH(int, requests);
        QFETCH(QString, report);

        this->queue(queue);
        for (int status : statuses)
            service().script("DELETE", "/api/files/file",
                             status ? Answer::empty(status) : Answer::resetMidBody(200, "0123456789", 2));
        const Reports reports;
        QCOMPARE(drainQueue(), expected);
        QCOMPARE(queued(), left);
        const auto sent = service().requests("/api/files/file");
        QCOMPARE(sent.size(), requests);
        // Request i must name queue[i]: rows go out in queue order, and sending stops at the first
        // answer that halts draining.
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].method, QByteArray("DELETE"));
            QCOMPARE(sent[i].queryValue("id_file"), queue[i]);
            QCOMPARE(sent[i].header("Authorization"), ("Bearer " + StorageUser().appToken()).toUtf8());
        }
        // With no expected report, no report may mention deleteFilesFromS3() at all.
        if (report.isEmpty())
            QVERIFY2(reports.containing("deleteFilesFromS3()").isEmpty(), qPrintable(reports.dump()));
        else
            QVERIFY2(!reports.containing(report).isEmpty(), qPrintable(reports.dump()));
    }

    void signedOutSendsNothing()
    {
        queue({"f1"});
        // With no token, nothing is sent, the row is kept, and the missing token is reported.
        StorageUser().setAppToken(QString());
        const Reports reports;
        QCOMPARE(drainQueue(), 0x102);
        QCOMPARE(queued(), QStringList{"f1"});
        QVERIFY(service().requests().isEmpty());
        QVERIFY(!reports.containing("токен не найден. deleteFilesFromS3(): ").isEmpty());
    }

    void deletesTheServiceCopy()
    {
        // The file needs the current account as its owner. sessionUser maps the stored token back
        // to the user id that init created.
        const QString userId = service().model().sessionUser(StorageUser().appToken());
        testservice::StoredFile file;
        file.fileId = userId + "_0123456789";
        file.ownerId = userId;
        file.postId = userId + "_note000000";
        file.fileName = "a.txt";
        file.bytes = "bytes";
        // No script is set, so the model answers the DELETE itself; the check below shows that it
        // removed its stored copy.
        service().model().putFile(file);
        queue({file.fileId});
        QCOMPARE(drainQueue(), 0);
        QVERIFY(!service().model().file(file.fileId));
        QVERIFY(queued().isEmpty());
    }
};

TSY_TEST_MAIN(TestDeleteQueue)
#include "tst_deletequeue.moc"
