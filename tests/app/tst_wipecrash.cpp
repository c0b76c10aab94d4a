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
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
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
PackedResult signIn(const QString &email = qEnvironmentVariable("TSY_WIPE_EMAIL"))
{
    std::atomic<int> result = -1;
    runUserInitiated([&result, email] { result = authEmailSignInSynchronously(email, QStringLiteral("pw")); });
    while (result.load() < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return PackedResult(result.load());
}

void finishChild()
{
    closeAllSessions();
    drainBackgroundWork(std::chrono::seconds(5));
}

// A new note at the top level, as the user saves it.
void typeNote(const QString &postId, const QString &title, const QString &text)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = postId,
                                                                  .title = title,
                                                                  .comment = text,
                                                                  .idParent = QString(),
                                                                  .idPostStatus = PostStatus::active,
                                                                  .isOnWorkroomFirstLevel = 1,
                                                                  .tsCreated = now,
                                                                  .tsSaved = now,
                                                                  .links = {},
                                                                  .files = {}});
}

// A note never synced and a staged file, both holding the secret word.
bool writeSecrets()
{
    typeNote(QStringLiteral("a_note_1"), secretWord + QStringLiteral(" note"), secretWord + QStringLiteral(" text"));
    createFolderIfNotExists(folderFilesTemp);
    QFile staged(documentsFolder() + QLatin1Char('/') + folderFilesTemp + QLatin1Char('/') + secretWord);
    if (!staged.open(QIODevice::WriteOnly) || staged.write("private bytes") < 0)
        return false;
    staged.close();
    return true;
}

// Every write to a file at or past `room` bytes fails from now on, as on a
// disk with that much room left (the signal such a write raises is ignored,
// so the write returns its error); a negative `room` lifts it.
void capFileWrites(qint64 room)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = room < 0 ? limit.rlim_max : rlim_t(room);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Account A signs in (which syncs) and writes its secrets: 0, else the
// child's exit code.
int signInWithSecrets()
{
    startSyncEngine();
    if (signIn() != packedSuccess)
        return 3;
    return writeSecrets() ? 0 : 4;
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
    signOut();
    finishChild();
    return 0;
}

// The room TSY_WIPE_FULL leaves for file writes: "files" none, "16k" 16 KB,
// "pages" three pages of the store; -1 for no cap.
qint64 roomLeft(const QByteArray &full)
{
    if (full == "files")
        return 0;
    if (full == "16k")
        return 16 * 1024;
    return full == "pages" ? 3 * 4096 : -1;
}

// Account A signs in and writes its secrets; then the store's growth is
// capped and the disk fills (TSY_WIPE_FULL: "store" no more, "files",
// "16k" or "pages" from now on, "files-after-mark" no room once the wipe has
// written its mark) and A signs out. When that sign-out fails, the space
// comes back and A signs out again. Prints each outcome and what it left,
// as one JSON line.
int runFullDisk()
{
    if (const int failed = signInWithSecrets())
        return failed;
    const QByteArray full = qgetenv("TSY_WIPE_FULL");
    if (!capStoreGrowth(true))
        return 6;
    capFileWrites(roomLeft(full));
    static std::atomic<bool> storeRemoved = false; // instead of emptied in place
    setWipeStepHook([full](WipeStep step) {
        if (step == WipeStep::marked && full == "files-after-mark")
            capFileWrites(0);
        if (step == WipeStep::storeFilesRemoved)
            storeRemoved = true;
    });
    const auto outcome = [](PackedResult result) {
        return QJsonObject{{"result", int(result)},
                           {"signedIn", !StorageUser().appToken().isEmpty()},
                           {"notes", int(viewContext().count<Notes>().value())},
                           {"markers", int(viewContext().count<SyncUpdated>().value())},
                           {"mark", wipeMarkExists()},
                           {"storeRemoved", storeRemoved.load()}};
    };
    QJsonObject report{{"first", outcome(signOut())}};
    capFileWrites(-1);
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

// The titles of the notes the screens read.
QJsonArray shownTitles()
{
    QJsonArray titles;
    const auto notes = viewContext().fetch<Notes>();
    for (const Notes &note : notes.value())
        titles.append(note.title);
    return titles;
}

// Account A signs in and writes its secrets; its session is refused (the
// gateway's 401 clears the token); the store's growth is capped and the disk
// fills (TSY_WIPE_FULL: "files", "16k" or "pages"), and the user signs in as
// account B (TSY_WIPE_EMAIL_B), agreeing to lose A's unsynced note. With room
// again B signs in once more and types a note; the program then ends without
// a sync. Prints each sign-in's outcome and what it left, as one JSON line.
int runAccountSwitch()
{
    if (const int failed = signInWithSecrets())
        return failed;
    StorageUser().setAppToken(QString());
    setAccountSwitchQuestion([](bool) { return true; });
    if (!capStoreGrowth(true))
        return 6;
    capFileWrites(roomLeft(qgetenv("TSY_WIPE_FULL")));
    const QString emailB = qEnvironmentVariable("TSY_WIPE_EMAIL_B");
    const auto outcome = [](PackedResult result) {
        return QJsonObject{{"result", int(result)},
                           {"signedIn", !StorageUser().appToken().isEmpty()},
                           {"uid", StorageUser().uid()},
                           {"storeFile", QFileInfo::exists(PersistenceController::shared().storePath())},
                           {"hasStoreFile", PersistenceController::shared().hasStoreFile()},
                           {"notes", shownTitles()}};
    };
    QJsonObject report{{"first", outcome(signIn(emailB))}};
    capFileWrites(-1);
    capStoreGrowth(false);
    report["second"] = outcome(signIn(emailB));
    typeNote(StorageUser().uid() + QStringLiteral("_typedByB1"), QStringLiteral("Typed by B"), QString());
    // (written at once, or on the background context while it is busy)
    QDeadlineTimer written(10000);
    while (!shownTitles().contains(QStringLiteral("Typed by B")) && !written.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    report["typed"] = shownTitles().contains(QStringLiteral("Typed by B"));
    QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Compact) << '\n';
    finishChild();
    return 0;
}

// The application's start with a session, and one sync; prints the notes
// the screens then read and the sync's outcome, as one JSON line.
int runResume()
{
    AppDelegate::applicationDidFinishLaunching();
    std::atomic<int> result = -1;
    syncNotesAsync(QStringLiteral("test"), [&result](PackedResult r) { result = r; });
    while (result.load() < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QJsonObject report{{"sync", result.load()}, {"uid", StorageUser().uid()}, {"notes", shownTitles()}};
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
// downloads' landing folder, one name a line. With TSY_WIPE_START_FULL
// ("16k", "pages"), a wipe it finishes finds the store capped and that much
// room on the disk until the store's files are removed (which frees theirs);
// it then prints whether they were, whether anyone is signed in, the notes
// of the store and whether it takes a new one, as one JSON line.
int runStart()
{
    const QByteArray full = qgetenv("TSY_WIPE_START_FULL");
    std::atomic<bool> replaced = false;
    if (!full.isEmpty())
        setWipeStepHook([&full, &replaced](WipeStep step) {
            if (step == WipeStep::marked) {
                capStoreGrowth(true);
                capFileWrites(roomLeft(full));
            }
            if (step == WipeStep::storeFilesRemoved) {
                capFileWrites(-1);
                replaced = true;
            }
        });
    AppDelegate::applicationDidFinishLaunching();
    setWipeStepHook({});
    capFileWrites(-1);
    if (full.isEmpty()) {
        for (const QString &name :
             QDir(DownloadedFile::landingFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QTextStream(stdout) << name << '\n';
    } else {
        const int notes = int(viewContext().count<Notes>().value());
        Notes note;
        note.postId = QStringLiteral("b_note_1");
        viewContext().insert(note);
        const QJsonObject report{{"replaced", replaced.load()},
                                 {"signedIn", !StorageUser().appToken().isEmpty()},
                                 {"notes", notes},
                                 {"stores", PersistenceController::shared().saveContextUi()},
                                 {"mark", wipeMarkExists()}};
        QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Compact) << '\n';
    }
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
    if (role == "switch")
        return runAccountSwitch();
    if (role == "resume")
        return runResume();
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

    // The JSON line a child prints last, once it ended well; empty when it
    // did not (`failure`: the end of what it wrote to its standard error).
    static QJsonObject reportOf(QProcess *child, QByteArray *failure)
    {
        const bool ended = waitForExit(child);
        *failure = child->readAllStandardError().right(2000);
        if (!ended || child->exitStatus() != QProcess::NormalExit || child->exitCode() != 0)
            return {};
        return QJsonDocument::fromJson(child->readAllStandardOutput().trimmed().split('\n').last()).object();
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

    // The notes of the store at `path`, read as another program would; -1
    // when it cannot be read.
    static int notesInStore(const QString &path)
    {
        int notes = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("left"));
            db.setDatabaseName(path);
            QSqlQuery query(db);
            if (db.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM Notes")) && query.next())
                notes = query.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("left"));
        return notes;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QStringLiteral(TSY_PROGRAM)));
        QVERIFY(m_service.start());
    }

    // The store capped at its size, and the disk with 16 KB, a few pages or
    // no room (from the start, or from the moment the wipe's mark is
    // written): a wipe that cannot begin keeps the account signed in with
    // every note and nothing sent, and goes through once there is room; one
    // that began leaves no file of the profile holding the account's secret,
    // the store emptied or else removed. The program then starts on its
    // sign-in sheet with an empty store, and still nothing holds the secret.
    void fullDiskLeavesNothingReadable_data()
    {
        QTest::addColumn<QByteArray>("full");
        QTest::addColumn<bool>("firstSignsOut");
        QTest::addColumn<bool>("storeRemoved"); // no room to empty it in place
        QTest::newRow("store capped") << QByteArray("store") << true << false;
        QTest::newRow("16 KB free") << QByteArray("16k") << true << true;
        QTest::newRow("a few pages free") << QByteArray("pages") << true << true;
        QTest::newRow("nothing free") << QByteArray("files") << false << false;
        QTest::newRow("nothing free after the mark") << QByteArray("files-after-mark") << true << true;
    }
    void fullDiskLeavesNothingReadable()
    {
        QFETCH(QByteArray, full);
        QFETCH(bool, firstSignsOut);
        QFETCH(bool, storeRemoved);
        const test::ProgramHome home;
        const QString email = QStringLiteral("full-%1@example.com").arg(QString::fromLatin1(full));
        const QString userId = m_service.model().createAccount(email, QStringLiteral("pw")).userId;
        m_service.clearRequests();

        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("TSY_WIPE_FULL"), QString::fromLatin1(full));
        QByteArray err;
        const QJsonObject seen = reportOf(startChild(home, "full", email, -1, env), &err);
        QVERIFY2(!seen.isEmpty(), err.constData());
        const QJsonObject first = seen["first"].toObject();
        if (firstSignsOut) {
            QCOMPARE(first["result"].toInt(), int(packedSuccess));
            QCOMPARE(first["signedIn"].toBool(), false);
            QCOMPARE(first["storeRemoved"].toBool(), storeRemoved);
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
            QCOMPARE(second["storeRemoved"].toBool(), storeRemoved);
            QCOMPARE(m_service.requests(QStringLiteral("/auth/signout")).size(), 1);
        }
        QCOMPARE(filesHolding(home.root(), secretWord), QStringList());
        // Nothing of A was sent to the service.
        for (const auto &request : m_service.requests(QStringLiteral("/api/sync_notes")))
            QVERIFY2(!request.body.contains(secretWord.toUtf8()), request.body.constData());
        QCOMPARE(m_service.model().notes(userId), QList<QJsonObject>());

        {
            QProcess program;
            program.setProcessEnvironment(home.environment());
            program.start(QStringLiteral(TSY_PROGRAM), {});
            QVERIFY(program.waitForStarted());
            const bool signInShown = testservice::TestService::waitUntil(
                [&] { return home.screenViews().contains(QStringLiteral("SheetOnBoarding")); }, 30000);
            program.kill();
            program.waitForFinished(5000);
            QVERIFY2(signInShown, program.readAllStandardError().right(2000).constData());
        }
        QCOMPARE(filesHolding(home.root(), secretWord), QStringList());
        QVERIFY(!QFileInfo::exists(home.dataFolder() + QStringLiteral("/.wipe-pending")));
        QCOMPARE(notesInStore(home.dataFolder() + QStringLiteral("/TSY.sqlite")), 0);
    }

    // A wipe cut short right after its mark, finished at the next start on
    // a disk still too full to empty the store in place: the store's files
    // go and a new store takes their place, before anyone can sign in.
    void pendingWipeOnAFullDiskStartsANewStore_data()
    {
        QTest::addColumn<QByteArray>("full");
        QTest::newRow("16 KB free") << QByteArray("16k");
        QTest::newRow("a few pages free") << QByteArray("pages");
    }
    void pendingWipeOnAFullDiskStartsANewStore()
    {
        QFETCH(QByteArray, full);
        const test::ProgramHome home;
        const QString email = QStringLiteral("pending-%1@example.com").arg(QString::fromLatin1(full));
        m_service.model().createAccount(email, QStringLiteral("pw"));
        QProcess *first = startChild(home, "first", email, int(WipeStep::marked));
        QVERIFY(waitForExit(first));
        QCOMPARE(first->exitStatus(), QProcess::CrashExit);
        QVERIFY(!filesHolding(home.root(), secretWord).isEmpty());

        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("TSY_WIPE_START_FULL"), QString::fromLatin1(full));
        QByteArray err;
        const QJsonObject seen = reportOf(startChild(home, "start", QString(), -1, env), &err);
        QVERIFY2(!seen.isEmpty(), err.constData());
        QCOMPARE(seen["replaced"].toBool(), true);
        QCOMPARE(seen["signedIn"].toBool(), false);
        QCOMPARE(seen["notes"].toInt(), 0);
        QCOMPARE(seen["stores"].toBool(), true);
        QCOMPARE(seen["mark"].toBool(), false);
        QCOMPARE(filesHolding(home.root(), secretWord), QStringList());
    }

    // After A's session was refused, a sign-in as B on a disk too full for a
    // new store: the sign-in is refused with the disk-full message and
    // nothing of B is shown or kept (no session runs on removed files); with
    // room it goes through. A start with room then shows every note of B and
    // the note B typed, which the sync sends.
    void accountSwitchOnAFullDisk_data()
    {
        QTest::addColumn<QByteArray>("full");
        QTest::newRow("nothing free") << QByteArray("files");
        QTest::newRow("16 KB free") << QByteArray("16k");
        QTest::newRow("a few pages free") << QByteArray("pages");
    }
    void accountSwitchOnAFullDisk()
    {
        QFETCH(QByteArray, full);
        const test::ProgramHome home;
        const QString tag = QString::fromLatin1(full);
        const QString emailA = QStringLiteral("switch-a-%1@example.com").arg(tag);
        const QString emailB = QStringLiteral("switch-b-%1@example.com").arg(tag);
        m_service.model().createAccount(emailA, QStringLiteral("pw"));
        const QString userB = m_service.model().createAccount(emailB, QStringLiteral("pw")).userId;
        QStringList notesOfB;
        for (int i = 0; i < 30; ++i) {
            notesOfB << QStringLiteral("B note %1").arg(i);
            QVERIFY(m_service.model().putNote(
                userB, QJsonObject{{"id_post", userB + QStringLiteral("_%1").arg(i, 10, 10, QLatin1Char('0'))},
                                   {"ts_created", 1700000000000LL},
                                   {"title", notesOfB.last()},
                                   {"comment", QString()},
                                   {"is_public", 0},
                                   {"ts_public", 0},
                                   {"ts_shared", 0},
                                   {"ts_saved", 1700000000500LL},
                                   {"id_post_status", int(PostStatus::active)},
                                   {"private_comment", QString()},
                                   {"id_parent", ""},
                                   {"is_on_workroom_1st_lvl", 1},
                                   {"is_on_channel_1st_lvl", 0},
                                   {"links", QJsonArray()},
                                   {"files", QJsonArray()}}));
        }

        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("TSY_WIPE_FULL"), tag);
        env.insert(QStringLiteral("TSY_WIPE_EMAIL_B"), emailB);
        QByteArray err;
        const QJsonObject seen = reportOf(startChild(home, "switch", emailA, -1, env), &err);
        QVERIFY2(!seen.isEmpty(), err.constData());

        // Refused with the disk-full message; nothing of B shown or kept.
        const QJsonObject first = seen["first"].toObject();
        QCOMPARE(first["result"].toInt(), int(packResult(TsyError::deviceStorageFull)));
        QCOMPARE(first["signedIn"].toBool(), false);
        QVERIFY(first["uid"].toString() != userB);
        for (const QJsonValue &title : first["notes"].toArray())
            QVERIFY2(!notesOfB.contains(title.toString()), qPrintable(title.toString()));
        QVERIFY(first["hasStoreFile"].toBool() == first["storeFile"].toBool());
        // With room, B signs in with every note.
        const QJsonObject second = seen["second"].toObject();
        QCOMPARE(second["result"].toInt(), int(packedSuccess));
        QCOMPARE(second["signedIn"].toBool(), true);
        QCOMPARE(second["uid"].toString(), userB);
        QCOMPARE(second["storeFile"].toBool(), true);
        QCOMPARE(second["notes"].toArray().size(), notesOfB.size());
        QVERIFY(seen["typed"].toBool());

        // The next start, with room: every note of B, and the typed one, sent.
        const QJsonObject after = reportOf(startChild(home, "resume", QString()), &err);
        QVERIFY2(!after.isEmpty(), err.constData());
        QCOMPARE(after["sync"].toInt(), int(packedSuccess));
        QCOMPARE(after["uid"].toString(), userB);
        QStringList shown;
        for (const QJsonValue &title : after["notes"].toArray())
            shown << title.toString();
        shown.sort();
        QStringList expected = notesOfB;
        expected << QStringLiteral("Typed by B");
        expected.sort();
        QCOMPARE(shown, expected);
        QStringList onService;
        for (const QJsonObject &note : m_service.model().notes(userB))
            onService << note["title"].toString();
        QVERIFY(onService.contains(QStringLiteral("Typed by B")));
        QCOMPARE(filesHolding(home.root(), secretWord), QStringList());

        // The store's files gone between two starts: the new store's first
        // sync asks for everything, not for what changed since the sync
        // time saved for the store that went.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(home.dataFolder() + QStringLiteral("/TSY.sqlite") + QLatin1String(suffix));
        const QJsonObject anew = reportOf(startChild(home, "resume", QString()), &err);
        QVERIFY2(!anew.isEmpty(), err.constData());
        QCOMPARE(anew["sync"].toInt(), int(packedSuccess));
        QCOMPARE(anew["notes"].toArray().size(), expected.size());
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
