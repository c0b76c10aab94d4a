// Two storage windows when the service refuses the session: both show the
// sign-in, and a sign-in through either one ends it in both. A quit asked in
// one window while the other holds a typed edit asks first.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "account/OnBoarding.h"
#include "app/RootViews.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "editor/NoteEditSheet.h"

#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>

using namespace tsy;
using namespace tsy::journey;

class TestSignInWindows : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    static QList<StorageContentView *> storageViews(JourneyApp &run)
    {
        QList<StorageContentView *> views;
        for (MainGroupWindow *window : run.app().windows().mainWindows())
            if (auto *view = qobject_cast<StorageContentView *>(window->rootView()))
                views << view;
        return views;
    }

    static bool showsSignIn(StorageContentView *view)
    {
        return view->signInSheet() && view->signInSheet()->isVisible();
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void aSignInInOneWindowEndsItInEvery_data()
    {
        QTest::addColumn<int>("signInThrough");
        QTest::newRow("the first window") << 0;
        QTest::newRow("the window opened later") << 1;
    }

    void aSignInInOneWindowEndsItInEvery()
    {
        QFETCH(int, signInThrough);
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        QVERIFY(run.settle());
        MainGroupWindow *first = run.storageWindow();
        QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(storageViews(run).size(), 2);
        const QList<StorageContentView *> views = storageViews(run);
        for (StorageContentView *view : views)
            QTRY_VERIFY(QTest::qWaitForWindowExposed(view->window()));

        // The service no longer takes the session: the gateway's next handshake is refused.
        m_service.service.scriptGateway(testservice::GatewayAnswer::refuse(401));
        m_service.service.closeGateway(m_service.userId);
        for (StorageContentView *view : views)
            QTRY_VERIFY_WITH_TIMEOUT(showsSignIn(view), 10000);
        QVERIFY(StorageUser().appToken().isEmpty());
        shootBoth(views[1]->signInSheet(), QStringLiteral("signin-second-window"));

        // The user signs in again through one of the windows.
        StorageContentView *chosen = views[signInThrough];
        auto *onBoarding = chosen->signInSheet()->findChild<OnBoarding *>();
        QVERIFY(onBoarding);
        accounttest::click(onBoarding->emailButton());
        QVERIFY(enterEmailAndPassword(onBoarding, m_service.email, m_service.password));

        // Every window leaves its sign-in.
        for (StorageContentView *view : views)
            QTRY_VERIFY_WITH_TIMEOUT(!view->signInSheet(), 15000);
        const auto signInShown = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<OnBoardingSheet *>(top) && top->isVisible())
                    return true;
            return false;
        };
        QTRY_VERIFY(!signInShown());
        QVERIFY(!StorageUser().appToken().isEmpty());
        QCOMPARE(run.app().windows().mainWindows().size(), 2);
        QVERIFY(drainWorkQueues());
    }

    // A quit asked in one window while another window's edit sheet holds a
    // typed title asks first; Cancel keeps the sheet and its text, Exit
    // quits. With nothing typed it quits at once.
    void quitAsksAboutAnOpenEdit_data()
    {
        QTest::addColumn<bool>("fromTheSignIn");
        QTest::addColumn<bool>("typed");
        QTest::newRow("Ctrl+Q, a title typed") << false << true;
        QTest::newRow("Ctrl+Q, nothing typed") << false << false;
        QTest::newRow("the sign-in's close button, a title typed") << true << true;
        QTest::newRow("the sign-in's close button, nothing typed") << true << false;
    }

    void quitAsksAboutAnOpenEdit()
    {
        QFETCH(bool, fromTheSignIn);
        QFETCH(bool, typed);
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        QVERIFY(run.settle());
        QSignalSpy quit(&run.app(), &TsyApp::quitRequested);
        MainGroupWindow *first = run.storageWindow();
        QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(storageViews(run).size(), 2);
        const QList<StorageContentView *> views = storageViews(run);
        QWidget *other = views[1]->window();
        QVERIFY(QTest::qWaitForWindowExposed(other));

        // A new note in the first window, its title typed or not.
        first->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(first));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : first, Qt::Key_N,
                        Qt::ControlModifier | Qt::ShiftModifier);
        NoteEditSheet *sheet = openedEditSheet(first);
        QVERIFY(sheet);
        const QString title = typed ? QStringLiteral("Half a thought") : QString();
        QTest::keyClicks(sheet->titleEditor(), title);

        // The quit is asked in the other window.
        const auto askQuit = [&] {
            if (fromTheSignIn) {
                auto *onBoarding = views[1]->signInSheet()->findChild<OnBoarding *>();
                accounttest::click(onBoarding->closeButton());
            } else {
                other->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(other));
                QTest::keyClick(other, Qt::Key_Q, Qt::ControlModifier);
            }
        };
        if (fromTheSignIn) {
            m_service.service.scriptGateway(testservice::GatewayAnswer::refuse(401));
            m_service.service.closeGateway(m_service.userId);
            QTRY_VERIFY_WITH_TIMEOUT(showsSignIn(views[1]), 10000);
        }
        askQuit();
        if (!typed) {
            QTRY_COMPARE(quit.size(), 1);
            return;
        }
        const auto question = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == QStringLiteral("exitWithoutSave") && top->isVisible())
                    return qobject_cast<QMessageBox *>(top);
            return static_cast<QMessageBox *>(nullptr);
        };
        QTRY_VERIFY(question());
        QCOMPARE(question()->text(), QStringLiteral("Exit without saving changes?"));
        shootBoth(question(), QStringLiteral("quit-unsaved-edit"));
        // A reader finds the question and what it means, and both answers.
        QStringList read;
        std::function<void(QAccessibleInterface *)> readAll = [&](QAccessibleInterface *node) {
            if (!node)
                return;
            read << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i)
                readAll(node->child(i));
        };
        readAll(QAccessible::queryAccessibleInterface(question()));
        for (const char *text : {"Exit without saving changes?", "Your edits will be lost", "Exit", "Cancel"})
            QVERIFY2(read.contains(QString::fromUtf8(text)), text);
        // Cancel has the keys (Return keeps the edit); Tab reaches Exit.
        QCOMPARE(question()->focusWidget(), static_cast<QWidget *>(question()->defaultButton()));
        QTest::keyClick(question()->focusWidget(), Qt::Key_Tab);
        QCOMPARE(static_cast<QAbstractButton *>(question()->focusWidget())->text(), QStringLiteral("Exit"));
        // A Quit asked again meanwhile, from the other window's sign-in which
        // the question does not block, asks nothing more.
        if (fromTheSignIn)
            accounttest::click(views[0]->signInSheet()->findChild<OnBoarding *>()->closeButton());
        int asked = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            asked += top->objectName() == QStringLiteral("exitWithoutSave") && top->isVisible() ? 1 : 0;
        QCOMPARE(asked, 1);
        QTest::keyClick(question(), Qt::Key_Escape); // Cancel
        QTRY_VERIFY(!question());
        QTest::qWait(300); // past the quit's 100 ms
        QCOMPARE(quit.size(), 0);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->titleEditor()->toPlainText(), title);
        if (fromTheSignIn)
            QVERIFY(showsSignIn(views[1]));

        askQuit();
        QTRY_VERIFY(question());
        for (QAbstractButton *button : question()->buttons())
            if (button->text() == QStringLiteral("Exit"))
                accounttest::click(button);
        QTRY_COMPARE(quit.size(), 1);
    }
};

TSY_TEST_MAIN(TestSignInWindows)
#include "tst_signinwindows.moc"
