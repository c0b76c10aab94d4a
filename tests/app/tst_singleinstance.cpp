#include "ProgramRun.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

using tsy::test::ProgramHome;

namespace
{
const QString noteId = QStringLiteral("abcdefghij_AAAAAAAAAA");

// The first `tessary` of a home, running until the object goes.
struct FirstInstance {
    QProcess process;
    explicit FirstInstance(const ProgramHome &home)
    {
        process.setProcessEnvironment(home.environment());
        process.start(QStringLiteral(TSY_PROGRAM), {});
    }
    ~FirstInstance()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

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
        QVERIFY(first.process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.instanceSocket()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(home.screenViews().contains(QStringLiteral("ScreenNotesStorage")), 10000);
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
        QTRY_VERIFY_WITH_TIMEOUT(storageViews() > before, 10000);
        QCOMPARE(next.process.state(), QProcess::Running);
        QCOMPARE(runSecond(home, {}), 0);
    }
};

TSY_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
