/*
 * Tests the avatar download pass, ServiceDownloadAvas, against the loopback test service. Each
 * test puts Authors rows (and sometimes Avas rows) into the store on the view context. It then
 * runs the pass on a worker thread and checks four things: which /static/avas/ paths the service
 * was asked for, which Avas rows were recorded, the bytes in the avatar work folder, and the log
 * lines and error reports. initTestCase publishes four avatars once for the whole case. init
 * empties both tables, the avatar folder, and the recorded requests and scripts, so every test
 * starts from the same store and folder.
 */
#include "TestEnv.h"
#include "TransferTestSupport.h"
#include "store/Entities.h"
#include "store/WorkFolders.h"
#include "sync/AvaDownloads.h"

using namespace tsy;
using namespace tsy::transfertest;
using testservice::Answer;

namespace
{

// Builds an author row whose name comes from the id, so "u1" gives "Name u1". An empty ava means
// the author has no avatar.
Authors author(const QString &userId, const QString &ava)
{
    Authors a;
    a.userId = userId;
    a.userName = QStringLiteral("Name ") + userId;
    a.userAva = ava;
    return a;
}

} // namespace

class TestAvas : public QObject
{
    Q_OBJECT

    SignedInService m_env;

    // Returns the names the service was asked for, in request order. Each name is the path after
    // the 13-character "/static/avas/" prefix, so "/static/avas/a1.png" gives "a1.png". Requests
    // to other paths are left out.
    QStringList requestedAvatars() const
    {
        QStringList names;
        for (const auto &r : m_env.service.requests())
            if (r.path.startsWith(QStringLiteral("/static/avas/")))
                names << r.path.mid(13);
        return names;
    }

    // Sorted, so comparisons do not depend on the order the pass stored the rows in.
    static QStringList recordedAvas()
    {
        QStringList names;
        for (const Avas &a : allRows<Avas>())
            names << a.userAvaName;
        names.sort();
        return names;
    }

    // Runs the pass off the main thread, so the main event loop can keep serving the loopback
    // service. On a timeout, QVERIFY returns only from this helper.
    static void runAvas()
    {
        QVERIFY(runOffMain([] { ServiceDownloadAvas(); }));
    }

  private Q_SLOTS:
    // Avatars are published here and init never removes them, so one added later by a test
    // (late.png) stays for the tests after it.
    void initTestCase()
    {
        QVERIFY(m_env.start());
        for (const char *name : {"a1.png", "a2.png", "a3.png", "shared.jpg"})
            m_env.service.model().setAvatar(QString::fromLatin1(name), QByteArray("avatar ") + name);
    }

    // The whole avatar folder is removed, so a test can check that a pass with nothing to fetch
    // does not create it.
    void init()
    {
        deleteAllRows<Authors>();
        deleteAllRows<Avas>();
        QDir(workFile(folderAvas, {})).removeRecursively();
        m_env.service.clearRequests();
        m_env.service.clearScripts();
    }

    void nothingMissingOnlyLogs_data()
    {
        // The int selects the store set-up in the test below.
        QTest::addColumn<int>("authors"); // 0 none, 1 with a recorded avatar, 2 without an avatar
        QTest::newRow("no authors") << 0;
        QTest::newRow("every avatar recorded") << 1;
        QTest::newRow("author without an avatar") << 2;
    }
    // In the recorded case, the Avas row alone marks the avatar as done even though no file
    // exists, so nothing is fetched. In every case, only the START and DONE lines mention
    // DownloadAvas, and the folder is never created.
    void nothingMissingOnlyLogs()
    {
        QFETCH(int, authors);
        if (authors == 2)
            insertRows<Authors>({author(QStringLiteral("u1"), QString())});
        if (authors == 1) {
            insertRows<Authors>({author(QStringLiteral("u1"), QStringLiteral("a1.png"))});
            Avas recorded;
            recorded.userAvaName = QStringLiteral("a1.png"); // its file is not even there
            insertRows<Avas>({recorded});
        }
        LogCapture log;
        Reports reports;
        runAvas();
        QCOMPARE(
            log.lines().filter(QStringLiteral("DownloadAvas")),
            (QStringList{QStringLiteral("event: DownloadAvas. START"), QStringLiteral("event: DownloadAvas. DONE")}));
        QVERIFY(!QFileInfo::exists(workFile(folderAvas, {})));
        QCOMPARE(requestedAvatars(), QStringList());
        QCOMPARE(reports.all().size(), 0);
    }

    void sharedAvatarIsFetchedOnce()
    {
        // Two authors share one name: one request, one file and one Avas row are expected.
        // requests().first() further down is that request, since init cleared the list.
        insertRows<Authors>({author(QStringLiteral("u1"), QStringLiteral("shared.jpg")),
                             author(QStringLiteral("u2"), QStringLiteral("shared.jpg"))});
        LogCapture log;
        runAvas();
        QCOMPARE(requestedAvatars(), QStringList{QStringLiteral("shared.jpg")});
        QCOMPARE(fileBytes(workFile(folderAvas, QStringLiteral("shared.jpg"))), QByteArray("avatar shared.jpg"));
        QCOMPARE(recordedAvas(), QStringList{QStringLiteral("shared.jpg")});
        QVERIFY(log.contains(QStringLiteral("загружена аватарка shared.jpg в file://")));
        // The request carries no token: avatars are public.
        QVERIFY(!m_env.service.requests().first().hasHeader("Authorization"));
    }

    // One of three is missing on the service: the other two are stored and
    // the missing one is tried again in a later run.
    void missingAvatarIsRetriedLater()
    {
        // late.png is not on the service yet, so it gets a 404. Requests follow insertion order
        // here, while recordedAvas is sorted.
        insertRows<Authors>({author(QStringLiteral("u1"), QStringLiteral("a1.png")),
                             author(QStringLiteral("u2"), QStringLiteral("late.png")),
                             author(QStringLiteral("u3"), QStringLiteral("a3.png"))});
        Reports reports;
        runAvas();
        QCOMPARE(requestedAvatars(),
                 (QStringList{QStringLiteral("a1.png"), QStringLiteral("late.png"), QStringLiteral("a3.png")}));
        QCOMPARE(recordedAvas(), (QStringList{QStringLiteral("a1.png"), QStringLiteral("a3.png")}));
        QCOMPARE(reports.all().size(), 1);
        const QString text = reports.all().first().value(QStringLiteral("description")).toString();
        QVERIFY2(text.startsWith(QStringLiteral("неверный статус код: 404. ServiceDownloadAvas(): ")),
                 qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral(", картинка late.png")));

        // Still missing at the next run: asked for again, not reported again.
        m_env.service.clearRequests();
        // A new Reports only counts reports made after it, so the 404 above is not counted again.
        const Reports again;
        runAvas();
        QCOMPARE(requestedAvatars(), QStringList{QStringLiteral("late.png")});
        QCOMPARE(again.all().size(), 0);

        m_env.service.clearRequests();
        // Once late.png is published, the third pass stores it. Only late.png is asked for,
        // because a1.png and a3.png already have Avas rows.
        m_env.service.model().setAvatar(QStringLiteral("late.png"), "late avatar");
        runAvas();
        QCOMPARE(requestedAvatars(), QStringList{QStringLiteral("late.png")});
        QCOMPARE(fileBytes(workFile(folderAvas, QStringLiteral("late.png"))), QByteArray("late avatar"));
    }

    void storedAvatarReplacesAnOlderFile()
    {
        // A file of the same name without an Avas row is not taken as already downloaded: the pass
        // overwrites it.
        QVERIFY(writeFile(workFile(folderAvas, QStringLiteral("a2.png")), "stale"));
        insertRows<Authors>({author(QStringLiteral("u1"), QStringLiteral("a2.png"))});
        runAvas();
        QCOMPARE(fileBytes(workFile(folderAvas, QStringLiteral("a2.png"))), QByteArray("avatar a2.png"));
    }

    void failedTransferEndsOnlyItsEntry()
    {
        // The scripted answer for a1.png breaks off mid-body. a2.png must still be stored, so one
        // failure does not end the pass. The report carries the error and the avatar name in its
        // context, not its description.
        insertRows<Authors>({author(QStringLiteral("u1"), QStringLiteral("a1.png")),
                             author(QStringLiteral("u2"), QStringLiteral("a2.png"))});
        // The body is cut short: an error, never a file.
        m_env.service.script("GET", QStringLiteral("/static/avas/a1.png"),
                             Answer::resetMidBody(200, QByteArray("avatar bytes ").repeated(100), 10));
        Reports reports;
        runAvas();
        QCOMPARE(recordedAvas(), QStringList{QStringLiteral("a2.png")});
        QVERIFY(!QFileInfo::exists(workFile(folderAvas, QStringLiteral("a1.png"))));
        QCOMPARE(reports.all().size(), 1);
        QVERIFY(
            reports.all().first().value(QStringLiteral("context")).toString().startsWith(QStringLiteral("ошибка: ")));
        QVERIFY(reports.all()
                    .first()
                    .value(QStringLiteral("context"))
                    .toString()
                    .contains(QStringLiteral(" картинка a1.png, ServiceDownloadAvas(): ")));
    }

    // Avatar names come from the service; one that is no plain file name must
    // not remove or replace anything outside "tsy_avas".
    void unsafeNamesAreSkipped()
    {
        // chopped(1) drops the trailing slash that workFile leaves for an empty name, so outside
        // is a file named x beside the avatar folder.
        const QString outside = workFile(QStringLiteral("x"), {}).chopped(1); // Documents/x
        QVERIFY(writeFile(outside, "keep"));
        // The file that the name "a/b" would reach if it were joined as a path.
        QVERIFY(writeFile(workFile(QStringLiteral("a"), QStringLiteral("b")), "keep too"));
        // The names "../x", ".." and "a/b" each give one unsafe-name report. The empty name gives
        // none, and a1.png is the only one requested.
        insertRows<Authors>(
            {author(QStringLiteral("u1"), QStringLiteral("../x")), author(QStringLiteral("u2"), QStringLiteral("..")),
             author(QStringLiteral("u3"), QString()), author(QStringLiteral("u4"), QStringLiteral("a/b")),
             author(QStringLiteral("u5"), QStringLiteral("a1.png"))});
        Reports reports;
        runAvas();
        QCOMPARE(requestedAvatars(), QStringList{QStringLiteral("a1.png")});
        QCOMPARE(recordedAvas(), QStringList{QStringLiteral("a1.png")});
        QCOMPARE(fileBytes(outside), QByteArray("keep"));
        QCOMPARE(fileBytes(workFile(QStringLiteral("a"), QStringLiteral("b"))), QByteArray("keep too"));
        QVERIFY(QFileInfo(workFile(folderAvas, {})).isDir());
        // The author without an avatar has nothing to fetch and is no error.
        QCOMPARE(reports.containing(QStringLiteral("unsafe file name")).size(), 3);
        QCOMPARE(reports.all().size(), 3);

        // Every later run skips them again without a word.
        const Reports again;
        // Running the pass twice shows that the skipped names stay silent on every later pass, not
        // just the next one.
        runAvas();
        runAvas();
        QCOMPARE(again.all().size(), 0);
    }
};

TSY_TEST_MAIN(TestAvas)
#include "tst_avas.moc"
