#include "ProgramRun.h"
#include "TestEnv.h"
#include "app/NoteShortcutFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

using tsy::test::ProgramHome;

namespace
{
const QString noteId = QStringLiteral("abcdefghij_AAAAAAAAAA");

// The first `tessary` of a home, running until the object goes.
struct FirstInstance {
    QProcess process;
    explicit FirstInstance(const ProgramHome &home, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(home.environment());
        process.start(QStringLiteral(TSY_PROGRAM), arguments);
    }
    ~FirstInstance()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

// Waits until the first instance listens and shows its storage window.
bool listensWithItsStorageWindow(FirstInstance &first, const ProgramHome &home)
{
    return first.process.waitForStarted() &&
           QTest::qWaitFor([&] { return QFile::exists(home.instanceSocket()); }, 10000) &&
           QTest::qWaitFor([&] { return home.screenViews().contains(QStringLiteral("ScreenNotesStorage")); }, 10000);
}

int runSecond(const ProgramHome &home, const QStringList &arguments)
{
    QProcess second;
    second.setProcessEnvironment(home.environment());
    second.start(QStringLiteral(TSY_PROGRAM), arguments);
    if (!second.waitForFinished(10000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
}
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { QVERIFY(QFile::exists(QStringLiteral(TSY_PROGRAM))); }

    void aSecondProcessHandsItsLinkToTheFirst()
    {
        ProgramHome home;
        home.storeToken(QStringLiteral("token"));
        FirstInstance first(home);
        QVERIFY(listensWithItsStorageWindow(first, home));
        QVERIFY(!home.screenViews().contains(QStringLiteral("ScreenNoteViewer")));

        QCOMPARE(runSecond(home, {QStringLiteral("tsy://note?id=") + noteId}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(home.screenViews().contains(QStringLiteral("ScreenNoteViewer")), 10000);
        QCOMPARE(first.process.state(), QProcess::Running);

        // A link without a note id opens nothing and says so.
        QCOMPARE(runSecond(home, {QStringLiteral("tsy://note?nothing=here")}), 0);
        QString output;
        auto said = [&] {
            output += QString::fromUtf8(first.process.readAllStandardOutput());
            return output.contains(QStringLiteral("не удалось извлечь ID"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(said(), 10000);
        QCOMPARE(home.screenViews().count(QStringLiteral("ScreenNoteViewer")), 1);

        // Without a link the second process only brings the first forward.
        QCOMPARE(runSecond(home, {}), 0);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // After a restart the program's events name the signed-in user of the
    // stored account from its first one on.
    void eventsOfARestartNameTheStoredUser()
    {
        ProgramHome home;
        home.storeToken(QStringLiteral("token"));
        home.storeSetting(QStringLiteral("uid"), QStringLiteral("abcdefghij"));
        FirstInstance first(home);
        QVERIFY(listensWithItsStorageWindow(first, home));
        const QStringList ids = home.eventUserIds();
        QVERIFY(!ids.isEmpty());
        QCOMPARE(ids, QStringList(ids.size(), QStringLiteral("abcdefghij")));
    }

    // A hand-over over the size limit is cut: the log says so, the links
    // within the limit open and the later process is answered.
    void aHandOverOverTheLimitOpensTheLinksThatFit()
    {
        ProgramHome home;
        home.storeToken(QStringLiteral("token"));
        FirstInstance first(home);
        QVERIFY(listensWithItsStorageWindow(first, home));

        // Five links of 20 KB each: the first three fit in 64 KB.
        QStringList links;
        for (int i = 0; i < 5; ++i)
            links << QStringLiteral("tsy://note?id=%1&pad=%2").arg(noteId, QString(20000, QLatin1Char('a' + i)));
        QCOMPARE(runSecond(home, links), 0);
        QTRY_VERIFY_WITH_TIMEOUT(home.screenViews().contains(QStringLiteral("ScreenNoteViewer")), 10000);
        QString output;
        auto said = [&] {
            output += QString::fromUtf8(first.process.readAllStandardOutput() + first.process.readAllStandardError());
            return output.contains(QStringLiteral("a hand-over over 65536 bytes was cut"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(said(), 10000);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // A note shortcut file opens its note: given to the first process as a
    // path, or handed on by a later one as a file: URL (the desktop's %U).
    void aNoteShortcutFileOpensItsNote()
    {
        ProgramHome home;
        home.storeToken(QStringLiteral("token"));
        const QString shortcut = home.root() + QStringLiteral("/Some note.inetloc");
        QFile file(shortcut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(tsy::noteShortcutDocument(noteId).value());
        file.close();
        const auto noteViews = [&home] { return home.screenViews().count(QStringLiteral("ScreenNoteViewer")); };

        FirstInstance first(home, {shortcut});
        QVERIFY(first.process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(noteViews() == 1, 10000);

        const QString another = home.root() + QStringLiteral("/Another.inetloc");
        QFile anotherFile(another);
        QVERIFY(anotherFile.open(QIODevice::WriteOnly));
        anotherFile.write(tsy::noteShortcutDocument(QStringLiteral("abcdefghij_BBBBBBBBBB")).value());
        anotherFile.close();
        QCOMPARE(runSecond(home, {QUrl::fromLocalFile(another).toString()}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(noteViews() == 2, 10000);

        // A file that is not a note shortcut opens nothing.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<plist version=\"1.0\"><dict><key>URL</key><string>tsy://note?id=../x</string></dict></plist>");
        file.close();
        QCOMPARE(runSecond(home, {shortcut}), 0);
        QTest::qWait(500);
        QCOMPARE(noteViews(), 2);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // Something named like a shortcut that is not a regular file (a FIFO, a
    // folder) is refused before it is opened: the start goes on to the
    // storage window instead of waiting for a FIFO's writer for good.
    void aShortcutThatIsNotARegularFileIsRefused()
    {
        ProgramHome home;
        home.storeToken(QStringLiteral("token"));
        const QString fifo = home.root() + QStringLiteral("/Trap.inetloc");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString folder = home.root() + QStringLiteral("/Folder.inetloc");
        QVERIFY(QDir().mkpath(folder));

        FirstInstance first(home, {fifo, folder});
        QVERIFY(first.process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(home.screenViews().contains(QStringLiteral("ScreenNotesStorage")), 30000);
        // Handed over by a later process as the desktop does (a file: URL).
        QCOMPARE(runSecond(home, {QUrl::fromLocalFile(fifo).toString()}), 0);
        QCOMPARE(first.process.state(), QProcess::Running);
        QVERIFY(!home.screenViews().contains(QStringLiteral("ScreenNoteViewer")));
        const QString errors = QString::fromUtf8(first.process.readAllStandardError());
        QCOMPARE(errors.count(QStringLiteral("is not a regular file")), 2);
    }

    void theSocketLivesInAFolderOnlyTheUserCanEnter()
    {
        ProgramHome home;
        FirstInstance first(home);
        QVERIFY(first.process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.instanceSocket()), 10000);
        const QFileInfo folder(QFileInfo(home.instanceSocket()).absolutePath());
        QCOMPARE(folder.ownerId(), uint(::getuid()));
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(int(folder.permissions() & others), 0);
    }

    void aStaleSocketDoesNotBlockTheNextStart()
    {
        ProgramHome home;
        {
            FirstInstance crashed(home);
            QVERIFY(crashed.process.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.instanceSocket()), 10000);
        } // killed: the socket file stays behind
        QVERIFY(QFile::exists(home.instanceSocket()));
        const auto storageViews = [&home] { return home.screenViews().count(QStringLiteral("ScreenNotesStorage")); };
        const qsizetype before = storageViews();
        FirstInstance next(home);
        QVERIFY(next.process.waitForStarted());
        // It runs as the first instance: its storage window comes on screen.
        // (A generous wait: a start on a machine busy with other tests is slow;
        // the views seen are printed if it never comes.)
        QTRY_VERIFY2_WITH_TIMEOUT(storageViews() > before, qPrintable(home.screenViews().join(QLatin1Char(','))),
                                  30000);
        QCOMPARE(next.process.state(), QProcess::Running);
        QCOMPARE(runSecond(home, {}), 0);
    }
};

TSY_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
