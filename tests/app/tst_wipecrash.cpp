// A sign-out wipe killed at any moment: the next start finishes it, and the
// next account to sign in on the machine never sees or uploads anything of
// the account before it. Each run is a child process of this test (the same
// program, in a role named by the environment), killed with SIGKILL inside
// the wipe. A sign-out on a full disk likewise never leaves the account's
// notes on disk with nothing set to remove them.

#include "ProgramRun.h"
#include "TestEnv.h"
#include "TestService.h"
#include "TestStore.h"
#include "api/AuthServices.h"
#include "api/DownloadedFile.h"
#include "api/SignOutServices.h"
#include "api/UrlSession.h"
#include "app/AppDelegate.h"
#include "platform/Analytics.h"
#include "store/Entities.h"
#include "store/NoteFacts.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"
#include "store/WipeMark.h"
#include "store/WorkFolders.h"
#include "sync/ServiceSyncNotes.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace tsy;

namespace
{

const QString secretWord = QStringLiteral("A-secret");

// Sign-in runs on the user-initiated pool, as the program runs it: on the
// main thread its wait for the store stops a Debug build.
PackedResult signIn()
{
    std::atomic<int> result = -1;
    runUserInitiated([&result] {
        result = authEmailSignInSynchronously(qEnvironmentVariable("TSY_WIPE_EMAIL"), QStringLiteral("pw"));
    });
    while (result.load() < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return PackedResult(result.load());
}

void finishChild()
{
    closeAllSessions();
    drainBackgroundWork(std::chrono::seconds(5));
}

// A note never synced and a staged file, both holding the secret word.
bool writeSecrets()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = QStringLiteral("a_note_1"),
                                                                  .title = secretWord + QStringLiteral(" note"),
                                                                  .comment = secretWord + QStringLiteral(" text"),
                                                                  .idParent = QString(),
                                                                  .idPostStatus = PostStatus::active,
                                                                  .isOnWorkroomFirstLevel = 1,
                                                                  .tsCreated = now,
                                                                  .tsSaved = now,
                                                                  .links = {},
                                                                  .files = {}});
    createFolderIfNotExists(folderFilesTemp);
    QFile staged(documentsFolder() + QLatin1Char('/') + folderFilesTemp + QLatin1Char('/') + secretWord);
    if (!staged.open(QIODevice::WriteOnly) || staged.write("private bytes") < 0)
        return false;
    staged.close();
    return true;
}

// Account A signs in (which syncs), writes a note it never synced and stages a file, then
// signs out; the wipe is killed once the step TSY_WIPE_CRASH_AT is done.
int runFirstAccount()
{
    startSyncEngine();
    if (const PackedResult r = signIn(); r != packedSuccess) {
        qWarning("sign-in failed: %d", int(r));
        return 3;
    }
    // A failure report and an event that name the signed-in user.
    reportError(QStringLiteral("a report while signed in"), QStringLiteral("test: 1"));
    Analytics::shared().logEvent(QStringLiteral("test_event"), {});
    if (!writeSecrets())
        return 4;
    const int crashAt = qEnvironmentVariableIntValue("TSY_WIPE_CRASH_AT");
    setWipeStepHook([crashAt](WipeStep step) {
        if (int(step) == crashAt) {
            std::fprintf(stderr, "killed in the wipe at step %d\n", crashAt); // the kill came where it should
            std::fflush(stderr);
            ::kill(::getpid(), SIGKILL);
        }
    });
    ServiceSignOut({});
    finishChild();
    return 0;
}

// Every write to a file fails from now on, as on a full disk (the signal
// such a write raises is ignored, so the write returns its error); `false`
// lifts it.
void capFileWrites(bool capped)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = capped ? 0 : limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The sign-out as the settings run it, off the main thread.
PackedResult signOut()
{
    std::atomic<int> result = -1;
    runUserInitiated([&result] { ServiceSignOut([&result](PackedResult r) { result = r; }); });
    while (result.load() < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return PackedResult(result.load());
}

// Account A signs in and writes its secrets; then the disk fills
// (TSY_WIPE_FULL: "store" caps the store's growth, "files" every file write,
// "files-after-mark" every file write once the wipe has written its mark)
// and A signs out. When that sign-out fails, the space comes back and A
// signs out again. Prints each outcome and what it left, as one JSON line.
int runFullDisk()
{
    startSyncEngine();
    if (signIn() != packedSuccess)
        return 3;
    if (!writeSecrets())
        return 4;
    const QByteArray full = qgetenv("TSY_WIPE_FULL");
    if (!capStoreGrowth(true))
        return 6;
    if (full == "files")
        capFileWrites(true);
    if (full == "files-after-mark")
        setWipeStepHook([](WipeStep step) {
            if (step == WipeStep::marked)
                capFileWrites(true);
        });
    const auto outcome = [](PackedResult result) {
        return QJsonObject{{"result", int(result)},
                           {"signedIn", !StorageUser().appToken().isEmpty()},
                           {"notes", int(viewContext().count<Notes>().value())},
                           {"markers", int(viewContext().count<SyncUpdated>().value())},
                           {"mark", wipeMarkExists()}};
    };
    QJsonObject report{{"first", outcome(signOut())}};
    capFileWrites(false);
    setWipeStepHook({});
    if (report["first"].toObject()["result"].toInt() != int(packedSuccess))
        report["second"] = outcome(signOut());
    QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Compact) << '\n';
    finishChild();
    return 0;
}

// Account B: the application's start, a sign-in, one sync; prints what the
// store and the staging folder then hold, as one JSON line.
int runNextAccount()
{
    AppDelegate::applicationDidFinishLaunching();
    if (signIn() != packedSuccess)
        return 3;
    std::atomic<int> result = -1;
    syncNotesAsync(QStringLiteral("test"), [&result](PackedResult r) { result = r; });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (result.load() >= 0)
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();

    QJsonArray titles;
    const auto notes = viewContext().fetch<Notes>();
    for (const Notes &note : notes.value())
        titles.append(note.title + QLatin1Char(' ') + note.comment);
    const QStringList staged = QDir(documentsFolder() + QLatin1Char('/') + folderFilesTemp).entryList(QDir::Files);
    const QJsonObject report{{"sync", result.load()},
                             {"notes", titles},
                             {"markers", int(viewContext().count<SyncUpdated>().value())},
                             {"staged", QJsonArray::fromStringList(staged)},
                             {"mark", wipeMarkExists()}};
    QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Compact) << '\n';
    finishChild();
    return 0;
}

// A sync whose answer is still arriving when the test kills the process.
int runDownload()
{
    startSyncEngine();
    syncNotesAsync(QStringLiteral("test"), [](PackedResult) {});
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return 5; // never ends by itself: the test kills it
}

// The application's start, and nothing else; prints what is left in the
// downloads' landing folder, one name a line.
int runStart()
{
    AppDelegate::applicationDidFinishLaunching();
    for (const QString &name :
         QDir(DownloadedFile::landingFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QTextStream(stdout) << name << '\n';
    finishChild();
    return 0;
}

int runChild(int argc, char *argv[], const QByteArray &role)
{
    QApplication application(argc, argv);
    configureApplicationIdentity();
    if (role == "download")
        return runDownload();
    if (role == "start")
        return runStart();
    if (role == "full")
        return runFullDisk();
    return role == "first" ? runFirstAccount() : runNextAccount();
}

} // namespace

class TestWipeCrash : public QObject
{
    Q_OBJECT
    testservice::TestService m_service;

    QProcess *startChild(const test::ProgramHome &home, const char *role, const QString &email, int crashAt = -1,
                         std::optional<QProcessEnvironment> environment = std::nullopt)
    {
        QProcessEnvironment env = environment.value_or(home.environment());
        env.insert(QStringLiteral("TSY_SERVICE_URL"), m_service.url());
        env.insert(QStringLiteral("TSY_CA_FILE"), m_service.caFile());
        env.insert(QStringLiteral("TSY_WIPE_CHILD"), QString::fromLatin1(role));
        env.insert(QStringLiteral("TSY_WIPE_EMAIL"), email);
        env.insert(QStringLiteral("TSY_WIPE_CRASH_AT"), QString::number(crashAt));
        auto *child = new QProcess(this);
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::SeparateChannels);
        child->start(QCoreApplication::applicationFilePath(), {});
        return child;
    }

    static bool waitForExit(QProcess *child)
    {
        return testservice::TestService::waitUntil([child] { return child->state() == QProcess::NotRunning; }, 60000);
    }

    // The files under `root` whose name or contents hold `word`.
    static QStringList filesHolding(const QString &root, const QString &word)
    {
        QStringList found;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (path.contains(word) || (file.open(QIODevice::ReadOnly) && file.readAll().contains(word.toUtf8())))
                found << path;
        }
        return found;
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    // The store capped at its size, and with it every file write refused
    // (from the start, or from the moment the wipe's mark is written): a
    // wipe that cannot begin keeps the account signed in with every note and
    // nothing sent, and goes through once there is room; one that began is
    // finished now or at the next start. Once the program has started again,
    // no file of the profile holds the account's secret.
    void fullDiskLeavesNothingReadable_data()
    {
        QTest::addColumn<QByteArray>("full");
        QTest::addColumn<bool>("firstSignsOut");
        QTest::addColumn<bool>("leftToTheNextStart");
        QTest::newRow("store capped") << QByteArray("store") << true << false;
        QTest::newRow("no file write") << QByteArray("files") << false << false;
        QTest::newRow("no file write after the mark") << QByteArray("files-after-mark") << true << true;
    }
    void fullDiskLeavesNothingReadable()
    {
        QFETCH(QByteArray, full);
        QFETCH(bool, firstSignsOut);
        QFETCH(bool, leftToTheNextStart);
        const test::ProgramHome home;
        const QString email = QStringLiteral("full-%1@example.com").arg(QString::fromLatin1(full));
        const QString userId = m_service.model().createAccount(email, QStringLiteral("pw")).userId;
        m_service.clearRequests();

        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("TSY_WIPE_FULL"), QString::fromLatin1(full));
        QProcess *run = startChild(home, "full", email, -1, env);
        QVERIFY(waitForExit(run));
        const QByteArray err = run->readAllStandardError();
        QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0, err.right(2000).constData());
        const QJsonObject seen =
            QJsonDocument::fromJson(run->readAllStandardOutput().trimmed().split('\n').last()).object();
        QVERIFY2(!seen.isEmpty(), err.right(2000).constData());
        const QJsonObject first = seen["first"].toObject();
        if (firstSignsOut) {
            QCOMPARE(first["result"].toInt(), int(packedSuccess));
            QCOMPARE(first["signedIn"].toBool(), false);
            QCOMPARE(first["mark"].toBool(), leftToTheNextStart);
            QVERIFY(!seen.contains("second"));
        } else {
            // Refused before anything was sent or removed: the disk is full.
            QCOMPARE(first["result"].toInt(), int(packResult(TsyError::deviceStorageFull)));
            QCOMPARE(first["signedIn"].toBool(), true);
            QCOMPARE(first["notes"].toInt(), 1);
            QCOMPARE(first["markers"].toInt(), 1);
            QCOMPARE(first["mark"].toBool(), false);
            const QJsonObject second = seen["second"].toObject();
            QCOMPARE(second["result"].toInt(), int(packedSuccess));
            QCOMPARE(second["signedIn"].toBool(), false);
            QCOMPARE(second["mark"].toBool(), false);
            QCOMPARE(m_service.requests(QStringLiteral("/auth/signout")).size(), 1);
        }
        if (!leftToTheNextStart)
            QCOMPARE(filesHolding(home.root(), secretWord), QStringList());
        else
            QVERIFY(QFileInfo::exists(home.dataFolder() + QStringLiteral("/.wipe-pending")));
        // Nothing of A was sent to the service.
        for (const auto &request : m_service.requests(QStringLiteral("/api/sync_notes")))
            QVERIFY2(!request.body.contains(secretWord.toUtf8()), request.body.constData());
        QCOMPARE(m_service.model().notes(userId), QList<QJsonObject>());

        QProcess *start = startChild(home, "start", QString());
        QVERIFY(waitForExit(start));
        QCOMPARE(start->exitCode(), 0);
        QCOMPARE(filesHolding(home.root(), secretWord), QStringList());
        QVERIFY(!QFileInfo::exists(home.dataFolder() + QStringLiteral("/.wipe-pending")));
    }

    void killedAnywhereLeavesNothingForTheNextAccount_data()
    {
        QTest::addColumn<int>("crashAt"); // a WipeStep, -1: the wipe runs to its end
        QTest::newRow("after the mark") << int(WipeStep::marked);
        QTest::newRow("after the store") << int(WipeStep::storeCleared);
        QTest::newRow("after the files") << int(WipeStep::filesCleared);
        QTest::newRow("after the sessions") << int(WipeStep::sessionsEnded);
        QTest::newRow("after the settings and token") << int(WipeStep::settingsReset);
        QTest::newRow("after the reports") << int(WipeStep::reportsScrubbed);
        QTest::newRow("after the mark is gone") << int(WipeStep::unmarked);
        QTest::newRow("not killed") << -1;
    }
    void killedAnywhereLeavesNothingForTheNextAccount()
    {
        QFETCH(int, crashAt);
        const test::ProgramHome home;
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString emailA = QStringLiteral("a-%1@example.com").arg(tag);
        const QString emailB = QStringLiteral("b-%1@example.com").arg(tag);
        const QString userA = m_service.model().createAccount(emailA, QStringLiteral("pw")).userId;
        const QString userB = m_service.model().createAccount(emailB, QStringLiteral("pw")).userId;
        m_service.clearRequests();

        QProcess *first = startChild(home, "first", emailA, crashAt);
        QVERIFY(waitForExit(first));
        const QByteArray firstErr = first->readAllStandardError();
        const bool killedInTheWipe = firstErr.contains(QByteArray("killed in the wipe at step ") +
                                                       QByteArray::number(crashAt));
        QVERIFY2(crashAt < 0 ? first->exitStatus() == QProcess::NormalExit && first->exitCode() == 0
                             : first->exitStatus() == QProcess::CrashExit && killedInTheWipe,
                 qPrintable(QStringLiteral("exit %1, status %2: ").arg(first->exitCode()).arg(first->exitStatus()) +
                            QString::fromUtf8(firstErr.right(700))));
        const QStringList reportFiles{home.dataFolder() + QStringLiteral("/crash-reports.jsonl"),
                                      home.dataFolder() + QStringLiteral("/analytics.jsonl")};
        const auto namesA = [&](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(userA.toUtf8());
        };
        if (crashAt >= 0 && crashAt < int(WipeStep::reportsScrubbed)) {
            for (const QString &path : reportFiles)
                QVERIFY2(namesA(path), qPrintable(path)); // the wipe still has them to scrub
        }

        QProcess *next = startChild(home, "next", emailB);
        QVERIFY(waitForExit(next));
        const QByteArray err = next->readAllStandardError();
        QCOMPARE(next->exitCode(), 0);
        const QList<QByteArray> lines = next->readAllStandardOutput().trimmed().split('\n');
        const QJsonObject seen = QJsonDocument::fromJson(lines.last()).object();
        QVERIFY2(!seen.isEmpty(), err.right(2000).constData());

        // B's screens and store: nothing of A.
        QCOMPARE(seen["sync"].toInt(), 0);
        QCOMPARE(seen["notes"].toArray(), QJsonArray());
        QCOMPARE(seen["markers"].toInt(), 0);
        QCOMPARE(seen["staged"].toArray(), QJsonArray());
        QCOMPARE(seen["mark"].toBool(), false);
        // B's account: nothing of A was sent or kept.
        for (const auto &request : m_service.requests(QStringLiteral("/api/sync_notes")))
            QVERIFY2(!request.body.contains(secretWord.toUtf8()), request.body.constData());
        QCOMPARE(m_service.model().notes(userB), QList<QJsonObject>());
        // The reports kept no trace of A, however the wipe was cut.
        for (const QString &path : reportFiles)
            QVERIFY2(!namesA(path), qPrintable(path));
    }

    // A sync answer being downloaded when the process is killed: its file
    // in the landing folder, holding notes, is gone once the program starts again.
    void killedMidDownloadLeavesNoFileAfterRestart()
    {
        const test::ProgramHome home;
        const QString userId =
            m_service.model().createAccount(QStringLiteral("d@example.com"), QStringLiteral("pw")).userId;
        home.storeToken(m_service.model().signIn(userId));
        QJsonArray notes;
        for (int i = 0; i < 2000; ++i) // past the file's write buffer many times over
            notes.append(QJsonObject{{"id_post", userId + QStringLiteral("_%1").arg(i, 10, 10, QLatin1Char('0'))},
                                     {"title", secretWord + QStringLiteral(" %1").arg(i)}});
        const QByteArray body = QJsonDocument(QJsonObject{{"notes_updated", notes}, {"ts_sync", 5}}).toJson();
        m_service.script("POST", "/api/sync_notes",
                         testservice::Answer::json(200, body).slowBody(4096, std::chrono::milliseconds(200)));

        QProcess *download = startChild(home, "download", QString());
        const QString landing = home.dataFolder() + QStringLiteral("/.downloads");
        const auto partOfTheAnswer = [&] {
            for (const QFileInfo &file : QDir(landing).entryInfoList(QDir::Files | QDir::Hidden)) {
                QFile part(file.filePath());
                if (part.open(QIODevice::ReadOnly) && part.readAll().contains(secretWord.toUtf8()))
                    return true;
            }
            return false;
        };
        QVERIFY2(testservice::TestService::waitUntil(partOfTheAnswer, 60000),
                 download->readAllStandardError().right(2000).constData());
        download->kill();
        QVERIFY(waitForExit(download));
        QVERIFY(partOfTheAnswer()); // left behind by the kill

        QProcess *start = startChild(home, "start", QString());
        QVERIFY(waitForExit(start));
        QCOMPARE(start->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(start->readAllStandardOutput()).trimmed(), QString());
        QVERIFY(!partOfTheAnswer());
        m_service.clearScripts();
    }
};

int main(int argc, char *argv[])
{
    const QByteArray role = qgetenv("TSY_WIPE_CHILD");
    if (!role.isEmpty())
        return runChild(argc, argv, role);
    tsy::test::isolateUserFolders();
    QCoreApplication application(argc, argv);
    TestWipeCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wipecrash.moc"
