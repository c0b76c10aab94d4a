// Two clients of one account against the loopback test service: what is
// created, edited, pinned, moved, binned and deleted on client A (this
// process) appears the same on client B (a second process of this program
// with a store and settings of its own), attachments included.

#include "SyncTestSupport.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteFacts.h"
#include "store/Pinning.h"
#include "store/WorkFolders.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace tsy;
using namespace tsy::synctest;

namespace
{

// Client B's environment: its folder, its token and user id, and where it
// writes what its store holds after its run.
constexpr char clientBFolder[] = "TSY_CLIENT_B_FOLDER";
constexpr char clientBToken[] = "TSY_CLIENT_B_TOKEN";
constexpr char clientBUid[] = "TSY_CLIENT_B_UID";
constexpr char clientBOut[] = "TSY_CLIENT_B_OUT";

// Only the listed fields are compared between the two clients; any other column of a note is not
// part of the check.
QJsonObject noteJson(const Notes &n)
{
    return {{"postId", n.postId},
            {"title", n.title},
            {"comment", n.comment},
            {"privateComment", n.privateComment},
            {"idParent", n.idParent},
            {"idPostStatus", n.idPostStatus},
            {"isOnWorkroomFirstLevel", n.isOnWorkroomFirstLevel},
            {"isOnChannelFirstLevel", n.isOnChannelFirstLevel},
            {"isPublic", n.isPublic},
            {"tsCreated", n.tsCreated},
            {"tsSaved", n.tsSaved},
            {"tsPublic", n.tsPublic},
            {"tsShared", n.tsShared},
            {"storagePosition", n.storagePosition}};
}

QJsonObject linkJson(const Links &l)
{
    return {{"linkId", l.linkId},
            {"postId", l.postId},
            {"linkUrl", l.linkUrl},
            {"title", l.title},
            {"tsCreated", l.tsCreated}};
}

// storageId and fileTmpPath are included, so these local-looking fields must also match between
// the two stores.
QJsonObject fileJson(const Files &f)
{
    return {{"fileId", f.fileId},          {"postId", f.postId},       {"fileName", f.fileName},
            {"fileSize", f.fileSize},      {"tsCreated", f.tsCreated}, {"storageId", f.storageId},
            {"fileTmpPath", f.fileTmpPath}};
}

// Each row becomes a JSON object, and the list is sorted by its serialized text, so equal contents
// sort into the same order on both clients.
template <class Row> QJsonArray rowsJson(QJsonObject (*toJson)(const Row &))
{
    QList<QJsonObject> objects;
    for (const Row &row : allRows<Row>())
        objects << toJson(row);
    // Rows compare by content, whatever order each store returns them in.
    std::sort(objects.begin(), objects.end(), [](const QJsonObject &a, const QJsonObject &b) {
        // Serializing every object on each comparison is costly, but the row counts here are
        // small.
        return QJsonDocument(a).toJson() < QJsonDocument(b).toJson();
    });
    QJsonArray array;
    for (const QJsonObject &o : objects)
        array << o;
    return array;
}

// What a client's store holds of the user's notes.
QJsonObject storeState()
{
    // Both clients build this same object, and compareStates() checks it key by key.
    return {{"notes", rowsJson<Notes>(noteJson)},
            {"links", rowsJson<Links>(linkJson)},
            {"files", rowsJson<Files>(fileJson)}};
}

// Client B: one sync, then its store state to the file named by clientBOut.
int runClientB()
{
    // Token and uid come from the parent process, so client B signs in as the same user with its
    // own token.
    StorageUser settings;
    settings.setAppToken(qEnvironmentVariable(clientBToken));
    settings.setUid(qEnvironmentVariable(clientBUid));
    startSyncEngine();
    // The sync's result is written into the report rather than returned, so runB() can tell a
    // failed sync from a failed process.
    const int result = syncNow(QStringLiteral("SheetSettings"));
    // The queues are drained before the state is written, so the report reflects finished work.
    drainWorkQueues();
    QFile out(qEnvironmentVariable(clientBOut));
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(QJsonDocument(QJsonObject{{"result", result}, {"state", storeState()}}).toJson());
    return 0;
}

} // namespace

class TestSyncClients : public QObject
{
    Q_OBJECT

    SignedInService m_service;
    QString m_userId;
    // The temporary folder lasts for the whole test case, so client B's home folder, and with it
    // its store, persists from one runB() call to the next.
    QTemporaryDir m_clientB;

    // Runs client B once (its store and settings persist between runs) and
    // returns what its store holds.
    QJsonObject runB(const QString &tokenB)
    {
        const QString outPath = m_clientB.filePath("state.json");
        // Removing the previous report keeps a stale file from being read if this run writes none.
        QFile::remove(outPath);
        QProcess b;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(clientBFolder, m_clientB.filePath("home"));
        env.insert(clientBToken, tokenB);
        env.insert(clientBUid, m_userId);
        env.insert(clientBOut, outPath);
        b.setProcessEnvironment(env);
        b.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The same executable is started again; the folder variable set above sends main() into
        // client-B mode.
        b.start(QCoreApplication::applicationFilePath(), {});
        // On a timeout, a nonzero exit, an unreadable report or a failed sync, an empty object is
        // returned; callers check it with isEmpty().
        if (!b.waitForFinished(60000) || b.exitCode() != 0) {
            // Standard error is forwarded to this process, while standard output is captured and
            // only its last 2000 characters are shown.
            qWarning() << "client B failed" << b.exitCode() << b.readAllStandardOutput().right(2000);
            return {};
        }
        QFile in(outPath);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject report = QJsonDocument::fromJson(in.readAll()).object();
        if (report["result"].toInt() != 0) {
            qWarning() << "client B's sync ended with" << report["result"].toInt();
            return {};
        }
        return report["state"].toObject();
    }

    static void compareStates(const QJsonObject &a, const QJsonObject &b)
    {
        // The arrays are already sorted by rowsJson(), so plain equality compares content
        // regardless of store order.
        for (const char *entity : {"notes", "links", "files"}) {
            const QJsonArray rowsA = a[entity].toArray(), rowsB = b[entity].toArray();
            QVERIFY2(rowsA == rowsB,
                     qPrintable(QStringLiteral("%1 differ:\nA %2\nB %3")
                                    .arg(entity, QJsonDocument(rowsA).toJson(), QJsonDocument(rowsB).toJson())));
        }
    }

  private Q_SLOTS:
    // Work still queued after a test must finish, or its effects would spill into the next test.
    void cleanup() { QVERIFY(drainWorkQueues()); }

    void initTestCase()
    {
        QVERIFY(m_clientB.isValid());
        QVERIFY(m_service.start());
        startSyncEngine();
        // Client A starts from an empty store, so storeState() holds only what this test creates.
        clearStore();
        m_userId = signInNewAccount(m_service.service);
    }

    void changesOnAAppearOnB()
    {
        testservice::TestService &service = m_service.service;
        // A second sign-in of the same user gives client B a token of its own.
        const QString tokenB = service.model().signIn(m_userId);
        const auto id = [this] { return newId(m_userId); };

        // A creates notes, one with links and two attachments, and a child note.
        const QString n1 = id(), n2 = id(), n3 = id(), n4 = id(), n5 = id();
        const QString f1 = id(), f2 = id();
        // The attachments are written into the temporary files folder before createNote() refers
        // to them.
        const QString staged1 = workFile(folderFilesTemp, stagedFileName(f1, "Photo.PNG"));
        const QString staged2 = workFile(folderFilesTemp, stagedFileName(f2, "report.pdf"));
        QVERIFY(writeFile(staged1, "png bytes"));
        QVERIFY(writeFile(staged2, "pdf bytes"));
        createNote(n1, "first",
                   {{id(), "https://one.example", n1, "one", 11}, {id(), "https://two.example", n1, "two", 12}},
                   {{f1, "Photo.PNG", 9, n1, 21, "", staged1}, {f2, "report.pdf", 9, n1, 22, "", staged2}});
        createNote(n2, "second");
        const qint64 now = nowMs();
        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = n3,
                                                                      .title = QStringLiteral("child"),
                                                                      .comment = QStringLiteral("of first"),
                                                                      .idParent = n1,
                                                                      .idPostStatus = PostStatus::active,
                                                                      .isOnWorkroomFirstLevel = 0,
                                                                      .tsCreated = now,
                                                                      .tsSaved = now,
                                                                      .links = {},
                                                                      .files = {}});
        createNote(n4, "fourth");
        createNote(n5, "fifth");
        // A result of 0 is success. The service now holds the uploaded bytes of both staged files.
        QCOMPARE(syncNow(), 0);
        QCOMPARE(service.model().file(f1)->bytes, QByteArray("png bytes"));
        QCOMPARE(service.model().file(f2)->bytes, QByteArray("pdf bytes"));

        QJsonObject b = runB(tokenB);
        QVERIFY(!b.isEmpty());
        compareStates(storeState(), b);
        // At this point B holds all five notes, n3 included, and both attachments.
        QCOMPARE(b["notes"].toArray().size(), 5);
        QCOMPARE(b["files"].toArray().size(), 2);

        // A edits, pins, moves, bins and deletes.
        const QString l3 = id();
        // The edit replaces n1's two links with l3 and keeps only f2. This is why a single link
        // and a single file remain in the checks below.
        saveNoteDataFromUi(PersistenceController::shared(),
                           NoteDraft{.postId = n1,
                                     .title = QStringLiteral("first, edited"),
                                     .comment = QStringLiteral("new text"),
                                     .idParent = QString(),
                                     .idPostStatus = PostStatus::active,
                                     .isOnWorkroomFirstLevel = 1,
                                     .tsCreated = 0,
                                     .tsSaved = 0,
                                     .links = {{l3, "https://three.example", n1, "three", 13}},
                                     .files = {{f2, "report.pdf", 9, n1, 22, "s3", ""}}});
        savePrivateCommentFromUi(PersistenceController::shared(), n2, "secret");
        togglePining(PersistenceController::shared(), n2);
        togglePining(PersistenceController::shared(), n4);
        // The checks below expect n4 to have n2 as its parent and storage position 0 after this
        // call.
        saveNoteSettingsFromUi(PersistenceController::shared(), n4, n2, 0);
        deleteNoteFromUi(PersistenceController::shared(), n3);
        deleteNoteFromUi(PersistenceController::shared(), n5);
        // The checks below expect n3, deleted once, to be in the bin, and n5, deleted twice, to be
        // gone. That leaves 4 of the 5 notes.
        deleteNoteFromUi(PersistenceController::shared(), n5);
        QCOMPARE(syncNow(), 0);
        QCOMPARE(syncNow(), 0); // a second run changes nothing more

        b = runB(tokenB);
        QVERIFY(!b.isEmpty());
        const QJsonObject a = storeState();
        compareStates(a, b);
        QCOMPARE(a["notes"].toArray().size(), 4);
        QCOMPARE(a["files"].toArray().size(), 1);
        QCOMPARE(a["links"].toArray().size(), 1);
        for (const QJsonValue &note : a["notes"].toArray()) {
            if (note["postId"] == QJsonValue(n2)) {
                QCOMPARE(note["storagePosition"].toInt(),
                         2); // n4 was pinned above it, then unpinned
                QCOMPARE(note["privateComment"].toString(), QString("secret"));
            }
            if (note["postId"] == QJsonValue(n3))
                QCOMPARE(note["idPostStatus"].toInt(), PostStatus::inBin);
            if (note["postId"] == QJsonValue(n4)) {
                QCOMPARE(note["idParent"].toString(), n2);
                QCOMPARE(note["storagePosition"].toInt(), 0);
            }
        }
    }
};

// The same binary serves as the test runner and, when the client-B folder variable is set, as
// client B.
int main(int argc, char *argv[])
{
    tsy::test::isolateUserFolders();
    const QString folderB = qEnvironmentVariable(clientBFolder);
    if (!folderB.isEmpty()) {
        // Client B keeps its store, settings and secrets in its own folder across runs.
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME"}) {
            // Each variable points to its own subfolder, for example folderB/HOME. All are set
            // before the application object exists and before anything opens the store.
            const QString path = folderB + QLatin1Char('/') + QLatin1String(variable);
            QDir().mkpath(path);
            qputenv(variable, QFile::encodeName(path));
        }
        QCoreApplication app(argc, argv);
        return runClientB();
    }
    QCoreApplication app(argc, argv);
    TestSyncClients test;
    // Without the variable, this process is client A and runs the test slots.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncclients.moc"
