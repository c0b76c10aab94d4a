// Uploading staged attachments against the loopback test service.

#include "SyncTestSupport.h"
#include "api/Reachability.h"
#include "store/WorkFolders.h"
#include "sync/UploadFiles.h"

using namespace tsy;
using namespace tsy::synctest;
using testservice::Answer;

namespace
{

// record is what uploadFiles receives; stagedPath is where the copy was written, kept to check
// whether the upload removed it.
struct Staged {
    FileUiTemp record;
    QString stagedPath;
};

} // namespace

// m_service is started once; init signs in a fresh account and makes a new post id for every case.
class TestUpload : public QObject
{
    Q_OBJECT

    SignedInService m_service;
    QString m_userId;
    QString m_postId;

    testservice::TestService &service() { return m_service.service; }
    // Only the upload requests, used to count how many uploads a run actually sent.
    QList<testservice::RecordedRequest> uploads() { return service().requests(QStringLiteral("/api/files/file")); }

    // A staged attachment of the test's note: its row, and its copy in
    // "tsy_files_temp" unless `withCopy` is false.
    Staged stage(const QString &fileName, const QByteArray &bytes, bool withCopy = true)
    {
        const QString fileId = newId(m_userId);
        // The copy's name comes from stagedFileName, so it lies where the upload looks for it by
        // default.
        const QString path = workFile(folderFilesTemp, stagedFileName(fileId, fileName));
        if (withCopy)
            writeFile(path, bytes);
        Files row;
        row.fileId = fileId;
        row.fileName = fileName;
        row.fileSize = bytes.size();
        row.postId = m_postId;
        // Fixed so the tests can expect ts_created to be "1234" in the upload query.
        row.tsCreated = 1234;
        row.fileTmpPath = path;
        insertRows<Files>({row});
        // The returned record is a copy: changing it, as stagedCopyIsAlsoLookedForAtItsPath does,
        // leaves the stored row as it is.
        return {row.toFileUiTemp(), path};
    }

    PackedResult upload(const QList<Staged> &files)
    {
        QList<FileUiTemp> records;
        for (const Staged &s : files)
            records << s.record;
        // Starts at a value no case expects, so a closure that never ran makes the comparison
        // fail.
        PackedResult result = 0xffff;
        // The token is read on the calling thread and handed to uploadFiles.
        const QString token = StorageUser().appToken();
        runOffMain([&] { result = uploadFiles(records, token); });
        return result;
    }

    // Empty when the row was deleted, which is how a dropped attachment shows.
    std::optional<Files> row(const Staged &s)
    {
        const QList<Files> rows = allRows<Files>(Predicate::equals("fileId", s.record.fileId));
        return rows.isEmpty() ? std::nullopt : std::optional<Files>(rows.first());
    }

  private Q_SLOTS:
    // Thumbnail and avatar downloads started by a run end before the next test.
    void cleanup() { QVERIFY(drainWorkQueues()); }

    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        // clearStore also drops the limit flag and SyncUpdated rows that earlier cases leave
        // behind.
        clearStore();
        service().clearScripts();
        service().clearRequests();
        // Restores the service limit that tooLargeFileIsDroppedAndTheRestGoesOn lowers to 10
        // bytes.
        service().model().setMaxFileSize(104857600);
        m_userId = signInNewAccount(service());
        m_postId = newId(m_userId);
    }

    // An empty list returns 0 and sends nothing.
    void emptyListDoesNothing()
    {
        QCOMPARE(upload({}), 0);
        QVERIFY(service().requests().isEmpty());
    }

    void tooLargeFileIsDroppedAndTheRestGoesOn()
    {
        service().model().setMaxFileSize(10);
        // With a 10-byte limit, "small" (5) and "tiny" (4) pass, while the 24-byte big.txt is
        // refused.
        const QList<Staged> files{stage("a.txt", "small"), stage("big.txt", "much more than ten bytes"),
                                  stage("c.txt", "tiny")};
        const Reports reports;
        QCOMPARE(upload(files), 0);
        QCOMPARE(row(files[0])->storageId, QString("s3"));
        QCOMPARE(row(files[2])->storageId, QString("s3"));
        QCOMPARE(row(files[2])->fileTmpPath, files[2].stagedPath); // the upload keeps the path
        // The refused attachment loses its row but keeps its staged copy.
        QVERIFY(!row(files[1]));
        // Two stored files of one post give one SyncUpdated entry.
        QCOMPARE(postIdsOf(allRows<SyncUpdated>()), QStringList{m_postId});
        QVERIFY(QFile::exists(files[1].stagedPath));
        QVERIFY(!QFile::exists(files[0].stagedPath));
        QVERIFY(!QFile::exists(files[2].stagedPath));
        QCOMPARE(reports
                     .containing("пользователь пытается выгрузить файл больше разрешенного размера " +
                                 files[1].record.fileId + " у big.txt. uploadFiles(_:_:): ")
                     .size(),
                 1);
        // The service got the query items and the bytes.
        const auto first = uploads().first();
        QCOMPARE(first.queryValue("id_file"), files[0].record.fileId);
        QCOMPARE(first.queryValue("id_post"), m_postId);
        QCOMPARE(first.queryValue("ts_created"), QString("1234"));
        QCOMPARE(service().model().file(files[0].record.fileId)->bytes, QByteArray("small"));
    }

    void stops_data()
    {
        QTest::addColumn<int>("kind"); // 0 scripted upload answer, 1 offline
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("limitRaised");

        // Only error code 13 raises the user's files-limit flag; the expected results are compared
        // as they are returned.
        QTest::newRow("storage full (13)")
            << 0 << 400 << QByteArray(R"({"error_code":13,"error_message":"full"})") << 0x103
            << "у пользователя закончилось место в хранилище. Пользователь пытается "
               "выгрузить файл "
            << true;
        QTest::newRow("other code") << 0 << 400 << QByteArray(R"({"error_code":7,"error_message":"x"})") << 0x101
                                    << "пользователь пытается выгрузить файл но получил код ошибки 7 для " << false;
        // A 400 whose body is not JSON is reported as a parse failure.
        QTest::newRow("400 without a readable body")
            << 0 << 400 << QByteArray("nope") << 0x101 << "ошибка при парсинге кода ошибки в json. " << false;
        QTest::newRow("401") << 0 << 401 << QByteArray() << 0x102
                             << "неверный статус код: 401. uploadFiles(_:_:): " << false;
        // 201 is treated as a failure, like any other unexpected status.
        QTest::newRow("201 is not success")
            << 0 << 201 << QByteArray("{}") << 0x101 << "неверный статус код: 201. uploadFiles(_:_:): " << false;
        // Offline is produced by the reachability override plus an address nobody listens on.
        QTest::newRow("offline") << 1 << 0 << QByteArray() << 0x105 << "ошибка: " << false;
    }
    void stops()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        QFETCH(QString, report);
        QFETCH(bool, limitRaised);

        const QList<Staged> files{stage("a.txt", "a"), stage("b.txt", "b"), stage("c.txt", "c")};
        // The service URL is saved so that it can be put back after the offline row changes it.
        const QByteArray serviceUrl = qgetenv("TSY_SERVICE_URL");
        if (kind == 0)
            service().script("POST", "/api/files/file", Answer::json(status, body));
        if (kind == 1) {
            setReachabilityOverride(false);
            qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
        }
        const Reports reports;
        const PackedResult result = upload(files);
        // Both overrides are restored before any check, so a failing comparison cannot leave later
        // cases offline.
        setReachabilityOverride(std::nullopt);
        qputenv("TSY_SERVICE_URL", serviceUrl);

        QCOMPARE(result, expected);
        QVERIFY2(!reports.containing(report).isEmpty(), qPrintable(reports.dump()));
        QCOMPARE(StorageUser().userExceededFilesLimit(), limitRaised);
        // The first failure stops the whole batch: no row is marked stored, no copy is removed,
        // and no SyncUpdated entry is written.
        for (const Staged &s : files) { // all three stay staged for the next run
            QCOMPARE(row(s)->storageId, QString());
            QVERIFY(QFile::exists(s.stagedPath));
        }
        // Only one upload request is sent, so the first failure also stops the files after it.
        QCOMPARE(uploads().size(), kind == 0 ? 1 : 0);
        QVERIFY(allRows<SyncUpdated>().isEmpty());
    }

    void missingStagedCopyIsDropped()
    {
        // The row is written but no copy, so the upload finds nothing at the path.
        const Staged gone = stage("gone.txt", "x", false);
        const Staged ok = stage("ok.txt", "ok");
        const Reports reports;
        // A missing copy is dropped with a report and the next file still goes up, so only one
        // request is sent.
        QCOMPARE(upload({gone, ok}), 0);
        QVERIFY(!row(gone));
        QCOMPARE(postIdsOf(allRows<SyncUpdated>()), QStringList{m_postId});
        QCOMPARE(row(ok)->storageId, QString("s3"));
        QCOMPARE(reports.containing("файл не найден " + gone.record.fileId + " у gone.txt. uploadFiles(_:_:): ").size(),
                 1);
        QCOMPARE(uploads().size(), 1);
    }

    void stagedCopyIsAlsoLookedForAtItsPath()
    {
        // The copy lies under another name than the staged one: its path counts.
        Staged s = stage("Report.PDF", "report", false);
        const QString elsewhere = workFile(folderFilesTemp, "copy-" + s.record.fileId);
        QVERIFY(writeFile(elsewhere, "report"));
        // The record's fileTmpPath now points somewhere else than the stagedFileName location. The
        // upload finds the copy there, sends its bytes and deletes it.
        s.record.fileTmpPath = elsewhere;
        QCOMPARE(upload({s}), 0);
        QCOMPARE(row(s)->storageId, QString("s3"));
        QCOMPARE(service().model().file(s.record.fileId)->bytes, QByteArray("report"));
        QVERIFY(!QFile::exists(elsewhere));
    }

    void thumbnails_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        // thumb says whether a thumbnail file, a Thumbs row and a thumbnail request are expected
        // after the upload.
        QTest::addColumn<bool>("thumb");
        // A 1x1 PNG: the service makes a thumbnail of it.
        const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8D"
                                                      "wHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
        QTest::newRow("Photo.JPEG") << "Photo.JPEG" << png << true;
        QTest::newRow("x.png the service cannot read: the image itself")
            << "x.png" << QByteArray("not an image") << true;
        // tiff and pdf get no thumbnail even with PNG bytes; the file name alone decides.
        QTest::newRow("scan.tiff") << "scan.tiff" << png << false;
        QTest::newRow("notes.pdf") << "notes.pdf" << png << false;
    }
    void thumbnails()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, thumb);
        const Staged s = stage(fileName, bytes);
        QCOMPARE(upload({s}), 0);
        QCOMPARE(row(s)->storageId, QString("s3"));
        const QString thumbPath = workFile(folderThumbs, s.record.fileId);
        QCOMPARE(QFile::exists(thumbPath), thumb);
        QCOMPARE(allRows<Thumbs>().size(), thumb ? 1 : 0);
        QCOMPARE(row(s)->tsThumbDownloaded > 0, thumb);
        // A thumbnail is requested once, right after the upload, only for names that qualify.
        QCOMPARE(service().requests("/api/files/thumbnail").size(), thumb ? 1 : 0);
        if (thumb) {
            const auto made = service().model().thumbnail(s.record.fileId);
            QCOMPARE(bool(made), bytes.startsWith("\x89PNG")); // else the service answered 415
            // When the service could not make a thumbnail, the uploaded bytes themselves are kept
            // as the thumbnail.
            QCOMPARE(fileBytes(thumbPath), made ? *made : bytes);
        }
        QVERIFY(!QFile::exists(s.stagedPath));
    }

    void refusedThumbnailDoesNotStopTheUpload()
    {
        const Staged s = stage("pic.png", "img");
        // Refusing the thumbnail must not undo the upload: the file stays stored and its copy is
        // removed.
        service().script("GET", "/api/files/thumbnail", Answer::empty(401));
        const Reports reports;
        QCOMPARE(upload({s}), 0);
        QCOMPARE(row(s)->storageId, QString("s3"));
        // The refusal gives two reports, the 401 itself and a note that the picture was not saved.
        QVERIFY(!reports.containing("пользователь не авторизован. downloadThumbOrImageFile(_:_:_:): ").isEmpty());
        QVERIFY(
            !reports.containing("не скачалась картинка " + s.record.fileId + " (ну или не скопировалась). ").isEmpty());
        QVERIFY(!QFile::exists(s.stagedPath));
        QVERIFY(allRows<Thumbs>().isEmpty());
    }

    void uploadThatCannotBeRecordedKeepsTheStagedCopy()
    {
        const Staged s = stage("a.txt", "keep me");
        // The store refuses to mark the attachment stored (a trigger on the
        // background context's own connection).
        bool created = false;
        // The trigger is created through the background context, because a TEMP trigger exists
        // only on the connection that made it.
        runOffMain([&] {
            created = PersistenceController::shared().performAndWait([](StoreContext &context) {
                const bool ok =
                    context.write("CREATE TEMP TRIGGER refuse_mark BEFORE UPDATE OF storageId ON main.Files "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                  {}, "Files") >= 0;
                // The write is saved before the closure returns, so the trigger is in place before
                // the upload runs.
                PersistenceController::shared().saveContextBackground();
                return ok;
            });
        });
        QVERIFY(created);
        const PackedResult result = upload({s});
        // The trigger is dropped straight after the upload, so later cases can mark attachments
        // stored again.
        runOffMain([] {
            PersistenceController::shared().performAndWait([](StoreContext &context) {
                context.write("DROP TRIGGER temp.refuse_mark", {}, "Files");
                PersistenceController::shared().saveContextBackground();
            });
        });

        // The upload reached the service but recording it failed, so the run returns this failure
        // result.
        QCOMPARE(result, 0x101);
        QVERIFY(service().model().file(s.record.fileId)); // it did reach the service
        QCOMPARE(row(s)->storageId, QString());           // but is not recorded as stored
        QVERIFY(QFile::exists(s.stagedPath));             // so the only local copy stays
        // A QueueDeleteS3File row is queued so that a later run removes the file the store never
        // recorded.
        const QList<QueueDeleteS3File> queued = allRows<QueueDeleteS3File>();
        QCOMPARE(queued.size(), 1); // the user's own file goes from the service next run
        QCOMPARE(queued.first().fileId, s.record.fileId);
    }
};

TSY_TEST_MAIN(TestUpload)
#include "tst_upload.moc"
