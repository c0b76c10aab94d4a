// The Google sign-in client against the loopback service's authorization
// endpoint: PKCE and state, the loopback listener, refusals, consent denied,
// configuration, and the previous sign-in kept for the next start.
#include "SignInTestSupport.h"
#include "TestEnv.h"
#include "platform/GoogleSignIn.h"

#include <QTcpSocket>
#include <QUrlQuery>

using namespace tsy;
using tsy::test::service;

namespace
{

// Collects what a Completion delivered: calls counts every invocation so a test can tell none from
// one from several, while user and error keep only the most recent call's values.
struct Outcome {
    int calls = 0;
    std::optional<GoogleUser> user;
    std::optional<GoogleSignInError> error;
};

// The returned completion captures outcome by reference, so the Outcome must outlive every call
// the client makes to it; each call bumps calls and overwrites both user and error, so a later
// call with only an error clears an earlier user.
GoogleSignIn::Completion recordInto(Outcome &outcome)
{
    return [&outcome](std::optional<GoogleUser> user, std::optional<GoogleSignInError> error) {
        ++outcome.calls;
        outcome.user = std::move(user);
        outcome.error = std::move(error);
    };
}

// Reads one query item fully decoded, so percent-encoded values compare as plain text; a key that
// is absent yields an empty string.
QString queryValue(const QUrl &url, const char *key)
{
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Sends raw bytes to the listener (which runs on this thread, so the event
// loop keeps turning) and returns the status line's code; -1 without one.
int rawStatus(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray answer;
    // Bytes are gathered as they arrive because the listener may answer and close before the final
    // readAll below.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Waits until the connection either succeeds or fails; a closed or refusing port ends in
    // UnconnectedState, and then -1 is returned without writing anything.
    if (!QTest::qWaitFor([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        }) ||
        socket.state() != QAbstractSocket::ConnectedState)
        return -1;
    socket.write(request);
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    answer += socket.readAll();
    // Splits the text before the first CRLF on spaces, so "HTTP/1.1 404 Not Found" gives "404" in
    // the second field; an empty answer splits into a single field and yields -1.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    return statusLine.size() > 1 ? statusLine.at(1).toInt() : -1;
}

} // namespace

// Qt Test runs init before every test slot, so each test starts signed out, with Google consent
// granted and an empty request log on the shared service.
class TestGoogleSignIn : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase()
    {
        // QSettings built with no arguments uses the application name, so the settings these tests
        // read and write stay under this name.
        QCoreApplication::setApplicationName(QStringLiteral("tst_googlesignin"));
        service();
    }
    void init()
    {
        // signOut is static, clearing whatever sign-in was remembered so hasPreviousSignIn starts
        // false.
        GoogleSignIn::signOut();
        service().clearRequests();
        service().model().setGoogleConsent(true);
    }

    void codeFlowHandsBackTheCodeVerifierAndRedirect()
    {
        GoogleSignIn client;
        test::Browser browser;
        client.setConfig(test::serviceGoogleConfig());
        client.setBrowserOpener(browser.opener());
        Outcome outcome;
        client.signIn(recordInto(outcome));
        // signIn returns with the loopback listener waiting; the browser's redirect is handled
        // later by the event loop, which QTRY_COMPARE keeps turning.
        QVERIFY(client.isWaitingForRedirect());
        QTRY_COMPARE(outcome.calls, 1);

        QVERIFY(!outcome.error);
        QVERIFY(outcome.user);
        const GoogleUser &user = *outcome.user;
        QVERIFY(user.serverAuthCode && !user.serverAuthCode->isEmpty());
        // The code flow hands back only the server auth code, never an ID token or a profile.
        QVERIFY(!user.idToken && !user.profile);
        // 43 characters is the shortest verifier length PKCE allows.
        QCOMPARE(user.codeVerifier.size(), 43);
        QVERIFY(user.redirectUri.startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(!client.isWaitingForRedirect());
        // The page waits for the service's verdict on the code before it
        // says "Signed in"; only then is the sign-in remembered.
        QTest::qWait(100);
        // An empty redirectStatus means the browser's request to the listener has not been
        // answered yet.
        QVERIFY(browser.redirectStatus.isEmpty());
        QVERIFY(!GoogleSignIn::hasPreviousSignIn());
        // Reporting that the service accepted the code releases the held redirect with a 200
        // "Signed in" page and marks the sign-in as remembered.
        client.finishBrowserPage(true);
        QTRY_COMPARE(browser.redirectStatus, QList<int>{200});
        QCOMPARE(browser.redirectPages, QStringList{QStringLiteral("Signed in")});
        QVERIFY(GoogleSignIn::hasPreviousSignIn());

        // What the browser was sent to: the configured client, the loopback
        // redirect, the S256 challenge of the verifier and a fresh state.
        QCOMPARE(browser.opened.size(), 1);
        const QUrl opened = browser.opened.first();
        // Dropping the query leaves the bare endpoint, which must equal the configured one.
        QCOMPARE(opened.adjusted(QUrl::RemoveQuery), test::serviceGoogleConfig().authorizationEndpoint);
        QCOMPARE(queryValue(opened, "client_id"), QStringLiteral("tessary-test-client"));
        QCOMPARE(queryValue(opened, "response_type"), QStringLiteral("code"));
        QCOMPARE(queryValue(opened, "redirect_uri"), user.redirectUri);
        // The challenge sent must be the S256 transform of exactly the verifier handed back to the
        // caller.
        QCOMPARE(queryValue(opened, "code_challenge"), pkceChallengeS256(user.codeVerifier));
        QCOMPARE(queryValue(opened, "code_challenge_method"), QStringLiteral("S256"));
        QVERIFY(queryValue(opened, "state").size() >= 32);
        // The browser reached the service's authorization endpoint exactly once for this sign-in.
        QCOMPARE(service().requests(QStringLiteral("/o/oauth2/auth")).size(), 1);

        // A second sign-in uses a new verifier and a new state.
        Outcome second;
        client.signIn(recordInto(second));
        QTRY_COMPARE(second.calls, 1);
        QVERIFY(second.user->codeVerifier != user.codeVerifier);
        QVERIFY(queryValue(browser.opened.at(1), "state") != queryValue(opened, "state"));
    }

    void redirectWithAnotherStateIsRefused_data()
    {
        QTest::addColumn<QString>("state"); // "<none>": no state at all
        QTest::newRow("another state") << QStringLiteral("forged");
        QTest::newRow("no state") << QStringLiteral("<none>");
        QTest::newRow("empty state") << QString();
    }
    void redirectWithAnotherStateIsRefused()
    {
        QFETCH(QString, state);
        GoogleSignIn client;
        test::Browser browser;
        client.setConfig(test::serviceGoogleConfig());
        client.setBrowserOpener(browser.opener());
        browser.tamper = [state](const QUrl &redirect) {
            QUrl forged = redirect;
            QUrlQuery query(forged);
            query.removeAllQueryItems(QStringLiteral("state"));
            if (state != QLatin1String("<none>"))
                query.addQueryItem(QStringLiteral("state"), state);
            forged.setQuery(query);
            return forged;
        };
        Outcome outcome;
        client.signIn(recordInto(outcome));
        QTRY_COMPARE(browser.redirectStatus.size(), 1);
        // A mismatched state is answered 400, the completion is not called, and the listener stays
        // open for the genuine redirect.
        QCOMPARE(browser.redirectStatus.first(), 400);
        QCOMPARE(outcome.calls, 0);
        QVERIFY(client.isWaitingForRedirect());
        QVERIFY(!GoogleSignIn::hasPreviousSignIn());

        // The sign-in still waits for its own answer.
        browser.tamper = {};
        // With tampering cleared, replaying the original authorization URL makes the service
        // redirect again with the true state, which completes the waiting sign-in.
        QVERIFY(browser.opener()(browser.opened.first()));
        QTRY_COMPARE(outcome.calls, 1);
        QVERIFY(outcome.user && outcome.user->serverAuthCode);
    }

    void listenerAnswersOnlyItsRedirect_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Only the listener's root path counts as the redirect; any other path gets 404.
        QTest::newRow("other path") << QByteArray("GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n") << 404;
        QTest::newRow("POST") << QByteArray("POST /?code=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 400;
        QTest::newRow("garbage") << QByteArray("hello\r\n\r\n") << 400;
        // Twenty thousand bytes with no line end must be refused rather than buffered without
        // limit.
        QTest::newRow("too large") << QByteArray("GET /?x=" + QByteArray(20000, 'a')) << 400;
        // %STATE% is replaced in the test with the real state, so this request fails only because
        // it has no code.
        QTest::newRow("right state, no code") << QByteArray("GET /?state=%STATE% HTTP/1.1\r\n\r\n") << 400;
    }
    void listenerAnswersOnlyItsRedirect()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        GoogleSignIn client;
        QUrl opened;
        client.setConfig(test::serviceGoogleConfig());
        // The opener records the URL but never follows it, so the raw request below is the only
        // thing the listener receives.
        client.setBrowserOpener([&opened](const QUrl &url) {
            opened = url;
            return true;
        });
        Outcome outcome;
        client.signIn(recordInto(outcome));
        // Percent-encoding keeps the state safe inside a request line; rows without the
        // placeholder pass through unchanged.
        request.replace("%STATE%", QUrl::toPercentEncoding(queryValue(opened, "state")));
        QCOMPARE(rawStatus(client.redirectPort(), request), status);
        // No refused request may finish the sign-in or stop the listener waiting.
        QCOMPARE(outcome.calls, 0);
        QVERIFY(client.isWaitingForRedirect());
    }

    void deniedConsentEndsWithoutAResult()
    {
        // With consent refused, the service redirects back with an access_denied error, which the
        // client reports as googleErrorCanceled.
        service().model().setGoogleConsent(false);
        GoogleSignIn client;
        test::Browser browser;
        client.setConfig(test::serviceGoogleConfig());
        client.setBrowserOpener(browser.opener());
        Outcome outcome;
        client.signIn(recordInto(outcome));
        QTRY_COMPARE(outcome.calls, 1);
        QVERIFY(!outcome.user);
        QCOMPARE(outcome.error->code, googleErrorCanceled);
        QVERIFY(outcome.error->description.contains(QStringLiteral("access_denied")));
        QVERIFY(!client.isWaitingForRedirect());
        QVERIFY(!GoogleSignIn::hasPreviousSignIn());
    }

    void unusableSettingsFailAtOnce_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("withOpener");
        // Each row breaks exactly one requirement: an empty client id, an endpoint that is not
        // https, or no way to open a browser.
        QTest::newRow("no client id") << QString() << QStringLiteral("https://example.com/auth") << true;
        QTest::newRow("plain http endpoint")
            << QStringLiteral("c") << QStringLiteral("http://example.com/auth") << true;
        QTest::newRow("no browser") << QStringLiteral("c") << QStringLiteral("https://example.com/auth") << false;
    }
    void unusableSettingsFailAtOnce()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, endpoint);
        QFETCH(bool, withOpener);
        GoogleSignIn client;
        client.setConfig(GoogleSignInConfig{clientId, QUrl(endpoint), QStringLiteral("openid")});
        int opened = 0;
        if (withOpener)
            client.setBrowserOpener([&opened](const QUrl &) { return ++opened > 0; });
        Outcome outcome;
        client.signIn(recordInto(outcome));
        // Compared without QTRY: bad settings make signIn call the completion before it returns.
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.user);
        QCOMPARE(outcome.error->code, googleErrorUnknown);
        QCOMPARE(opened, 0);
        QVERIFY(!client.isWaitingForRedirect());
    }

    void settingsConfigureTheFlow()
    {
        QSettings settings;
        // With both keys removed, fromSettings has to fall back to its built-in defaults.
        settings.remove(keyGoogleClientId);
        settings.remove(keyGoogleAuthorizationEndpoint);
        GoogleSignInConfig config = GoogleSignInConfig::fromSettings();
        QVERIFY(config.clientId.isEmpty()); // no client is built in
        QCOMPARE(config.authorizationEndpoint.host(), QStringLiteral("accounts.google.com"));
        settings.setValue(keyGoogleClientId, QStringLiteral("id-1"));
        // A stored endpoint replaces the default outright, here pointing at a loopback address.
        settings.setValue(keyGoogleAuthorizationEndpoint, QStringLiteral("https://127.0.0.1:1/auth"));
        config = GoogleSignInConfig::fromSettings();
        QCOMPARE(config.clientId, QStringLiteral("id-1"));
        QCOMPARE(config.authorizationEndpoint, QUrl(QStringLiteral("https://127.0.0.1:1/auth")));
    }

    void previousSignInIsRestoredUntilSignOut()
    {
        GoogleSignIn client;
        Outcome restored;
        // With nothing remembered, restorePreviousSignIn answers at once with
        // googleErrorNoPreviousSignIn.
        client.restorePreviousSignIn(recordInto(restored));
        QCOMPARE(restored.calls, 1);
        QVERIFY(!restored.user);
        QCOMPARE(restored.error->code, googleErrorNoPreviousSignIn);

        test::Browser browser;
        client.setConfig(test::serviceGoogleConfig());
        client.setBrowserOpener(browser.opener());
        Outcome signedIn;
        client.signIn(recordInto(signedIn));
        QTRY_COMPARE(signedIn.calls, 1);

        // A code counts as a sign-in only once the service has redeemed it.
        client.restorePreviousSignIn(recordInto(restored));
        QCOMPARE(restored.calls, 2);
        QCOMPARE(restored.error->code, googleErrorNoPreviousSignIn);
        // A code the service rejected does not make a remembered sign-in; only the later true call
        // does.
        client.finishBrowserPage(false);
        QVERIFY(!GoogleSignIn::hasPreviousSignIn());
        client.finishBrowserPage(true);

        client.restorePreviousSignIn(recordInto(restored));
        QCOMPARE(restored.calls, 3);
        QVERIFY(restored.user && !restored.error);
        QVERIFY(!restored.user->serverAuthCode); // nothing of the code is kept

        GoogleSignIn::signOut();
        client.restorePreviousSignIn(recordInto(restored));
        QCOMPARE(restored.error->code, googleErrorNoPreviousSignIn);
    }

    void newSignInCancelsTheWaitingOne()
    {
        GoogleSignIn client;
        client.setConfig(test::serviceGoogleConfig());
        client.setBrowserOpener([](const QUrl &) { return true; });
        Outcome first;
        // The opener reports success without following the URL, so the first sign-in stays waiting
        // on its listener.
        client.signIn(recordInto(first));
        // The first listener's port is kept so the test can show afterwards that it has been
        // closed.
        const quint16 port = client.redirectPort();
        Outcome second;
        // Starting a new sign-in cancels the waiting one on the spot: the first completion gets
        // googleErrorCanceled while the second has not been called.
        client.signIn(recordInto(second));
        QCOMPARE(first.calls, 1);
        QCOMPARE(first.error->code, googleErrorCanceled);
        QCOMPARE(second.calls, 0);
        // The second sign-in has a listener of its own open.
        QVERIFY(client.redirectPort() != 0);
        QTRY_COMPARE(rawStatus(port, "GET / HTTP/1.1\r\n\r\n"), -1); // the first listener is closed
    }
};

TSY_TEST_MAIN(TestGoogleSignIn)
#include "tst_googlesignin.moc"
