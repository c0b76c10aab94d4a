/*
 * Supplies the sign-in tests with a scripted browser and a signed-out application wired to the
 * loopback test service. Browser::opener gives GoogleSignIn a callback that records each URL and
 * follows it on the next event-loop turn. fetch gets the authorization page without following
 * redirects; on a 302, follow sends a second request to the Location, which tamper may rewrite,
 * and records the listener's status and page title when it answers. startApplicationServices must
 * run before SignedOutApp::open, because it starts the shell, writes the Google settings and
 * installs the opener.
 */
#include "SignInTestSupport.h"

#include "AccountTestSupport.h"

#include <QMutex>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QWidget>
#include <QtTest>

namespace tsy::test
{

testservice::TestService &service()
{
    return accounttest::service();
}

GoogleSignInConfig serviceGoogleConfig()
{
    GoogleSignInConfig config;
    config.clientId = QStringLiteral("tessary-test-client");
    config.authorizationEndpoint = QUrl(service().url() + QStringLiteral("/o/oauth2/auth"));
    config.scope = QStringLiteral("openid email profile");
    return config;
}

Browser::Browser() : m_ssl(QSslConfiguration::defaultConfiguration())
{
    // The process's default CAs stay and the service's CA is added, so fetch can reach the HTTPS
    // service.
    m_ssl.addCaCertificates(QSslCertificate::fromPath(service().caFile()));
}

GoogleSignIn::BrowserOpener Browser::opener()
{
    // The callback captures this, so the Browser must outlive every sign-in that holds the opener;
    // returning true tells the sign-in the page was opened.
    return [this](const QUrl &url) {
        opened << url;
        // A browser opens the page after the call returns.
        QTimer::singleShot(0, &m_network, [this, url] { follow(url); });
        return true;
    };
}

int Browser::fetch(const QUrl &url, QByteArray *location)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    // Manual redirects keep the 302 and its Location header for the caller instead of following
    // them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    // A reply that has already finished skips the wait; otherwise it waits at most 10 s and gives
    // -1 on timeout.
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !done.wait(10000))
        return -1;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (location)
        *location = reply->rawHeader("Location");
    reply->deleteLater();
    // A reply with no HTTP status, as after a transport error, gives -1.
    return status.isValid() ? status.toInt() : -1;
}

void Browser::follow(const QUrl &url)
{
    QByteArray location;
    // Any other status, including -1, ends the flow with nothing recorded, so redirectStatus and
    // redirectPages can end up shorter than opened.
    if (fetch(url, &location) != 302)
        return;
    QUrl redirect(QString::fromUtf8(location));
    if (tamper)
        redirect = tamper(redirect);
    // The listener may keep its page open until the sign-in ends: the
    // browser waits for it without holding up anything else.
    QNetworkRequest request(redirect);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A zero transfer timeout turns the timeout off, so a listener that keeps its page open is
    // never aborted.
    request.setTransferTimeout(0);
    QNetworkReply *reply = m_network.get(request);
    // Results arrive asynchronously, so tests must wait for redirectStatus to grow before reading
    // it.
    QObject::connect(reply, &QNetworkReply::finished, &m_network, [this, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        static const QRegularExpression title(QStringLiteral("<title>(.*)</title>"));
        // A page without a title adds an empty string, so both lists always grow together.
        redirectPages << title.match(QString::fromUtf8(reply->readAll())).captured(1);
        redirectStatus << (status.isValid() ? status.toInt() : -1);
        reply->deleteLater();
    });
}

} // namespace tsy::test

#include "account/OnBoarding.h"
#include "app/AppDelegate.h"
#include "app/RootViews.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/StorageUser.h"

#include <QSettings>

namespace tsy::test
{

void startApplicationServices(Browser &browser)
{
    // The call comes first so the loopback service is running before the shell launches.
    service();
    // The static runs applicationDidFinishLaunching once per process, while the settings and
    // opener are rewritten on every call, so a later Browser replaces the earlier one's opener.
    static const bool started = [] {
        AppDelegate::applicationDidFinishLaunching();
        return true;
    }();
    Q_UNUSED(started);
    QSettings settings;
    settings.setValue(keyGoogleClientId, serviceGoogleConfig().clientId);
    settings.setValue(keyGoogleAuthorizationEndpoint, serviceGoogleConfig().authorizationEndpoint.toString());
    GoogleSignIn::shared().setBrowserOpener(browser.opener());
}

SignedOutApp::SignedOutApp() = default;
SignedOutApp::~SignedOutApp() = default;

bool SignedOutApp::open()
{
    // An empty app token makes the application start signed out.
    StorageUser().setAppToken(QString());
    TsyApp::Options options;
    options.screens.onBoarding = makeOnBoarding;
    app = std::make_unique<TsyApp>(std::move(options));
    app->start();
    // If the first main window's root view is not a StorageContentView, storage is null and open
    // fails.
    storage = qobject_cast<StorageContentView *>(app->windows().mainWindows().first()->rootView());
    if (!storage || !QTest::qWaitFor([this] { return storage->signInSheet() && storage->signInSheet()->isVisible(); }))
        return false;
    sheet = storage->signInSheet();
    screen = sheet->findChild<OnBoarding *>();
    return screen != nullptr;
}

QStringList toastTitles(const ToastOverlay *overlay)
{
    QStringList titles;
    for (const ToastBanner *banner : overlay->visibleBanners())
        titles << banner->title();
    return titles;
}

} // namespace tsy::test
