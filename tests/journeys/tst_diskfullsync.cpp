// A background sync that cannot store the service's notes for lack of disk
// space: the storage window's status line says the disk is full, and goes
// on saying so until a sync succeeds; then every note is listed.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "TestStore.h"
#include "sync/SyncOutcome.h"

#include <QLabel>
#include <QScopeGuard>
#include <atomic>

using namespace tsy;
using namespace tsy::journey;

class TestDiskFullSync : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    const QString m_diskFull = QStringLiteral("Last sync failed: the disk is full");

    // Notes of the account on the service, 3,000 characters each.
    void putNotesOnService(const QString &prefix, int count)
    {
        for (int i = 0; i < count; ++i)
            QVERIFY(m_service.service.model().putNote(
                m_service.userId,
                synctest::noteRecord(m_service.userId + prefix + QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')),
                                     QString(3000, u'x'))));
    }

    static QString statusLine(QWidget *window)
    {
        auto *line = window->findChild<QLabel *>(QStringLiteral("storageSubtitle"));
        return line ? line->text() : QStringLiteral("<none>");
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void storageWindowSaysTheDiskIsFull()
    {
        clearStore();
        m_service.signInApp();
        const int notes = 50;
        putNotesOnService(QStringLiteral("_full"), notes);
        const QString &diskFull = m_diskFull;

        // The start-up's sync finds no room.
        QVERIFY(capStoreGrowth(true));
        auto uncap = qScopeGuard([] { capStoreGrowth(false); });
        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());
        QTRY_COMPARE(statusLine(storage), diskFull);
        shootBoth(storage, QStringLiteral("storage-disk-full"));

        // Another run that fails the same way keeps it.
        QCOMPARE(syncNow(), int(packResult(TsyError::deviceStorageFull)));
        QCOMPARE(statusLine(storage), diskFull);

        // With room again, a sync brings every note and the line clears.
        QVERIFY(capStoreGrowth(false));
        QCOMPARE(syncNow(), 0);
        QTRY_VERIFY(statusLine(storage) != diskFull);
        QTRY_COMPARE(int(allRows<Notes>().size()), notes);
        QVERIFY(drainWorkQueues());
    }

    // With nothing waiting to be sent (no save, no message asks for a run),
    // the line still goes once the disk has room again: the run that room
    // allows stores every note.
    void diskFullLineGoesOnceThereIsRoom()
    {
        clearStore();
        m_service.signInApp();
        const int notes = 50;
        putNotesOnService(QStringLiteral("_room"), notes);
        const QString &diskFull = m_diskFull;
        // The disk's free bytes as the program reads them: 1 MB, then 1 GB.
        std::atomic<qint64> freeBytes = 1024 * 1024;
        SyncOutcome::shared().setFreeBytesProbe([&freeBytes] { return freeBytes.load(); });
        auto realDisk = qScopeGuard([] { SyncOutcome::shared().setFreeBytesProbe({}); });
        QVERIFY(capStoreGrowth(true));
        auto uncap = qScopeGuard([] { capStoreGrowth(false); });

        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());
        QTRY_COMPARE(statusLine(storage), diskFull);
        QVERIFY(capStoreGrowth(false));
        m_service.service.clearRequests();
        // No more room on the disk than when it was full: nothing runs.
        QTest::qWait(int(SyncOutcome::roomWatchInterval.count()) + 1000);
        QCOMPARE(statusLine(storage), diskFull);
        QVERIFY(m_service.service.requests(QStringLiteral("/api/sync_notes")).isEmpty());

        freeBytes = qint64(1024) * 1024 * 1024;
        QTRY_VERIFY_WITH_TIMEOUT(statusLine(storage) != diskFull, 30000);
        QTRY_COMPARE(int(allRows<Notes>().size()), notes);
        QVERIFY(!SyncOutcome::shared().lastRunFailed());
        QVERIFY(drainWorkQueues());
    }

    // A note of this computer that the service takes but whose answer finds
    // no room: the service answers each sync that changes notes with
    // "sync_notes" to every connection, this one's included. The runs those
    // messages ask for wait longer and longer instead of following each other
    // at once; with room again the note goes out, and is not sent again.
    void fullDiskDoesNotRepeatRunsOnEveryMessage()
    {
        clearStore();
        m_service.signInApp();
        putNotesOnService(QStringLiteral("_far"), 50);
        const QString postId = m_service.userId + QStringLiteral("_mine");
        createNote(postId, QStringLiteral("Written here"));
        m_service.service.model().setSyncPushesToSender(true);
        auto pushOnlyToOthers = qScopeGuard([this] { m_service.service.model().setSyncPushesToSender(false); });
        QVERIFY(capStoreGrowth(true));
        auto uncap = qScopeGuard([] { capStoreGrowth(false); });

        JourneyApp run(m_service);
        QVERIFY(run.storageWindow());
        QVERIFY(run.settle());
        QTRY_VERIFY(SyncOutcome::shared().lastRunFoundDiskFull());
        m_service.service.clearRequests();
        QTest::qWait(3000);
        // At once after each message, it was hundreds.
        const qsizetype runs = m_service.service.requests(QStringLiteral("/api/sync_notes")).size();
        QVERIFY2(runs <= 4, qPrintable(QString::number(runs)));
        QVERIFY(m_service.service.model().note(postId)); // the service took it

        QVERIFY(capStoreGrowth(false));
        const QString lastFar = m_service.userId + QStringLiteral("_far00049");
        QTRY_VERIFY_WITH_TIMEOUT(
            allRows<SyncUpdated>().isEmpty() && !allRows<Notes>(Predicate::equals("postId", lastFar)).isEmpty(), 70000);
        QVERIFY(drainWorkQueues());
        m_service.service.clearRequests();
        QTest::qWait(1500);
        QVERIFY(drainWorkQueues());
        for (const auto &request : m_service.service.requests(QStringLiteral("/api/sync_notes")))
            QVERIFY2(!request.body.contains(postId.toUtf8()), request.body.constData());
        QVERIFY(!SyncOutcome::shared().lastRunFailed());
    }
};

TSY_TEST_MAIN(TestDiskFullSync)
#include "tst_diskfullsync.moc"
