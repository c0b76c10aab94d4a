// One account on two computers. This process is the first client, with the
// loopback test service; the second client is this same test program started
// again as a child process (its own data folder and settings, the same
// account and service), because the application keeps one store and one
// user per process. The first client adds a note with an attachment; the
// gateway's push brings it to the second, which downloads the attachment
// (its row shows the progress) and edits the note; the first client shows
// the edit without a restart.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "editor/NoteEditSheet.h"
#include "viewer/FileRowButton.h"
#include "viewer/FilesSheet.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace tsy;
using namespace tsy::journey;

namespace
{
const char secondClientRole[] = "TSY_JOURNEY_SECOND_CLIENT";
const QString sharedTitle = QStringLiteral("Shared route");
const QString editedTitle = QStringLiteral("Shared route, checked");
const QString attachmentName = QStringLiteral("route-plan.bin");

QByteArray attachmentBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}
} // namespace

// The first client, in this process with the service.
class TestTwoClients : public QObject
{
    Q_OBJECT

    JourneyService m_service;
    QTemporaryDir m_files;

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_service.signInApp();
    }

    void aNoteTravelsBetweenTwoClients()
    {
        clearStore();
        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());

        // The second client starts with a session of its own for the same account.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(secondClientRole), QStringLiteral("1"));
        env.insert(QStringLiteral("TSY_JOURNEY_TOKEN"), m_service.service.model().signIn(m_service.userId));
        env.insert(QStringLiteral("TSY_JOURNEY_UID"), m_service.userId);
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-silent")});
        QVERIFY(second.waitForStarted());
        QVERIFY2(testservice::TestService::waitUntil(
                     [&] { return m_service.service.openGatewayConnections(m_service.userId) >= 2; }, 30000),
                 "the second client did not connect its gateway");

        // The attachment's download goes out slowly, so its progress shows.
        m_service.service.script(
            "GET", QStringLiteral("/api/files/file"),
            testservice::Answer::bytes(200, attachmentBytes()).slowBody(20000, std::chrono::milliseconds(60)));

        // The first client adds the note with its attachment.
        QFile file(m_files.filePath(attachmentName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(attachmentBytes());
        file.close();
        storage->activateWindow();
        accounttest::click(storage->findChild<QToolButton *>(QStringLiteral("addButton")));
        QVERIFY(fillAndSave(openedEditSheet(storage),
                            {sharedTitle, QStringLiteral("Both of us walk it"), {}, {file.fileName()}}));
        NoteListView *list = nullptr;
        QTRY_VERIFY((list = listNamed(storage, QStringLiteral("storageList"))) && titlesIn(list).contains(sharedTitle));

        // The second client's edit comes back through the gateway, and the
        // first client's list shows it without a restart.
        QTRY_VERIFY_WITH_TIMEOUT(titlesIn(list).contains(editedTitle) || second.state() == QProcess::NotRunning, 60000);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(titlesIn(list).contains(editedTitle));
        QVERIFY(!titlesIn(list).contains(sharedTitle));
        QCOMPARE(noteTitled(editedTitle)->comment, QStringLiteral("Both of us walk it"));
        shootBoth(storage, QStringLiteral("first-client-after-edit"));
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!m_service.service.requests(QStringLiteral("/api/files/file")).isEmpty());
        QVERIFY(drainWorkQueues());
    }
};

// The second client, in a child process of the first.
class SecondClient : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void receivesDownloadsAndEdits()
    {
        startUpOnce();
        StorageUser user;
        user.setAppToken(qEnvironmentVariable("TSY_JOURNEY_TOKEN"));
        user.setUid(qEnvironmentVariable("TSY_JOURNEY_UID"));
        JourneyApp run;
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);

        // The note arrives after the gateway's push, with no action here.
        NoteListView *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (list = listNamed(storage, QStringLiteral("storageList"))) && titlesIn(list).contains(sharedTitle), 60000);
        shootBoth(storage, QStringLiteral("second-client-received"));

        // Its attachment: the files sheet, a place to save it, the progress, the bytes.
        QVERIFY(clickRow(list, sharedTitle, Qt::NoModifier, RowControl::filesSummary));
        FilesSheet *files = nullptr;
        QTRY_VERIFY((files = storage->findChild<FilesSheet *>()) && files->isVisible());
        QTRY_COMPARE(files->rowButtons().size(), 1);
        accounttest::click(files->rowButtons().first());
        QTRY_VERIFY(files->saveDialog() && files->saveDialog()->isVisible());
        const QString destination = test::isolatedRoot() + QStringLiteral("/") + attachmentName;
        files->saveDialog()->selectFile(destination);
        QTest::keyClick(files->saveDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto p = files->rowButtons().first()->progress();
                return p && *p > 0 && *p < 1;
            }(),
            10000);
        shootBoth(files, QStringLiteral("files-downloading"));
        QTRY_COMPARE_WITH_TIMEOUT(files->rowButtons().first()->stateSymbol(), QStringLiteral("folder"), 30000);
        QFile saved(destination);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), attachmentBytes());
        QTest::keyClick(files, Qt::Key_Escape);
        QTRY_VERIFY(!storage->findChild<FilesSheet *>() || !storage->findChild<FilesSheet *>()->isVisible());

        // The edit, through the row's edit button, goes up with the save's sync.
        QVERIFY(clickRow(list, sharedTitle, Qt::NoModifier, RowControl::editButton));
        NoteEditSheet *sheet = openedEditSheet(storage);
        QVERIFY(sheet);
        QCOMPARE(sheet->titleEditor()->toPlainText(), sharedTitle);
        QVERIFY(fillAndSave(sheet, {editedTitle, {}, {}, {}}));
        QTRY_VERIFY2(titlesIn(list).contains(editedTitle), qPrintable(titlesIn(list).join(", ")));
        QVERIFY(drainWorkQueues());
        QTRY_VERIFY_WITH_TIMEOUT(allRows<SyncUpdated>().isEmpty(), 20000);
    }
};

int main(int argc, char *argv[])
{
    tsy::test::isolateUserFolders();
    QTEST_MAIN_SETUP()
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(secondClientRole)) {
        SecondClient client;
        return QTest::qExec(&client, argc, argv);
    }
    TestTwoClients test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoclients.moc"
