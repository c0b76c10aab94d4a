// A "tsy" link that another program hands over while nobody is signed in:
// the sign-in comes first and keeps the keyboard; once the user has signed in through the real
// sheets, the link's note opens in its window, or that window says the
// account does not hold the note.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "account/OnBoarding.h"
#include "app/NoteUrl.h"
#include "app/RootViews.h"
#include "app/WindowManager.h"
#include "app/Windows.h"

#include <QLabel>
#include <QPushButton>

using namespace tsy;
using namespace tsy::journey;

class TestLinkBeforeSignIn : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    static bool notHereShown(QWidget *window)
    {
        auto *line = window->findChild<QLabel *>(QStringLiteral("noteNotHere"));
        return line && line->isVisible();
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void linkOpensAfterTheSignIn_data()
    {
        QTest::addColumn<bool>("heldByTheAccount");
        QTest::newRow("the account holds the note") << true;
        QTest::newRow("another account's note") << false;
    }

    void linkOpensAfterTheSignIn()
    {
        QFETCH(bool, heldByTheAccount);
        clearStore();
        m_service.signInApp(); // makes the account on the service
        const QString postId =
            m_service.userId + (heldByTheAccount ? QStringLiteral("_linkedNote") : QStringLiteral("_elsewhere0"));
        if (heldByTheAccount)
            QVERIFY(m_service.service.model().putNote(m_service.userId,
                                                      synctest::noteRecord(postId, QStringLiteral("Linked note"))));
        StorageUser().setAppToken(QString());
        StorageUser().setUid(QString());

        JourneyApp run(m_service);
        OnBoardingSheet *signIn = nullptr;
        QTRY_VERIFY(signIn = run.signInSheet());
        QTest::qWait(300); // a link from another program, past the start
        run.app().handleNoteUrl(noteUrlForPostId(postId));
        QTest::qWait(300); // past the 100 ms after which a link opens a window
        QCOMPARE(run.app().windows().mainWindows().size(), 1);
        QVERIFY(run.signInSheet());

        // The links brought the window forward: the sign-in keeps the keys.
        QTRY_VERIFY(signIn->isActiveWindow());
        auto *onBoarding = signIn->findChild<OnBoarding *>();
        onBoarding->emailButton()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(onBoarding->emailButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(enterEmailAndPassword(onBoarding, m_service.email, m_service.password));
        QTRY_VERIFY_WITH_TIMEOUT(!run.signInSheet(), 15000);

        MainGroupWindow *note = nullptr;
        QTRY_VERIFY(note = run.app().windows().mainWindowFor(NoteViewer{postId}));
        QVERIFY(QTest::qWaitForWindowExposed(note));
        if (heldByTheAccount) {
            QTRY_COMPARE(note->windowTitle(), QStringLiteral("Linked note"));
            QVERIFY(!notHereShown(note));
        } else {
            QTRY_VERIFY(notHereShown(note));
            QCOMPARE(note->windowTitle(), QStringLiteral("..."));
            shootBoth(note, QStringLiteral("link-note-not-here"));
        }
        QVERIFY(drainWorkQueues());
    }
};

TSY_TEST_MAIN(TestLinkBeforeSignIn)
#include "tst_linkbeforesignin.moc"
