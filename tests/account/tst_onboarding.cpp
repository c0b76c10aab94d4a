// The sign-in screen as a signed-out user meets it in the storage window:
// its sheet, the Google sign-in through the browser against the loopback
// service, the failure toasts, the policy texts and the way into e-mail sign-in.
#include "AccountTestSupport.h"
#include "SignInTestSupport.h"
#include "TestEnv.h"
#include "account/OnBoarding.h"
#include "account/SheetEmailAuth.h"
#include "api/Reachability.h"
#include "app/GlobalViewModels.h"
#include "app/RootViews.h"
#include "app/SheetPolicy.h"
#include "app/TsyApp.h"
#include "platform/GoogleSignIn.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "sync/ViewModelGw.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QUrlQuery>

using namespace tsy;
using testservice::Answer;
using tsy::accounttest::noteRecord;
using tsy::accounttest::storedTitles;
using tsy::test::service;

namespace
{

// Gathers what a user can read on the screen: the text of each visible label and, for each visible
// button, its accessible name rather than its text, so buttons that draw their own caption still
// count. isVisible is false when any ancestor is hidden, so children of a hidden page are left
// out; all labels come first, then all buttons.
QStringList visibleTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->isVisible())
            texts << button->accessibleName();
    return texts;
}

} // namespace

// QtTest runs each private slot in declaration order, and runs init before every test function and
// before each row of a data-driven one. The browser object is made once for the whole run and
// handed to the application services. Tests compare the size of its redirectStatus before and
// after a sign-in to see that exactly one redirect reached it.
class TestOnBoarding : public QObject
{
    Q_OBJECT
    test::Browser *browser = nullptr;

  private Q_SLOTS:
    void initTestCase()
    {
        // The application name scopes the default QSettings, so the client id this test removes
        // and restores is kept apart from other test binaries.
        QCoreApplication::setApplicationName(QStringLiteral("tst_onboarding"));
        // Forces this category's debug output on whatever other filter rules say, since several
        // tests look for its lines, such as the WS connect and disconnect messages, through
        // LogCapture.
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=true"));
        browser = new test::Browser;
        test::startApplicationServices(*browser);
    }
    // Clears what the previous test left behind. Dropping recorded requests and scripted answers
    // makes counts like waitForRequests start from zero. Consent is granted again after
    // deniedConsentShowsACancelToast turned it off, and a forced reachability result is lifted. An
    // empty app token lets SignedOutApp start signed out.
    void init()
    {
        service().clearRequests();
        service().clearScripts();
        service().model().setGoogleConsent(true);
        setReachabilityOverride(std::nullopt);
        StorageUser().setAppToken(QString());
    }

    void screenAsASignedOutUserMeetsIt()
    {
        test::LogCapture log;
        test::SignedOutApp app;
        QVERIFY(app.open());
        // The sheet has a fixed 600 by 700 size and is window-modal, so it blocks the window it
        // belongs to, not the whole application.
        QCOMPARE(app.sheet->size(), QSize(600, 700));
        QCOMPARE(app.sheet->windowModality(), Qt::WindowModal);
        // Showing the sign-in sheet drops the gateway connection; this log line is the trace the
        // test checks.
        QVERIFY(log.contains(QStringLiteral("WS: SheetOnBoarding onAppear -> disconnect")));
        const QStringList texts = visibleTexts(app.screen);
        // QVERIFY2 uses the missing string as its failure message, so a failure names the text
        // that was not found. The multi-line item must match a label's text exactly, newline
        // included.
        for (const char *text :
             {"Welcome to Tessary", "Infinite Threads", "Capture Everything", "Always Available",
              "Continue for access to your notes\nfrom MacOS, iPhone, Android and Web apps", "Continue with Google",
              "Continue with Email", "By continuing you agree to Tessary's", "Privacy Policy", "Terms & Conditions"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);

        // Escape and the window's close do not dismiss it.
        QTest::keyClick(app.sheet, Qt::Key_Escape);
        // Neither Escape nor a close request may hide the sheet.
        app.sheet->close();
        QVERIFY(app.sheet->isVisible());

        // Every control is reachable by keyboard and named.
        for (QPushButton *button : app.screen->findChildren<QPushButton *>()) {
            // visibleTexts reads buttons by their accessible name, so an unnamed button would also
            // drop out of the text check above. TabFocus is tested as a bit, so StrongFocus, which
            // includes it, passes too.
            QVERIFY(!button->accessibleName().isEmpty());
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        }

        // The policy links show the texts; closing one only logs.
        test::tap(app.screen->termsButton());
        SheetPolicy *policy = nullptr;
        // The assignment sits inside the retried condition, so the sheet is looked up again on
        // each attempt until it exists and is shown; findChild searches all descendants of the
        // screen.
        QTRY_VERIFY((policy = app.screen->findChild<SheetPolicy *>()) && policy->isVisible());
        QCOMPARE(policy->title(), QStringLiteral("Terms & Conditions"));
        QTest::keyClick(policy, Qt::Key_Escape);
        // Escape closes the policy sheet, which only writes this log line; the sign-in sheet below
        // must still be up.
        QTRY_VERIFY(log.contains(QStringLiteral("свернули sheet")));
        QVERIFY(app.sheet->isVisible());
    }

    // Drives the whole Google path. An account with one note is prepared on the service, and the
    // service is told to report that account's identity for the consent. After the tap, the app
    // must redeem the code, drop the sign-in sheet, store the note and open the gateway.
    void googleSignInSignsInAndConnectsTheGateway()
    {
        const QString email = QStringLiteral("google.notes@example.com");
        const testservice::Account account = service().model().createAccount(email, QString(), QStringLiteral("G"));
        QVERIFY(service().model().putNote(account.userId,
                                          noteRecord(account.userId + QStringLiteral("_googlenote"), "From Google")));
        service().model().setGoogleIdentity(email, QStringLiteral("G"));
        // Counted now so the wait further down looks for one new connection, not an earlier one.
        const int gatewaysBefore = service().gatewayConnections().size();

        test::LogCapture log;
        test::SignedOutApp app;
        QVERIFY(app.open());
        test::tap(app.screen->googleButton());
        QVERIFY(service().waitForRequests(QStringLiteral("/auth/gd_signin"), 1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!app.storage->signInSheet(), 10000);
        QVERIFY(!app.storage->env().vmGlobalShowOnboarding->showOnboarding());

        // The code went to the service with the PKCE verifier and the
        // redirect URI it was issued for.
        const QJsonObject body =
            QJsonDocument::fromJson(service().requests(QStringLiteral("/auth/gd_signin")).first().body).object();
        const QString code = body.value(QStringLiteral("code")).toString();
        const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
        // The recorded target holds only a path and query, so a throwaway scheme and host are
        // prefixed to give QUrlQuery a URL it can parse. The last authorize request is the one
        // this sign-in issued.
        const QUrl authorize(QStringLiteral("https://x") +
                             service().requests(QStringLiteral("/o/oauth2/auth")).last().target);
        QVERIFY(!code.isEmpty());
        // PKCE with the S256 method: the challenge sent to the authorize endpoint must be the
        // base64url SHA-256 of the verifier that is later sent with the code. Both values are
        // compared fully decoded, as is the redirect URI.
        QCOMPARE(pkceChallengeS256(verifier),
                 QUrlQuery(authorize).queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded));
        QCOMPARE(body.value(QStringLiteral("redirect_uri")).toString(),
                 QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));

        // Signed in as that account, its notes in the store, the gateway open with the new token.
        const QString token = StorageUser().appToken();
        // The token stored on the device must belong to a service session of the account created
        // above.
        QCOMPARE(service().model().sessionUser(token), account.userId);
        // Only the note put on the service reaches the local store, which shows that the first
        // sync ran under that account.
        QCOMPARE(storedTitles(), QStringList{QStringLiteral("From Google")});
        QVERIFY(service().waitForGatewayConnections(gatewaysBefore + 1, 10000));
        QCOMPARE(service().gatewayConnections().last().token, token);
        QVERIFY(log.contains(QStringLiteral("WS: ServiceAuthGoogleSignIn -> connect")));
        // The server auth code is logged only in masked form.
        QVERIFY(log.contains(QStringLiteral("GoogleSignIn: serverAuthCode ***")));
        QVERIFY(GoogleSignIn::hasPreviousSignIn());
        // Neither the code nor its verifier reached the log, nor the address
        // a line of the sign-in.
        for (const QString &line : log.lines()) {
            // Each log line is checked against the actual code and verifier values. The e-mail may
            // appear elsewhere in the log, but not in a line from GoogleSignIn.
            QVERIFY2(!line.contains(code) && !line.contains(verifier), qPrintable(line));
            QVERIFY2(!line.startsWith(QStringLiteral("GoogleSignIn")) || !line.contains(email), qPrintable(line));
        }
    }

    // Two rows break the redeem call on the service and one has no network; both service failures
    // must give the same server-error toast.
    void googleFailureShowsItsToastAndKeepsTheScreen_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("toast");
        QTest::newRow("service error") << "500"
                                       << "😔 Server error. Please try later. Sorry";
        QTest::newRow("answer not understood") << "garbled"
                                               << "😔 Server error. Please try later. Sorry";
        QTest::newRow("offline") << "offline"
                                 << "Check Internet Connection";
    }
    void googleFailureShowsItsToastAndKeepsTheScreen()
    {
        QFETCH(QString, failure);
        QFETCH(QString, toast);
        // Each row scripts its failure before the app opens: a 500 answer, a 200 with a cut-off
        // JSON body, or an unreachable service URL with reachability forced off.
        if (failure == QLatin1String("500"))
            service().script("POST", QStringLiteral("/auth/gd_signin"), Answer::json(500, QByteArray("{}")));
        else if (failure == QLatin1String("garbled"))
            service().script("POST", QStringLiteral("/auth/gd_signin"), Answer::json(200, QByteArray("{\"acc")));
        else {
            // Nothing listens there, and the network is down.
            qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
            // With reachability forced to false, the failure counts as having no network, which
            // selects the connection toast instead of the server-error one.
            setReachabilityOverride(false);
        }

        // Signing out first lets the later hasPreviousSignIn check show that the failed attempt
        // recorded nothing.
        GoogleSignIn::signOut();
        const int redirects = browser->redirectStatus.size();
        test::SignedOutApp app;
        QVERIFY(app.open());
        test::tap(app.screen->googleButton());
        // The toast list must hold exactly one title, the row's own; 10 s covers the browser round
        // trip and the failing request.
        QTRY_COMPARE_WITH_TIMEOUT(test::toastTitles(app.screen->toastOverlay()), QStringList{toast}, 10000);
        // The browser's page waited for the service and did not say "Signed in";
        // no previous sign-in is recorded.
        QTRY_COMPARE(browser->redirectStatus.size(), redirects + 1);
        // The browser's redirect page reports failure, so the redirect was answered only after the
        // redeem call had failed.
        QCOMPARE(browser->redirectPages.last(), QStringLiteral("Sign-in failed"));
        QVERIFY(!GoogleSignIn::hasPreviousSignIn());
        // The override and the environment are put back before the remaining checks, so the
        // following tests get a reachable service again.
        setReachabilityOverride(std::nullopt);
        service().exportEnvironment();
        QVERIFY(app.sheet->isVisible());
        QVERIFY(app.screen->googleButton()->isVisible());
        QVERIFY(!app.screen->spinner()->isVisible());
        QVERIFY(StorageUser().appToken().isEmpty());

        // A click does not dismiss it; it goes after its 3 seconds.
        test::tap(app.screen->toastOverlay()->visibleBanners().first());
        QCOMPARE(test::toastTitles(app.screen->toastOverlay()), QStringList{toast});
        // The 4 s limit leaves one second of slack over the 3 s lifetime.
        QTRY_VERIFY_WITH_TIMEOUT(test::toastTitles(app.screen->toastOverlay()).isEmpty(), 4000);
    }

    // A cancel in the browser is told on the screen; nothing is sent.
    void deniedConsentShowsACancelToast()
    {
        // With consent off, the Google visit ends as a denial; init turns consent back on for the
        // next test.
        service().model().setGoogleConsent(false);
        test::SignedOutApp app;
        QVERIFY(app.open());
        // Counted after open, so only redirects caused by the tap are measured.
        const int redirects = browser->redirectStatus.size();
        test::tap(app.screen->googleButton());
        QTRY_COMPARE(browser->redirectStatus.size(), redirects + 1);
        // Once the redirect has arrived, the sign-in no longer waits for one, so no timeout toast
        // can follow.
        QVERIFY(!GoogleSignIn::shared().isWaitingForRedirect());
        // A short pause gives a stray redeem request time to arrive before the request list is
        // checked as empty.
        QTest::qWait(50);
        QVERIFY(service().requests(QStringLiteral("/auth/gd_signin")).isEmpty());
        QCOMPARE(test::toastTitles(app.screen->toastOverlay()),
                 QStringList{QStringLiteral("Google sign-in was cancelled")});
        QVERIFY(app.screen->googleButton()->isVisible());
        QVERIFY(app.sheet->isVisible());
    }

    // Both rows must reach the same e-mail sheet: one by pointer, the other by giving the button
    // focus as Tab would and pressing Return on it.
    void emailButtonOpensTheEmailSheet_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("click") << false;
        QTest::newRow("Tab to it, Return") << true;
    }
    void emailButtonOpensTheEmailSheet()
    {
        QFETCH(bool, byKeyboard);
        test::LogCapture log;
        test::SignedOutApp app;
        QVERIFY(app.open());
        if (byKeyboard) {
            app.screen->emailButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(app.screen->emailButton(), Qt::Key_Return);
        } else {
            test::tap(app.screen->emailButton());
        }
        // The flag is read right after the input with no retry, so the button must set the view
        // model at once.
        QVERIFY(app.storage->env().vmGlobalShowEmailAuth->showEmailAuth());
        SheetEmailAuth *sheet = app.screen->emailSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->size(), QSize(400, 180));
        // The e-mail field takes focus once the sheet is up.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->emailField()));

        // Closed without a sign-in: the screen stays.
        test::tap(sheet->closeButton());
        // Closing removes the sheet from the screen entirely and clears its flag; the sign-in
        // sheet stays and no e-mail connect is logged.
        QTRY_VERIFY(!app.screen->emailSheet());
        QVERIFY(!app.storage->env().vmGlobalShowEmailAuth->showEmailAuth());
        QVERIFY(log.contains(QStringLiteral("свернули sheet Email Auth")));
        QVERIFY(app.sheet->isVisible());
        QVERIFY(!log.contains(QStringLiteral("WS: ServiceAuthEmail -> connect")));
    }

    // While the service redeems a Google code the spinner replaces the
    // button and "Continue with Email" is disabled; both come back after.
    void emailIsDisabledWhileACodeIsRedeemed()
    {
        // held keeps the redeem request open on the service until releaseAll, so the in-progress
        // look can be checked. The 500 it then returns ends the sign-in in failure, which must
        // restore the buttons.
        service().script("POST", QStringLiteral("/auth/gd_signin"), Answer::json(500, QByteArray("{}")).held());
        test::SignedOutApp app;
        QVERIFY(app.open());
        // A picture of the enabled button, taken before anything changes, to compare pixels with
        // once it is disabled.
        const QImage enabledLook = app.screen->emailButton()->grab().toImage();
        test::tap(app.screen->googleButton());
        // Waiting for exactly one held request makes sure the code is being redeemed before the
        // button states are checked.
        QVERIFY(service().waitForHeld(1, 10000));
        QTRY_VERIFY(app.screen->spinner()->isVisible());
        QVERIFY(!app.screen->googleButton()->isVisible());
        QVERIFY(!app.screen->emailButton()->isEnabled());
        // It looks disabled too: its text fades.
        QVERIFY(app.screen->emailButton()->grab().toImage() != enabledLook);
        // A tap on the disabled button has no effect: no e-mail sheet appears.
        test::tap(app.screen->emailButton());
        QVERIFY(!app.screen->emailSheet());
        service().releaseAll();
        // Once the held 500 is released, the failure path re-enables the e-mail button and puts
        // the Google button back in place of the spinner.
        QTRY_VERIFY_WITH_TIMEOUT(app.screen->emailButton()->isEnabled(), 10000);
        QVERIFY(app.screen->googleButton()->isVisible());
        QVERIFY(!app.screen->spinner()->isVisible());
    }

    // A sign-in the browser never answers ends after its time with a toast.
    void timeOutShowsAToast()
    {
        // The user never finishes in the browser.
        GoogleSignIn::shared().setBrowserOpener([](const QUrl &) { return true; });
        // The opener reports success but opens nothing, so no redirect ever comes, and the 300 ms
        // limit makes the timeout fire quickly.
        GoogleSignIn::shared().setRedirectTimeout(300);
        test::SignedOutApp app;
        QVERIFY(app.open());
        test::tap(app.screen->googleButton());
        QTRY_COMPARE_WITH_TIMEOUT(test::toastTitles(app.screen->toastOverlay()),
                                  QStringList{QStringLiteral("Google sign-in timed out")}, 5000);
        // The default timeout and the browser's opener go back right after the toast, before the
        // checks that could stop the test, so later tests sign in through the browser again.
        GoogleSignIn::shared().setRedirectTimeout(GoogleSignIn::redirectTimeoutMs);
        GoogleSignIn::shared().setBrowserOpener(browser->opener());
        QVERIFY(!GoogleSignIn::shared().isWaitingForRedirect());
        QVERIFY(app.screen->googleButton()->isVisible());
        // The toast leaves the quit button in the corner free.
        const ToastBanner *banner = app.screen->toastOverlay()->visibleBanners().first();
        // Both rectangles are mapped into the screen's coordinates so they can be compared.
        const QRect toast(banner->mapTo(app.screen, QPoint(0, 0)), banner->size());
        const QRect close(app.screen->closeButton()->mapTo(app.screen, QPoint(0, 0)),
                          app.screen->closeButton()->size());
        QVERIFY(!toast.intersects(close));
    }

    // Without a client id Google sign-in is not offered; the keys start on
    // "Continue with Email".
    void withoutAClientIdGoogleIsNotOffered()
    {
        QSettings settings;
        // The stored client id is kept so it can be written back afterwards; it is an invalid
        // QVariant if none was set.
        const QVariant clientId = settings.value(keyGoogleClientId);
        settings.remove(keyGoogleClientId);
        test::SignedOutApp app;
        const bool opened = app.open();
        // The guard exists before the first check, so the client id is written back even if a
        // check below fails and returns early.
        const auto restore = qScopeGuard([&] { settings.setValue(keyGoogleClientId, clientId); });
        QVERIFY(opened);
        QVERIFY(!app.screen->googleButton()->isVisible());
        QVERIFY(app.screen->emailButton()->isVisible());
        // With the Google button hidden, initial focus must land on the e-mail button.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(app.screen->emailButton()));
        // Asked anyway (a stale shortcut), it says so.
        app.screen->signInWithGoogle();
        QCOMPARE(test::toastTitles(app.screen->toastOverlay()),
                 QStringList{QStringLiteral("Google sign-in is not set up")});
        // No authorize request may reach the service while no client id is set.
        QVERIFY(service().requests(QStringLiteral("/o/oauth2/auth")).isEmpty());
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp, so moc's
// output has to be compiled into this file.
TSY_TEST_MAIN(TestOnBoarding)
#include "tst_onboarding.moc"
