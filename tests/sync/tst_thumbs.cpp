/*
 * Tests the thumbnail download pass against a signed-in loopback test service. Each case puts
 * Files and Thumbs rows in the store and, where needed, matching files and thumbnails on the
 * service. It then runs either getFilesForThumbDownload or ServiceDownloadThumbs off the main
 * thread. Afterwards it checks the service's recorded requests, the bytes written under
 * folderThumbs, the Thumbs rows, and the captured reports and log lines. init wipes the rows, the
 * thumbs folder, recorded requests and scripted answers, and restores the app token, so no case
 * sees another's state.
 */
#include "TestEnv.h"
#include "TransferTestSupport.h"
#include "store/Entities.h"
#include "store/Queues.h"
#include "store/WorkFolders.h"
#include "sync/ThumbDownloads.h"

using namespace tsy;
using namespace tsy::transfertest;
using testservice::Answer;

namespace
{

// Builds a Files row that counts as stored on the service, since storageId defaults to "s3".
// Passing an empty storageId gives a row that exists only locally, like f_local, which the
// candidate query leaves out.
Files storedFile(const QString &fileId, const QString &fileName, const QString &postId = QStringLiteral("post1"),
                 qint64 tsCreated = 1, const QString &storageId = QStringLiteral("s3"))
{
    Files f;
    f.fileId = fileId;
    f.fileName = fileName;
    f.postId = postId;
    f.tsCreated = tsCreated;
    f.storageId = storageId;
    return f;
}

// Keeps the candidates' order, so comparing its result also checks the order the query returns.
QStringList idsOf(const QList<ThumbCandidate> &candidates)
{
    QStringList ids;
    for (const ThumbCandidate &c : candidates)
        ids << c.fileId;
    return ids;
}

} // namespace

// Every private slot is a Qt Test case. m_env is started once in initTestCase and shared by all
// cases, with its token and user id.
class TestThumbs : public QObject
{
    Q_OBJECT

    SignedInService m_env;

    // A file on the service, with a thumbnail of its own unless thumb is empty
    // (then the service answers 415 for bytes that are no image).
    void putOnService(const QString &fileId, const QByteArray &bytes, const QByteArray &thumb)
    {
        testservice::StoredFile file;
        file.fileId = fileId;
        file.postId = QStringLiteral("post1");
        file.ownerId = m_env.userId;
        // The service-side name is always the id plus ".png", whatever the row's name. This is why
        // the 415 report expects "t_two.png" although the row holds "2.PNG".
        file.fileName = fileId + QStringLiteral(".png");
        file.bytes = bytes;
        m_env.service.model().putFile(file);
        // With no thumbnail set, the thumbnail request is answered 415, which drives the fallback
        // to the whole file.
        if (!thumb.isEmpty())
            m_env.service.model().setThumbnail(fileId, thumb);
    }

    // Returns the id_file query value of each request recorded for path, in the order they
    // arrived, so the comparisons also check the fetch order.
    QStringList requestedIds(const QString &path) const
    {
        QStringList ids;
        for (const auto &r : m_env.service.requests(path))
            ids << r.queryValue(QStringLiteral("id_file"));
        return ids;
    }

    // Runs the query on a background thread. If the closure never ran, found stays empty and the
    // case sees no candidates at all.
    static QList<ThumbCandidate> candidatesNow()
    {
        std::optional<QList<ThumbCandidate>> found;
        runOffMain([&] { found = getFilesForThumbDownload(); });
        return found.value_or(QList<ThumbCandidate>());
    }

    // A failing QVERIFY here only returns from this helper, and the calling case carries on to its
    // own checks. The tag appears in the START and DONE log lines.
    static void runThumbs(const QString &tag = QStringLiteral("tag1"))
    {
        QVERIFY(runOffMain([&] { ServiceDownloadThumbs(tag); }));
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_env.start()); }

    // The thumbs folder is removed so that runWithoutCandidatesOnlyLogs can see a run create it
    // again. The token is set anew because signedOutStopsBeforeAnyRequest clears it.
    void init()
    {
        deleteAllRows<Files>();
        deleteAllRows<Thumbs>();
        QDir(workFile(folderThumbs, {})).removeRecursively();
        m_env.service.clearRequests();
        m_env.service.clearScripts();
        StorageUser().setAppToken(m_env.token);
    }

    // The extension match ignores case, so X.PNG counts. png, jpeg and bmp count; tiff, txt, a
    // name with no extension and .jpeg.zip do not. An empty storageId or an existing Thumbs row
    // also excludes a file.
    void candidatesAreStoredImagesWithoutThumbs()
    {
        insertRows<Files>({
            storedFile(QStringLiteral("f_old"), QStringLiteral("old.png"), QStringLiteral("p2"), 1),
            storedFile(QStringLiteral("f_caps"), QStringLiteral("X.PNG"), QStringLiteral("p1"), 5),
            storedFile(QStringLiteral("f_new"), QStringLiteral("b.jpeg"), QStringLiteral("p1"), 9),
            storedFile(QStringLiteral("f_bmp"), QStringLiteral("scan.bmp"), QStringLiteral("p3"), 1),
            storedFile(QStringLiteral("f_tiff"), QStringLiteral("a.tiff")),
            storedFile(QStringLiteral("f_txt"), QStringLiteral("notes.txt")),
            storedFile(QStringLiteral("f_noext"), QStringLiteral("noext")),
            storedFile(QStringLiteral("f_zip"), QStringLiteral("image.jpeg.zip")),
            storedFile(QStringLiteral("f_local"), QStringLiteral("local.jpg"), QStringLiteral("p1"), 7, QString()),
            storedFile(QStringLiteral("f_had"), QStringLiteral("had.jpg")),
        });
        // A Thumbs row with only fileId set is enough to mark f_had as already done.
        Thumbs had;
        had.fileId = QStringLiteral("f_had");
        insertRows<Thumbs>({had});

        const QList<ThumbCandidate> candidates = candidatesNow();
        // Order traced from the rows: f_new (tsCreated 9), then f_caps (5), then the two with
        // tsCreated 1, f_old on p2 before f_bmp on p3.
        QCOMPARE(idsOf(candidates), (QStringList{QStringLiteral("f_new"), QStringLiteral("f_caps"),
                                                 QStringLiteral("f_old"), QStringLiteral("f_bmp")}));
        QCOMPARE(candidates[1].fileName, QStringLiteral("X.PNG"));
    }

    // With nothing to fetch, a run still logs START and DONE with its tag and creates the thumbs
    // folder. It sends no request and files no report.
    void runWithoutCandidatesOnlyLogs()
    {
        LogCapture log;
        Reports reports;
        runThumbs(QStringLiteral("emptyRun"));
        QVERIFY(log.contains(QStringLiteral("event: DownloadThumbs. START emptyRun")));
        QVERIFY(log.contains(QStringLiteral("event: DownloadFileASThumb. DONE emptyRun")));
        QVERIFY(QFileInfo(workFile(folderThumbs, {})).isDir());
        QCOMPARE(m_env.service.requests().size(), 0);
        QCOMPARE(reports.all().size(), 0);
    }

    // The second of three can't be made a thumbnail of: the first and third
    // come as thumbnails, then the second whole.
    void unsupportedImageIsFetchedWhole()
    {
        // The bytes stand in for the image; the thumb argument is what the thumbnail endpoint
        // returns.
        putOnService(QStringLiteral("t_one"), "image one", "thumb one");
        putOnService(QStringLiteral("t_two"), "not really an image", {});
        putOnService(QStringLiteral("t_three"), "image three", "thumb three");
        // tsCreated 3, 2, 1 makes the fetch order t_one, t_two, t_three, matching the expected
        // request order.
        insertRows<Files>({storedFile(QStringLiteral("t_one"), QStringLiteral("1.png"), QStringLiteral("p"), 3),
                           storedFile(QStringLiteral("t_two"), QStringLiteral("2.PNG"), QStringLiteral("p"), 2),
                           storedFile(QStringLiteral("t_three"), QStringLiteral("3.jpg"), QStringLiteral("p"), 1)});
        LogCapture log;
        Reports reports;
        runThumbs(QStringLiteral("sync415"));

        QCOMPARE(requestedIds(QStringLiteral("/api/files/thumbnail")),
                 (QStringList{QStringLiteral("t_one"), QStringLiteral("t_two"), QStringLiteral("t_three")}));
        // Only the file that got 415 is fetched whole, and its whole bytes are stored as its
        // thumbnail.
        QCOMPARE(requestedIds(QStringLiteral("/api/files/file")), QStringList{QStringLiteral("t_two")});
        QCOMPARE(fileBytes(workFile(folderThumbs, QStringLiteral("t_one"))), QByteArray("thumb one"));
        QCOMPARE(fileBytes(workFile(folderThumbs, QStringLiteral("t_two"))), QByteArray("not really an image"));
        QCOMPARE(fileBytes(workFile(folderThumbs, QStringLiteral("t_three"))), QByteArray("thumb three"));
        // The whole-file fallback also gets a Thumbs row and a tsThumbDownloaded stamp, so no file
        // is offered again.
        QCOMPARE(allRows<Thumbs>().size(), 3);
        for (const Files &f : allRows<Files>())
            QVERIFY(f.tsThumbDownloaded > 0);
        // The 415 is reported once but does not stop the run.
        QVERIFY2(reports.all().size() == 1, qPrintable(reports.dump()));
        QCOMPARE(reports
                     .containing(QStringLiteral("Unsupported Media Type при загрузке картинки. "
                                                "ServiceDownloadThumbs(_:): "))
                     .size(),
                 1);
        QVERIFY(reports.all()
                    .first()
                    .value(QStringLiteral("description"))
                    .toString()
                    .endsWith(QStringLiteral(", картинка t_two.png")));
        // The count "1 from 1" covers only the files fetched whole in this run, not the
        // thumbnails.
        QVERIFY(log.contains(QStringLiteral("event: DownloadFileASThumb. START 1 from 1. sync415: t_two.png")));
        QVERIFY(log.contains(QStringLiteral("event: DownloadFileASThumb. DONE sync415")));
        QVERIFY(candidatesNow().isEmpty());
    }

    void failureOfTheWholeFileStopsTheRun()
    {
        putOnService(QStringLiteral("w_one"), "not an image", {});
        insertRows<Files>({storedFile(QStringLiteral("w_one"), QStringLiteral("w.png"))});
        // The whole-file GET is scripted to 500, so the 415 fallback itself fails.
        m_env.service.script("GET", QStringLiteral("/api/files/file"), Answer::json(500, QByteArray("{}")));
        LogCapture log;
        Reports reports;
        runThumbs(QStringLiteral("t500"));
        const auto all = reports.all();
        // Two reports in this order: the 415 from the thumbnail request, then the 500 from the
        // whole-file fetch.
        QCOMPARE(all.size(), 2);
        QVERIFY(all[0]
                    .value(QStringLiteral("description"))
                    .toString()
                    .startsWith(QStringLiteral("Unsupported Media Type")));
        QVERIFY(all[1]
                    .value(QStringLiteral("description"))
                    .toString()
                    .startsWith(QStringLiteral("неверный статус код: 500. ServiceDownloadThumbs(_:): ")));
        QVERIFY(all[1]
                    .value(QStringLiteral("description"))
                    .toString()
                    .endsWith(QStringLiteral(", файл как картинка w_one.png")));
        // No DONE line: the failed whole fetch ends the run early, and no Thumbs row is written.
        QVERIFY(!log.contains(QStringLiteral("event: DownloadFileASThumb. DONE t500")));
        QCOMPARE(allRows<Thumbs>().size(), 0);
    }

    void refusedTokenStopsTheRunAfterOneReport()
    {
        QList<Files> rows;
        for (int i = 1; i <= 5; ++i) {
            const QString id = QStringLiteral("u_%1").arg(i);
            putOnService(id, "image", "thumb " + QByteArray::number(i));
            // tsCreated 9 down to 5 puts u_1 first and u_5 last in the fetch order.
            rows << storedFile(id, QStringLiteral("%1.png").arg(i), QStringLiteral("p"), 10 - i);
        }
        insertRows<Files>(rows);
        // The first two requests are answered from the model and the third gets 401, so u_1 and
        // u_2 are written and u_3 is not.
        m_env.service.script("GET", QStringLiteral("/api/files/thumbnail"), Answer::model());
        m_env.service.script("GET", QStringLiteral("/api/files/thumbnail"), Answer::model());
        m_env.service.script("GET", QStringLiteral("/api/files/thumbnail"), Answer::empty(401));
        LogCapture log;
        Reports reports;
        runThumbs(QStringLiteral("t401"));

        // Three requests, not five: the 401 stops the run.
        QCOMPARE(requestedIds(QStringLiteral("/api/files/thumbnail")).size(), 3);
        QVERIFY(QFile::exists(workFile(folderThumbs, QStringLiteral("u_1"))));
        QVERIFY(QFile::exists(workFile(folderThumbs, QStringLiteral("u_2"))));
        QVERIFY(!QFile::exists(workFile(folderThumbs, QStringLiteral("u_3"))));
        QCOMPARE(reports.all().size(), 1);
        QVERIFY(reports.all()
                    .first()
                    .value(QStringLiteral("description"))
                    .toString()
                    .startsWith(QStringLiteral("пользователь не авторизован. ServiceDownloadThumbs(_:): ")));
        QVERIFY(!log.contains(QStringLiteral("event: DownloadFileASThumb. DONE t401")));
        // The files not reached stay candidates, still newest first.
        QCOMPARE(idsOf(candidatesNow()),
                 (QStringList{QStringLiteral("u_3"), QStringLiteral("u_4"), QStringLiteral("u_5")}));
        QCOMPARE(StorageUser().appToken(), m_env.token); // only reported
    }

    void signedOutStopsBeforeAnyRequest()
    {
        insertRows<Files>({storedFile(QStringLiteral("s_1"), QStringLiteral("s.png"))});
        // An empty token makes the run stop before any request, with one report.
        StorageUser().setAppToken(QString());
        Reports reports;
        runThumbs();
        QCOMPARE(m_env.service.requests().size(), 0);
        QCOMPARE(reports.containing(QStringLiteral("токен не найден. ServiceDownloadThumbs(_:): ")).size(), 1);
    }

    // File ids come from the service; one that is no plain file name must
    // not reach a path outside "tsy_thumbs".
    void unsafeFileIdsAreSkipped()
    {
        // A file beside the thumbs folder whose contents must survive the run.
        const QString outside = workFile(QStringLiteral("x"), {}).chopped(1); // Documents/x
        QVERIFY(writeFile(outside, "keep"));
        putOnService(QStringLiteral("ok_1"), "image", "ok thumb");
        // Four ids that are not plain file names: a parent path, "..", an empty id and one with a
        // slash. Only ok_1 is fetched.
        insertRows<Files>({storedFile(QStringLiteral("../x"), QStringLiteral("a.png"), QStringLiteral("p1")),
                           storedFile(QStringLiteral(".."), QStringLiteral("b.png"), QStringLiteral("p2")),
                           storedFile(QString(), QStringLiteral("c.png"), QStringLiteral("p3")),
                           storedFile(QStringLiteral("a/b"), QStringLiteral("d.png"), QStringLiteral("p4")),
                           storedFile(QStringLiteral("ok_1"), QStringLiteral("e.png"), QStringLiteral("p5"))});
        Reports reports;
        runThumbs();
        QCOMPARE(requestedIds(QStringLiteral("/api/files/thumbnail")), QStringList{QStringLiteral("ok_1")});
        QCOMPARE(fileBytes(workFile(folderThumbs, QStringLiteral("ok_1"))), QByteArray("ok thumb"));
        QCOMPARE(fileBytes(outside), QByteArray("keep"));
        // Each rejected id gets exactly one report, and no other report is filed.
        QCOMPARE(reports.containing(QStringLiteral("unsafe file name")).size(), 4);
        QCOMPARE(reports.all().size(), 4);

        // Reported once: not again at the next runs, nor when a row that
        // shows the attachment looks its picture up.
        const Reports again;
        runThumbs();
        runThumbs();
        for (int draw = 0; draw < 3; ++draw)
            getThumbUri(QStringLiteral("../x"), QStringLiteral("a.png"), QString());
        QCOMPARE(requestedIds(QStringLiteral("/api/files/thumbnail")), QStringList{QStringLiteral("ok_1")});
        QCOMPARE(again.all().size(), 0);
    }

    // Runs queue up one after another; the second finds nothing left to do.
    void queuedRunsDoNotFetchTwice()
    {
        putOnService(QStringLiteral("q_1"), "image", "q thumb 1");
        putOnService(QStringLiteral("q_2"), "image", "q thumb 2");
        insertRows<Files>({storedFile(QStringLiteral("q_1"), QStringLiteral("1.png")),
                           storedFile(QStringLiteral("q_2"), QStringLiteral("2.png"))});
        // Both calls only enqueue a run and return before any work is done.
        downloadThumbsAsync(QStringLiteral("first"));
        downloadThumbsAsync(QStringLiteral("second"));
        std::atomic<bool> drained = false;
        // This closure is queued behind both runs, so by the time it sets drained, both runs have
        // finished.
        queueDownloadThumbs().async([&] { drained = true; });
        // Waits up to 30000 ms for the queue to reach the marker.
        QVERIFY(testservice::TestService::waitUntil([&] { return drained.load(); }, 30000));
        // Two requests for two files: the second run found no candidates left.
        QCOMPARE(requestedIds(QStringLiteral("/api/files/thumbnail")).size(), 2);
        QCOMPARE(allRows<Thumbs>().size(), 2);
    }
};

// The moc include below is needed because a Q_OBJECT class is declared in this .cpp file.
TSY_TEST_MAIN(TestThumbs)
#include "tst_thumbs.moc"
