#include "AccountTestSupport.h"
#include "TestEnv.h"
#include "account/SettingsScreen.h"
#include "account/ViewModelSettings.h"
#include "api/Reachability.h"
#include "store/AppInfo.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"
#include "sync/ViewModelGw.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>

using namespace tsy;
using namespace tsy::accounttest;
using testservice::Answer;

namespace
{
const QString signOutPath = QStringLiteral("/auth/signout");
const QString accountPath = QStringLiteral("/auth/account");
const QString syncPath = QStringLiteral("/api/sync_notes");

// Connects the window's gateway client and waits until the service has the
// connection and the sync it runs on opening is over.
bool connectGateway(SettingsWindow &w, int connectionsBefore)
{
    w.gateway()->connect();
    return service().waitForGatewayConnections(connectionsBefore + 1) &&
           testservice::TestService::waitUntil([&] { return w.gateway()->isConnected() == WsStatus::connected; }) &&
           drainWorkQueues();
}

QMessageBox *tapAndWaitForAlert(SettingsWindow &w, const char *button)
{
    click(w.visible(QString::fromLatin1(button)));
    return waitForDialog<QMessageBox>(w.window());
}

void choose(QMessageBox *box, const char *button)
{
    QVERIFY(box);
    click(box->findChild<QPushButton *>(QString::fromLatin1(button)));
}
} // namespace

class TestAccountExit : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { setUpProcess("tst_accountexit"); }
    void init() { resetState(); }
    void cleanup() { resetState(); }

    // The dialog warns of unsynced changes; "Cancel" leaves everything and a
    // second tap works the variant out again.
    void signOutDialog()
    {
        const Account account = signInNewAccount();
        const QString postId = account.userId + QStringLiteral("_unsyncedAA");
        SettingsWindow w;

        QMessageBox *box = tapAndWaitForAlert(w, "signOutButton");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Confirm Sign Out?"));
        QCOMPARE(box->informativeText(), QString());
        QCOMPARE(box->findChild<QPushButton *>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Sign Out"));
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!w.screen()->alert());

        insertNote(postId, QStringLiteral("local"));
        markUnsynced(postId);
        box = tapAndWaitForAlert(w, "signOutButton");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("You have ansynced local notes!"));
        QCOMPARE(box->informativeText(), QStringLiteral("Sign out without sync?"));
        choose(box, "cancelButton");
        QTRY_VERIFY(!w.screen()->alert());

        box = tapAndWaitForAlert(w, "deleteAccountButton");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Confirm Account Delete And Exit?"));
        QCOMPARE(box->informativeText(), QStringLiteral("Your account with all notes and files will be removed"));
        QCOMPARE(box->findChild<QPushButton *>(QStringLiteral("confirmButton"))->text(),
                 QStringLiteral("Delete Account"));
        choose(box, "cancelButton");
        QTRY_VERIFY(!w.screen()->alert());

        QTest::qWait(200);
        QCOMPARE(service().requests(signOutPath).size(), 0);
        QCOMPARE(service().requests(accountPath).size(), 0);
        QCOMPARE(StorageUser().appToken(), account.token);
        QCOMPARE(rowCount("SyncUpdated"), qint64(1));
        QCOMPARE(w.quitCalls(), 0);
    }

    // The sign-out question names what would be lost: notes waiting to be
    // sent, an open edit holding unsaved text, or both.
    void signOutQuestionNamesWhatWouldBeLost_data()
    {
        QTest::addColumn<bool>("noteWaits");
        QTest::addColumn<bool>("editOpen");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << false << false << "Confirm Sign Out?" << QString();
        QTest::newRow("a note waits") << true << false << "You have ansynced local notes!"
                                      << "Sign out without sync?";
        QTest::newRow("an open edit") << false << true << "You have an unsaved edit!"
                                      << "Sign out without saving it? The open edit will be lost.";
        QTest::newRow("both") << true << true << "You have ansynced local notes!"
                              << "Sign out without sync?\nAn open edit will be lost.";
    }
    void signOutQuestionNamesWhatWouldBeLost()
    {
        QFETCH(bool, noteWaits);
        QFETCH(bool, editOpen);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const Account account = signInNewAccount();
        if (noteWaits) {
            const QString postId = account.userId + QStringLiteral("_unsyncedAA");
            insertNote(postId, QStringLiteral("local"));
            markUnsynced(postId);
        }
        SettingsWindow w;
        QObject edit; // stands for a sheet holding typed text
        if (editOpen)
            w.global()->addOpenEdit(&edit, [] { return true; });

        QMessageBox *box = tapAndWaitForAlert(w, "signOutButton");
        QVERIFY(box);
        QCOMPARE(box->text(), title);
        QCOMPARE(box->informativeText(), message);
        choose(box, "cancelButton");
        QTRY_VERIFY(!w.screen()->alert());
        QCOMPARE(service().requests(signOutPath).size(), 0);
        QCOMPARE(StorageUser().appToken(), account.token);
    }

    // Confirmed with unsynced notes while a sync is running: the sign-out
    // waits for that sync, nothing starts another one (not even the gateway's
    // "sync_notes"), the wipe leaves no note of the account behind, the
    // gateway is closed with 1000 and the quit follows the answer by 100 ms.
    void signOutDrainsSyncsThenWipesAndQuits()
    {
        const Account account = signInNewAccount();
        // A note of the account on the service: the sync on connecting brings it down.
        QVERIFY(service().model().putNote(
            account.userId, noteRecord(account.userId + QStringLiteral("_remoteAAAA"), QStringLiteral("remote"))));
        SettingsWindow w;
        QVERIFY(connectGateway(w, service().gatewayConnections().size()));
        const int connection = service().gatewayConnections().size() - 1;
        QCOMPARE(rowCount("Notes"), qint64(1));
        // A change that the sync below is bringing up when the user signs out.
        const QString local = account.userId + QStringLiteral("_localAAAAA");
        insertNote(local, QStringLiteral("local"));
        markUnsynced(local);
        const qsizetype syncsBefore = service().requests(syncPath).size();
        service().script("POST", syncPath, Answer::model().held());
        syncNotesAsync(QStringLiteral("test"));
        QVERIFY(service().waitForHeld(1));

        service().script("GET", signOutPath, Answer::model().held());
        QMessageBox *box = tapAndWaitForAlert(w, "signOutButton");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("You have ansynced local notes!"));
        choose(box, "confirmButton");
        QVERIFY(w.gateway()->isPaused());
        QVERIFY(syncRequestsHeld());

        // The running sync ends first; the sign-out is not sent before.
        QTest::qWait(300);
        QCOMPARE(service().requests(signOutPath).size(), 0);
        service().release("POST", syncPath);
        QVERIFY(service().waitForRequests(signOutPath, 1));
        QVERIFY(service().requests(signOutPath).first().target.contains(account.token.toUtf8()));
        // Neither the gateway's message nor a screen starts a sync now.
        service().pushText(account.userId, QStringLiteral("sync_notes"));
        syncNotesAsync(QStringLiteral("save"));
        QTest::qWait(300);
        QCOMPARE(service().requests(syncPath).size(), syncsBefore + 1);

        service().release("GET", signOutPath);
        const qint64 released = nowMs();
        QTRY_COMPARE(w.quitCalls(), 1);
        QVERIFY2(w.quitAtMs() - released >= 90, qPrintable(QString::number(w.quitAtMs() - released)));
        QCOMPARE(StorageUser().appToken(), QString());
        QCOMPARE(rowCount("Notes"), qint64(0));
        QCOMPARE(rowCount("SyncUpdated"), qint64(0));
        QTRY_COMPARE(service().gatewayConnections().at(connection).clientCloseCode, std::optional<int>(1000));
        QTest::qWait(300);
        QCOMPARE(service().requests(syncPath).size(), syncsBefore + 1);
        QCOMPARE(rowCount("Notes"), qint64(0));
        QCOMPARE(w.quitCalls(), 1);
    }

    // A sync the service never answers holds the sign-out up only for its
    // bound: the row says the sign-out is under way and is disabled
    // meanwhile; then the sync's transfer is cancelled and the wipe goes on.
    void signOutWaitsForAHangingSyncOnlyForItsBound()
    {
        const Account account = signInNewAccount();
        const QString local = account.userId + QStringLiteral("_hangingAAA");
        insertNote(local, QStringLiteral("local"));
        markUnsynced(local);
        SettingsWindow w;
        w.screen()->model()->setDrainPatience(std::chrono::milliseconds(1500));
        service().script("POST", syncPath, Answer::model().held());
        syncNotesAsync(QStringLiteral("test"));
        QVERIFY(service().waitForHeld(1));

        const qint64 confirmed = nowMs();
        choose(tapAndWaitForAlert(w, "signOutButton"), "confirmButton");
        QWidget *row = w.visible(QStringLiteral("signOutButton"));
        QVERIFY(row);
        QTRY_COMPARE(row->accessibleName(), QStringLiteral("Signing out ..."));
        QVERIFY(!row->isEnabled());
        QVERIFY(!w.visible(QStringLiteral("deleteAccountButton"))->isEnabled());
        QTest::qWait(500);
        QCOMPARE(service().requests(signOutPath).size(), 0);

        // After the bound the sign-out goes out, still with the sync held.
        QVERIFY(service().waitForRequests(signOutPath, 1, 10000));
        QVERIFY(nowMs() - confirmed >= 1400);
        QTRY_COMPARE_WITH_TIMEOUT(w.quitCalls(), 1, 10000);
        QCOMPARE(StorageUser().appToken(), QString());
        QCOMPARE(rowCount("Notes"), qint64(0));
        QCOMPARE(rowCount("SyncUpdated"), qint64(0));
        service().releaseAll();
        QVERIFY(drainWorkQueues());
        QCOMPARE(rowCount("Notes"), qint64(0));
    }

    // Without a connection the sign-out still wipes, closes the gateway and quits.
    void signOutOffline()
    {
        signInNewAccount();
        insertNote(StorageUser().uid() + QStringLiteral("_localBBBBB"), QStringLiteral("local"));
        SettingsWindow w;
        QVERIFY(connectGateway(w, service().gatewayConnections().size()));
        const int connection = service().gatewayConnections().size() - 1;
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
        setReachabilityOverride(false);

        choose(tapAndWaitForAlert(w, "signOutButton"), "confirmButton");
        QTRY_COMPARE(w.quitCalls(), 1);
        QCOMPARE(StorageUser().appToken(), QString());
        QCOMPARE(rowCount("Notes"), qint64(0));
        QTRY_COMPARE(service().gatewayConnections().at(connection).clientCloseCode, std::optional<int>(1000));
    }

    // A confirmed deletion wipes and quits; a failed one keeps the account,
    // its notes and the app running, says why, and lets syncs and the
    // gateway go on.
    void deletion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("deleted") << 200 << QString();
        QTest::newRow("server error") << 500 << QStringLiteral("😔 Server error. Please try later. Sorry");
        QTest::newRow("token refused") << 401 << QStringLiteral("😔 Server error. Please try later. Sorry");
        QTest::newRow("no internet") << -1 << QStringLiteral("Check Internet Connection");
    }
    void deletion()
    {
        QFETCH(int, status);
        QFETCH(QString, toast);
        const Account account = signInNewAccount();
        insertNote(account.userId + QStringLiteral("_keptAAAAAA"), QStringLiteral("kept"));
        SettingsWindow w;
        QVERIFY(connectGateway(w, service().gatewayConnections().size()));
        const int connections = service().gatewayConnections().size();
        if (status < 0) {
            qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
            setReachabilityOverride(false);
        } else if (status != 200) {
            service().script("DELETE", accountPath, Answer::json(status, QByteArray("{}")));
        }

        choose(tapAndWaitForAlert(w, "deleteAccountButton"), "confirmButton");
        if (status == 200) {
            QTRY_COMPARE(w.quitCalls(), 1);
            QCOMPARE(StorageUser().appToken(), QString());
            QCOMPARE(rowCount("Notes"), qint64(0));
            QVERIFY(!service().model().account(account.userId));
            QTRY_COMPARE(service().gatewayConnections().at(connections - 1).clientCloseCode, std::optional<int>(1000));
            return;
        }
        QTRY_COMPARE(w.toastTitles(), QStringList{toast});
        QTest::qWait(300);
        QCOMPARE(w.quitCalls(), 0);
        QCOMPARE(StorageUser().appToken(), account.token);
        QCOMPARE(rowCount("Notes"), qint64(1));
        QVERIFY(service().model().account(account.userId));
        QVERIFY(!syncRequestsHeld());
        QVERIFY(!w.gateway()->isPaused());
        QVERIFY(w.visible(QStringLiteral("deleteAccountButton"))->isEnabled());
        // The gateway connection was left open and still works.
        QCOMPARE(service().gatewayConnections().at(connections - 1).clientCloseCode, std::nullopt);
    }
};

TSY_TEST_MAIN(TestAccountExit)
#include "tst_accountexit.moc"
