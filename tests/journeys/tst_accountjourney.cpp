// The account over time: the user changes the password, signs out while a
// note has not reached the service (and is warned of it), starts the app
// again and signs in with the new password: the synced notes come back from
// the service.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "account/OnBoarding.h"
#include "account/SettingsScreen.h"
#include "account/SheetEmailAuth.h"
#include "account/SheetPassChange.h"
#include "app/RootViews.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "editor/NoteEditSheet.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using namespace tsy;
using namespace tsy::journey;

// A Qt test object with one journey, run against the in-process service that initTestCase starts.
// m_service holds the account: signInApp creates it on first use and signs it in again afterwards.
class TestAccountJourney : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    // Adds a note with only a title (empty text, no link, no files) from the storage window's add
    // button.
    static void addNote(MainGroupWindow *storage, const QString &title)
    {
        storage->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(storage));
        accounttest::click(storage->findChild<QToolButton *>(QStringLiteral("addButton")));
        QVERIFY(fillAndSave(openedEditSheet(storage), {title, {}, {}, {}}));
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void newPasswordSignOutAndBack()
    {
        // Clears the store and stores the account's token before any JourneyApp exists, so the
        // first run starts already signed in.
        clearStore();
        m_service.signInApp();
        StorageUser().setSignInMethod(2);
        StorageUser().setUserEmail(m_service.email);
        const QString newPassword = QStringLiteral("second-secret9");
        QString syncedId;
        {
            // Scoped, so this run's destructor drains work queues and quits before the second run
            // starts.
            JourneyApp run(m_service);
            MainGroupWindow *storage = run.storageWindow();
            QVERIFY(storage);
            // Settling first leaves the start-up gateway connection and its sync done, so the note
            // added next syncs on its own.
            QVERIFY(run.settle());
            addNote(storage, QStringLiteral("Packing list"));
            // The note's local postId; the wait below proves the service now holds a note with
            // that id, within 20 s.
            syncedId = noteTitled(QStringLiteral("Packing list"))->postId;
            QVERIFY(testservice::TestService::waitUntil(
                [&] { return m_service.service.model().note(syncedId).has_value(); }, 20000));

            // The password, changed in the settings.
            AppWindow *settings = run.openSettings(storage);
            QVERIFY(settings);
            shootBoth(settings, QStringLiteral("settings"));
            accounttest::click(visibleChild(settings, QStringLiteral("changePasswordButton")));
            auto *sheet = accounttest::waitForDialog<SheetPassChange>(settings);
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->passCurrentField()->hasFocus());
            QTest::keyClicks(sheet->passCurrentField(), m_service.password);
            // Tab moves focus on, and the new password is typed into whatever has focus; the
            // QCOMPARE proves that was the new-password field.
            QTest::keyClick(sheet->passCurrentField(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), newPassword);
            QCOMPARE(sheet->passNewField()->text(), newPassword);
            shootBoth(sheet, QStringLiteral("password-change"));
            accounttest::click(sheet->changeButton());
            QTRY_VERIFY_WITH_TIMEOUT(windowToasts(settings).contains(QStringLiteral("✅ Password changed successfully")),
                                     10000);

            // A note made while the service fails stays here only.
            m_service.service.script("POST", "/api/sync_notes",
                                     testservice::Answer::json(500, QByteArray(R"({"error":"down"})")));
            addNote(storage, QStringLiteral("Written offline"));
            // The scripted 500 answer has been received and the work queues have drained before
            // checking that SyncUpdated rows are still left.
            QVERIFY(m_service.service.waitForRequests("/api/sync_notes", 1));
            QVERIFY(drainWorkQueues());
            QVERIFY(!allRows<SyncUpdated>().isEmpty());

            // "Sign Out" warns of it; the user signs out anyway.
            settings = run.openSettings(storage);
            QVERIFY(settings);
            QPointer<QMessageBox> warning;
            accounttest::click(visibleChild(settings, QStringLiteral("signOutButton")));
            QTRY_VERIFY(warning = accounttest::waitForDialog<QMessageBox>(settings));
            QCOMPARE(warning->text(), QStringLiteral("You have ansynced local notes!"));
            QCOMPARE(warning->informativeText(), QStringLiteral("Sign out without sync?"));
            shoot(warning, QStringLiteral("sign-out-warning"));
            // The spy is set up before confirming, so a quitRequested emitted by the sign-out is
            // not missed.
            QSignalSpy quit(&run.app(), &TsyApp::quitRequested);
            accounttest::click(warning->findChild<QPushButton *>(QStringLiteral("confirmButton")));
            QTRY_VERIFY_WITH_TIMEOUT(quit.count() == 1, 20000);
            // The sign-out emptied both the token and the local notes.
            QVERIFY(StorageUser().appToken().isEmpty());
            QVERIFY(allRows<Notes>().isEmpty());
        }

        // The app starts again signed out; the user signs in with the new password.
        JourneyApp again(m_service);
        OnBoardingSheet *signIn = nullptr;
        // signInSheet stays null until the sheet is visible.
        QTRY_VERIFY(signIn = again.signInSheet());
        auto *onBoarding = signIn->findChild<OnBoarding *>();
        accounttest::click(onBoarding->emailButton());
        QPointer<SheetEmailAuth> auth;
        QTRY_VERIFY((auth = onBoarding->emailSheet()) && auth->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(auth->emailField()));
        QTest::keyClicks(auth->emailField(), m_service.email);
        accounttest::click(auth->continueButton());
        QTRY_VERIFY_WITH_TIMEOUT(auth->passwordField()->isVisible(), 10000);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(auth->passwordField()));
        QTest::keyClicks(auth->passwordField(), newPassword);
        shootBoth(auth, QStringLiteral("signin-password"));
        accounttest::click(auth->continueButton());
        // The sign-in sheet goes away once the sign-in with the new password is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(!again.signInSheet(), 15000);

        // The synced note is back from the service; the unsynced one went with the sign-out.
        MainGroupWindow *storage = again.storageWindow();
        QVERIFY(storage);
        NoteListView *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = listNamed(storage, QStringLiteral("storageList"))) &&
                                     titlesIn(list).contains(QStringLiteral("Packing list")),
                                 20000);
        // The same postId shows this is the service's copy of the synced note, not a new one.
        QCOMPARE(noteTitled(QStringLiteral("Packing list"))->postId, syncedId);
        QVERIFY(!noteTitled(QStringLiteral("Written offline")));
        QVERIFY(!titlesIn(list).contains(QStringLiteral("Written offline")));
        shootBoth(storage, QStringLiteral("storage-after-sign-in"));
        // Drained before the run is destroyed, so no background work outlives the test.
        QVERIFY(drainWorkQueues());
    }
};

TSY_TEST_MAIN(TestAccountJourney)
#include "tst_accountjourney.moc"
