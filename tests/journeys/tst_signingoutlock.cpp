// A sign-out whose answer is slow: from its confirmation until the program
// quits, no window takes a new note or an edit (the wipe would take it
// unseen), and every window says why.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "editor/NoteEditSheet.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

using namespace tsy;
using namespace tsy::journey;

class TestSigningOutLock : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    static int visibleEditSheets(QWidget *window)
    {
        int shown = 0;
        for (NoteEditSheet *sheet : window->findChildren<NoteEditSheet *>())
            shown += sheet->isVisible() ? 1 : 0;
        return shown;
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void noWindowTakesANoteWhileSigningOut()
    {
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        MainGroupWindow *first = run.storageWindow();
        QVERIFY(first);
        QVERIFY(run.settle());
        MainGroupWindow *second = run.app().windows().newStorageWindow();
        QVERIFY(QTest::qWaitForWindowExposed(second));

        // The second window has an edit sheet open, a title typed, when the
        // sign-out is confirmed in the first window's settings.
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        accounttest::click(second->findChild<QToolButton *>(QStringLiteral("addButton")));
        NoteEditSheet *sheet = openedEditSheet(second);
        QVERIFY(sheet);
        sheet->titleEditor()->setFocus();
        QTest::keyClicks(sheet->titleEditor(), QStringLiteral("Typed before"));

        m_service.service.script("GET", "/auth/signout", testservice::Answer::model().held());
        AppWindow *settings = run.openSettings(first);
        QVERIFY(settings);
        accounttest::click(visibleChild(settings, QStringLiteral("signOutButton")));
        QPointer<QMessageBox> confirm;
        QTRY_VERIFY(confirm = accounttest::waitForDialog<QMessageBox>(settings));
        QSignalSpy quit(&run.app(), &TsyApp::quitRequested);
        accounttest::click(confirm->findChild<QPushButton *>(QStringLiteral("confirmButton")));
        QVERIFY(m_service.service.waitForHeld(1, 20000));

        // Each storage window says why and takes no new note, by button or key.
        const qint64 notesBefore = allRows<Notes>().size();
        for (MainGroupWindow *window : {first, second}) {
            auto *status = window->findChild<QStatusBar *>(QStringLiteral("leavingStatus"));
            QVERIFY(status && status->isVisible());
            QCOMPARE(status->currentMessage(), QStringLiteral("Signing out ..."));
            auto *add = window->findChild<QToolButton *>(QStringLiteral("addButton"));
            QVERIFY(add && !add->isEnabled());
            accounttest::click(add);
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
            QCoreApplication::processEvents();
        }
        QCOMPARE(visibleEditSheets(first), 0);
        QCOMPARE(visibleEditSheets(second), 1);
        // The sheet open before takes no more keys and saves nothing.
        QVERIFY(!sheet->isEnabled());
        QTest::keyClicks(sheet->titleEditor(), QStringLiteral(" and after"));
        QTest::keyClick(sheet, Qt::Key_S, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(sheet->titleEditor()->toPlainText(), QStringLiteral("Typed before"));
        QCOMPARE(allRows<Notes>().size(), notesBefore);
        QVERIFY(allRows<SyncUpdated>().isEmpty());
        shootBoth(second, QStringLiteral("signing-out-lock"));

        m_service.service.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(quit.count() == 1, 20000);
        QVERIFY(StorageUser().appToken().isEmpty());
    }
};

TSY_TEST_MAIN(TestSigningOutLock)
#include "tst_signingoutlock.moc"
