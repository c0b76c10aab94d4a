// A sign-out wipe killed at any moment: the next start finishes it, and the
// next account to sign in on the machine never sees or uploads anything of
// the account before it. Each run is a child process of this test (the same
// program, in a role named by the environment), killed with SIGKILL inside
// the wipe.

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
#include "store/SyncRequest.h"
#include "store/WipeMark.h"
#include "store/WorkFolders.h"
#include "sync/ServiceSyncNotes.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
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
        return 4;
    staged.close();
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
    return role == "first" ? runFirstAccount() : runNextAccount();
}

} // namespace

class TestWipeCrash : public QObject
{
    Q_OBJECT
    testservice::TestService m_service;

    QProcess *startChild(const test::ProgramHome &home, const char *role, const QString &email, int crashAt = -1)
    {
        QProcessEnvironment env = home.environment();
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

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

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
