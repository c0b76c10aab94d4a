#include "ApiFixture.h"
#include "TestEnv.h"
#include "TestStore.h"
#include "api/CurlShared.h"
#include "api/DownloadedFile.h"
#include "api/Reachability.h"
#include "api/RequestConvention.h"
#include "api/SignOutServices.h"
#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "platform/PrivateFolder.h"
#include "store/Entities.h"
#include "store/Errors.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/SearchIndexer.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QSemaphore>

using namespace tsy;
using testservice::Answer;
using tsy::test::service;

namespace
{

template <class Row> qint64 rowCount()
{
    const auto count = PersistenceController::shared().viewContext().count<Row>();
    return count ? count.value() : -1;
}

template <class Row> void insertRow(Row row)
{
    PersistenceController::shared().viewContext().insert(row);
}

template <class... Rows> void clearRows()
{
    StoreContext &context = PersistenceController::shared().viewContext();
    (context.removeWhere<Rows>(Predicate()), ...);
    PersistenceController::shared().saveContextUi();
}

void fillStore()
{
    clearRows<Notes, Links, Files, Thumbs, Authors, Avas, SyncUpdated, SyncStoragePositionsUpdated, SyncDeleted, Queue,
              QueueDeleteS3File>();
    Notes note;
    note.postId = QStringLiteral("AbCdE12345_note000001");
    insertRow(note);
    Links link;
    link.linkId = QStringLiteral("l1");
    insertRow(link);
    Files file;
    file.fileId = QStringLiteral("f1");
    insertRow(file);
    Thumbs thumb;
    thumb.fileId = QStringLiteral("f1");
    insertRow(thumb);
    Authors author;
    author.userId = QStringLiteral("AbCdE12345");
    insertRow(author);
    Avas ava;
    ava.userAvaName = QStringLiteral("a.png");
    insertRow(ava);
    insertRow(SyncUpdated{0, QStringLiteral("p")});
    insertRow(SyncStoragePositionsUpdated{0, QStringLiteral("p")});
    insertRow(SyncDeleted{0, QStringLiteral("p")});
    insertRow(QueueDeleteS3File{0, QStringLiteral("f9")});
    Queue queued;
    queued.event = QStringLiteral("analytics_install_init");
    insertRow(queued);
    PersistenceController::shared().saveContextUi();
}

qint64 wipedEntityRows()
{
    return rowCount<Notes>() + rowCount<Links>() + rowCount<Files>() + rowCount<Thumbs>() + rowCount<Authors>() +
           rowCount<Avas>() + rowCount<SyncUpdated>() + rowCount<SyncStoragePositionsUpdated>() +
           rowCount<SyncDeleted>();
}

QStringList folderEntries(const QString &folder)
{
    return QDir(documentsFolder() + QLatin1Char('/') + folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

void fillFolders()
{
    for (const QString &folder : workFolders) {
        createFolderIfNotExists(folder);
        QFile file(documentsFolder() + QLatin1Char('/') + folder + QStringLiteral("/item.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QDir(documentsFolder() + QStringLiteral("/tsy_thumbs")).mkdir(QStringLiteral("nested"));
}

// Runs a blocking service off the main thread and returns what it completed with.
QList<PackedResult> runToCompletion(const std::function<void(const PackedCompletion &)> &serviceCall)
{
    QList<PackedResult> results;
    QMutex mutex;
    QSemaphore done;
    runUserInitiated([&] {
        serviceCall([&](PackedResult r) {
            QMutexLocker lock(&mutex);
            results.append(r);
        });
        done.release();
    });
    while (!done.tryAcquire(1, 10))
        QCoreApplication::processEvents();
    return results;
}

void dropTrigger()
{
    rawSql(QStringLiteral("DROP TRIGGER IF EXISTS keep_files"));
}

} // namespace

// Sign-out, account deletion and the local wipe.
class TestSignOut : public QObject
{
    Q_OBJECT
    int googleSignOuts = 0;
    QString token;

  private Q_SLOTS:
    void initTestCase()
    {
        service();
        PersistenceController::shared();
        setGoogleSignOutHandler([this] { ++googleSignOuts; });
    }
    void init()
    {
        service().clearRequests();
        service().clearScripts();
        setReachabilityOverride(std::nullopt);
        googleSignOuts = 0;
        const auto account = service().model().createAccount(
            QStringLiteral("u%1@example.com").arg(QDateTime::currentMSecsSinceEpoch()), QStringLiteral("pw"));
        token = service().model().signIn(account.userId);
        StorageUser user;
        user.setAppToken(token);
        user.setUid(account.userId);
        user.setUserEmail(account.email);
        user.setStorageUsage(10);
        fillStore();
        fillFolders();
        service().script("GET", "/cookie", Answer::empty(200).withHeader("Set-Cookie", "sid=1; Path=/"));
        sessionLongTimeout().synchronousDataTask(serviceRequest("GET", QStringLiteral("/cookie"), {}, std::nullopt));
        QCOMPARE(sharedCookies().size(), 1);
    }
    void cleanup()
    {
        service().exportEnvironment();
        dropTrigger();
    }

    void signOutAlwaysWipes_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("report");
        QTest::newRow("200") << "200"
                             << "";
        QTest::newRow("no token") << "no token"
                                  << "токен не найден. ServiceSignOut(_:): ";
        QTest::newRow("500") << "500"
                             << "неверный статус код: 500. ServiceSignOut(_:): ";
        QTest::newRow("401") << "401"
                             << "неверный статус код: 401. ServiceSignOut(_:): ";
        QTest::newRow("unreachable") << "unreachable"
                                     << "ошибка: ";
    }
    void signOutAlwaysWipes()
    {
        QFETCH(QString, situation);
        QFETCH(QString, report);
        if (situation == QLatin1String("no token"))
            StorageUser().setAppToken(QString());
        else if (situation == QLatin1String("500"))
            service().script("GET", "/auth/signout", Answer::empty(500));
        else if (situation == QLatin1String("401"))
            service().script("GET", "/auth/signout", Answer::empty(401));
        else if (situation == QLatin1String("unreachable"))
            qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
        const qsizetype before = tsy::test::crashReports().size();

        QCOMPARE(runToCompletion(ServiceSignOut), QList<PackedResult>{packedSuccess});

        if (situation == QLatin1String("200")) {
            QCOMPARE(service().requests(QStringLiteral("/auth/signout")).first().queryValue(QStringLiteral("token")),
                     token);
            QVERIFY(service().model().sessionUser(token).isEmpty());
        }
        if (situation == QLatin1String("no token"))
            QCOMPARE(service().requests(QStringLiteral("/auth/signout")).size(), 0);
        const QString mismatch = tsy::test::reportsMismatch(tsy::test::crashReportsSince(before), report);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

        StorageUser user;
        QCOMPARE(user.appToken(), QString());
        QCOMPARE(user.uid(), QString());
        QCOMPARE(user.userEmail(), QString());
        QCOMPARE(user.storageUsage(), 0);
        QCOMPARE(wipedEntityRows(), 0);
        QCOMPARE(rowCount<Queue>(), 1);
        QCOMPARE(rowCount<QueueDeleteS3File>(), 1);
        QVERIFY(folderEntries(folderThumbs).isEmpty());
        QVERIFY(folderEntries(folderFilesTemp).isEmpty());
        QVERIFY(folderEntries(folderFilesDownloaded).isEmpty());
        QVERIFY(folderEntries(folderAvas).isEmpty());
        QVERIFY(sharedCookies().isEmpty());
        QCOMPARE(googleSignOuts, 1);
    }

    void accountDeletion_data()
    {
        QTest::addColumn<int>("status"); // 0: no token, -1: offline
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("report");
        QTest::newRow("200") << 200 << -1 << "";
        QTest::newRow("204") << 204 << int(TsyError::undefined)
                             << "неверный статус код: 204. ServiceDeleteAccount(_:): ";
        QTest::newRow("401") << 401 << int(TsyError::unauthorized)
                             << "пользователь уже разлогинен: 401. ServiceDeleteAccount(_:): ";
        QTest::newRow("500") << 500 << int(TsyError::undefined) << "неверный статус код: 500. ";
        QTest::newRow("no token") << 0 << int(TsyError::unauthorized) << "токен не найден. ServiceDeleteAccount(_:): ";
        QTest::newRow("offline") << -1 << int(TsyError::noInternet) << "ошибка: ";
    }
    void accountDeletion()
    {
        QFETCH(int, status);
        QFETCH(int, expected);
        QFETCH(QString, report);
        if (status == 0) {
            StorageUser().setAppToken(QString());
        } else if (status < 0) {
            qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
            setReachabilityOverride(false);
        } else if (status != 200) {
            service().script("DELETE", "/auth/account", Answer::empty(status));
        }
        const qsizetype before = tsy::test::crashReports().size();

        const QList<PackedResult> results = runToCompletion(ServiceDeleteAccount);
        QCOMPARE(results, QList<PackedResult>{expected < 0 ? packedSuccess : packResult(TsyError(expected))});

        const QString mismatch = tsy::test::reportsMismatch(tsy::test::crashReportsSince(before), report);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        if (report.isEmpty())
            QVERIFY(!service().model().account(StorageUser().uid()).has_value() || StorageUser().uid().isEmpty());
        const bool wiped = expected < 0;
        QCOMPARE(wipedEntityRows() == 0, wiped);
        QCOMPARE(folderEntries(folderThumbs).isEmpty(), wiped);
        QCOMPARE(sharedCookies().isEmpty(), wiped);
        QCOMPARE(googleSignOuts, wiped ? 1 : 0);
        if (status > 0)
            QCOMPARE(service().requests(QStringLiteral("/auth/account")).first().header("Authorization"),
                     QByteArray("Bearer ") + token.toUtf8());
    }

    // After a sign-out no file on disk holds the account's notes, links or
    // file names, nor (in the reports and usage events) its user id: the
    // store's free pages and write-ahead log included.
    void signOutLeavesNothingOnDisk()
    {
        const QString uid = StorageUser().uid();
        const QString marker = QStringLiteral("QzxMarker") + QString::number(QDateTime::currentMSecsSinceEpoch());
        PersistenceController &store = PersistenceController::shared();
        for (int i = 0; i < 60; ++i) { // enough to spill over many pages and log frames
            Notes note;
            note.postId = uid + QStringLiteral("_n%1").arg(i, 9, 10, QLatin1Char('0'));
            note.title = marker + QStringLiteral(" title ") + QString::number(i);
            note.comment = (marker + QStringLiteral(" comment ")).repeated(40);
            note.privateComment = marker + QStringLiteral(" private");
            insertRow(note);
            Links link;
            link.linkId = uid + QStringLiteral("_l%1").arg(i, 9, 10, QLatin1Char('0'));
            link.postId = note.postId;
            link.linkUrl = QStringLiteral("https://") + marker.toLower() + QStringLiteral(".example/page");
            link.title = marker + QStringLiteral(" link");
            insertRow(link);
            Files file;
            file.fileId = uid + QStringLiteral("_f%1").arg(i, 9, 10, QLatin1Char('0'));
            file.postId = note.postId;
            file.fileName = marker + QStringLiteral(".pdf");
            insertRow(file);
            store.saveContextUi();
        }
        // Indexed for search, as a user's notes are; then the index waits,
        // so that the texts kept for taking the deleted notes out of it are
        // still there at the sign-out.
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(store.viewContext()).value(), qint64(0), 10000);
        store.pauseSearchIndexing(true);
        struct Resume {
            ~Resume() { PersistenceController::shared().pauseSearchIndexing(false); }
        } resume;
        // Some of them edited and deleted before the sign-out: old versions in free pages.
        QStringList deleted;
        for (int i = 0; i < 10; ++i)
            deleted << uid + QStringLiteral("_n%1").arg(i, 9, 10, QLatin1Char('0'));
        QCOMPARE(store.viewContext().removeWhere<Notes>(Predicate::in("postId", deleted)), 10);
        store.saveContextUi();
        CrashReporter::shared().setUserId(uid);
        Analytics::shared().setUserId(uid);
        reportError(QStringLiteral("картинка ") + uid + QStringLiteral(".png"), QStringLiteral("test: 1"));
        Analytics::shared().logEvent(QStringLiteral("test_event"), {{QStringLiteral("owner"), uid}});
        const QString cache = imageCacheFolder();
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/data8/a")));
        QFile favicon(cache + QStringLiteral("/data8/a/favicon.d"));
        QVERIFY(favicon.open(QIODevice::WriteOnly));
        favicon.write((QStringLiteral("https://") + marker.toLower() + QStringLiteral(".example")).toUtf8());
        favicon.close();
        // A sync answer whose download was cut short by a crash.
        const QString landing = DownloadedFile::landingFolder();
        QFile leftover(landing + QStringLiteral("/download-Ab12Cd"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write((QStringLiteral("{\"notes_updated\":[{\"title\":\"") + marker).toUtf8());
        leftover.close();

        QCOMPARE(runToCompletion(ServiceSignOut), QList<PackedResult>{packedSuccess});

        QStringList files;
        for (const QString &root : {documentsFolder(), landing, QFileInfo(cache).absolutePath()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        QVERIFY(files.contains(store.storePath()));
        QVERIFY(QFileInfo(store.storePath() + QStringLiteral("-wal")).size() == 0);
        const QByteArray needle = marker.toUtf8();
        const QByteArray needleLower = marker.toLower().toUtf8();
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray bytes = file.readAll();
            QVERIFY2(!bytes.contains(needle) && !bytes.contains(needleLower), qPrintable(path));
            if (path.endsWith(QLatin1String(".jsonl")))
                QVERIFY2(!bytes.contains(uid.toUtf8()), qPrintable(path));
        }
        QVERIFY(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(QDir(landing).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QCOMPARE(CrashReporter::shared().userId(), QString());
        QCOMPARE(Analytics::shared().userId(), QString());
        // The records stay, without the id.
        QVERIFY(!CrashReporter::shared().recordedErrors().isEmpty());
        QVERIFY(!Analytics::shared().loggedEvents().isEmpty());
    }

    // An entity whose rows cannot be deleted keeps neither the wipe from the
    // others nor its rows on disk: the store, not emptied in place, is
    // replaced by a new one, which the view context then reads.
    void aFailedEntityDoesNotStopTheWipe()
    {
        QVERIFY(rawSql(QStringLiteral("CREATE TRIGGER keep_files BEFORE DELETE ON Files BEGIN "
                                      "SELECT RAISE(ABORT, 'files are kept'); END")));
        const qsizetype before = tsy::test::crashReports().size();
        const QString store = PersistenceController::shared().storePath();
        const auto storeHolds = [&store](const QByteArray &text) {
            for (const char *suffix : {"", "-wal"}) {
                QFile file(store + QLatin1String(suffix));
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                    return true;
            }
            return false;
        };
        QVERIFY(storeHolds("AbCdE12345_note000001"));

        QCOMPARE(runToCompletion(ServiceSignOut), QList<PackedResult>{packedSuccess});

        QVERIFY(!storeHolds("AbCdE12345_note000001"));
        QCOMPARE(wipedEntityRows(), 0);
        Notes note;
        note.postId = QStringLiteral("AbCdE12345_note000002");
        insertRow(note);
        QVERIFY(PersistenceController::shared().saveContextUi());
        QCOMPARE(rowCount<Notes>(), 1);
        const QStringList reports = tsy::test::crashReportsSince(before);
        QVERIFY(!reports.isEmpty());
        QVERIFY2(reports.first().startsWith(QStringLiteral("files are kept, wipeStore(_:): ")) &&
                     reports.first().endsWith(QStringLiteral(", Files")),
                 qPrintable(reports.join(u'\n')));
    }

    void wipeWaitsForARunningSync()
    {
        QSemaphore syncMayFinish;
        QSemaphore syncStarted;
        queueSyncNotes().async([&] {
            syncStarted.release();
            syncMayFinish.acquire();
        });
        syncStarted.acquire();
        QList<PackedResult> results;
        QMutex mutex;
        signOutAsync([&](PackedResult r) {
            QMutexLocker lock(&mutex);
            results.append(r);
        });
        QVERIFY(service().waitForRequests(QStringLiteral("/auth/signout"), 1));
        QTest::qWait(300);
        {
            QMutexLocker lock(&mutex);
            QVERIFY(results.isEmpty());
        }
        QVERIFY(wipedEntityRows() > 0);
        QCOMPARE(StorageUser().appToken(), token);

        syncMayFinish.release();
        QVERIFY(QTest::qWaitFor(
            [&] {
                QMutexLocker lock(&mutex);
                return !results.isEmpty();
            },
            10000));
        QCOMPARE(results, QList<PackedResult>{packedSuccess});
        QCOMPARE(wipedEntityRows(), 0);
        QCOMPARE(StorageUser().appToken(), QString());
    }
};

TSY_TEST_MAIN(TestSignOut)
#include "tst_signout.moc"
