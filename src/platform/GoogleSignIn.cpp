/*
 * Runs the browser-based OAuth authorization-code sign-in with PKCE through a loopback HTTP
 * listener. signIn builds the authorization URL with a random state and verifier, starts the
 * redirect timeout and opens the browser. onNewConnection and onReadable collect each request, and
 * answerRedirect checks the path and state before handing the code to finish. finish is the common
 * exit: it stops the timer, drops the listener, clears the state so later redirects are refused,
 * and calls the stored completion. The connection that brought a code stays unanswered until
 * finishBrowserPage or its extended idle timer.
 */
#include "GoogleSignIn.h"

#include "Log.h"
#include "SecretStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <utility>

namespace tsy
{

namespace
{

// A request that still has no blank line after 16 KiB of data is answered with 400 and closed.
constexpr qsizetype maxRequestBytes = 16 * 1024;
// Each connection gets ten seconds in all, not per read, before it is aborted; answerRedirect
// extends this only for the page that brings a code.
constexpr int connectionTimeoutMs = 10000;
const char defaultAuthorizationEndpoint[] = "https://accounts.google.com/o/oauth2/v2/auth";
const char defaultScope[] = "openid email profile";

// Base64url without padding: 24 bytes give 32 characters, and 32 bytes give 43.
QString randomBase64Url(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (char &c : data)
        c = static_cast<char>(random->bounded(256));
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The page the browser shows after the redirect.
QByteArray page(int status, const QString &title, const QString &text)
{
    // Title and text are HTML-escaped; Content-Length is the UTF-8 byte length, and Connection:
    // close matches the disconnect that reply performs.
    const QByteArray body = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                           "<body style=\"font-family:sans-serif;text-align:center;margin-top:80px\">"
                                           "<h2>%1</h2><p>%2</p></body></html>")
                                .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
                                .toUtf8();
    // Any status other than 200 or 404 is labelled Bad Request.
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void reply(QTcpSocket *socket, const QByteArray &bytes)
{
    socket->write(bytes);
    // The socket closes only once the written bytes have gone out; its disconnected signal, wired
    // in onNewConnection, then deletes it.
    socket->disconnectFromHost();
}

} // namespace

GoogleSignInConfig GoogleSignInConfig::fromSettings()
{
    QSettings settings;
    GoogleSignInConfig config;
    config.clientId = settings.value(keyGoogleClientId).toString();
    config.authorizationEndpoint = QUrl(
        settings.value(keyGoogleAuthorizationEndpoint, QString::fromLatin1(defaultAuthorizationEndpoint)).toString());
    // The scope is never read from settings.
    config.scope = QString::fromLatin1(defaultScope);
    return config;
}

QString newPkceVerifier()
{
    return randomBase64Url(32); // 43 characters of [A-Za-z0-9_-]
}

QString pkceChallengeS256(const QString &verifier)
{
    // The Latin-1 conversion keeps the verifier intact because newPkceVerifier yields only ASCII
    // characters.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

GoogleSignIn::GoogleSignIn(QObject *parent) : QObject(parent), m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] {
        finish(std::nullopt, GoogleSignInError{googleErrorTimedOut, QStringLiteral("The sign-in timed out.")});
    });
}

GoogleSignIn::~GoogleSignIn()
{
    // Deletes the listener if it is still alive; the QPointer is null once the deleteLater from
    // finish has run.
    delete m_server.data();
}

bool GoogleSignIn::isConfigured() const
{
    // Without a set configuration, the settings are read again on every call.
    return !m_config.value_or(GoogleSignInConfig::fromSettings()).clientId.isEmpty();
}

void GoogleSignIn::finishBrowserPage(bool signedIn)
{
    // The sign-in time is recorded even when no browser page is waiting.
    if (signedIn)
        SecretStore::write(keyGooglePreviousSignIn, QString::number(QDateTime::currentMSecsSinceEpoch()));
    // Taking the page out means that a second call finds no socket and answers nothing.
    QTcpSocket *socket = std::exchange(m_waitingPage, nullptr).data();
    if (!socket)
        return;
    if (signedIn)
        reply(socket,
              page(200, QStringLiteral("Signed in"), QStringLiteral("You can close this page and return to Tessary.")));
    else
        reply(socket, page(200, QStringLiteral("Sign-in failed"),
                           QStringLiteral("Tessary could not sign you in. You can close this page and try again.")));
}

GoogleSignIn &GoogleSignIn::shared()
{
    // Parented to the application object, so it is deleted along with it; it is built on the first
    // call only.
    static GoogleSignIn *instance = [] {
        auto *client = new GoogleSignIn(QCoreApplication::instance());
        return client;
    }();
    return *instance;
}

void GoogleSignIn::setBrowserOpener(BrowserOpener opener)
{
    m_opener = std::move(opener);
}

void GoogleSignIn::setConfig(std::optional<GoogleSignInConfig> config)
{
    m_config = std::move(config);
}

bool GoogleSignIn::isWaitingForRedirect() const
{
    return m_server && m_server->isListening();
}

quint16 GoogleSignIn::redirectPort() const
{
    return isWaitingForRedirect() ? m_server->serverPort() : 0;
}

void GoogleSignIn::signIn(Completion completion)
{
    // The earlier caller's completion gets googleErrorCanceled and its listener is closed before
    // the new attempt begins.
    if (isWaitingForRedirect())
        finish(std::nullopt, GoogleSignInError{googleErrorCanceled, QStringLiteral("A new sign-in was started.")});

    const GoogleSignInConfig config = m_config.value_or(GoogleSignInConfig::fromSettings());
    // An empty completion makes these early failures silent; none of them stores the completion or
    // opens a listener.
    auto fail = [&](const QString &text) {
        if (completion)
            completion(std::nullopt, GoogleSignInError{googleErrorUnknown, text});
    };
    if (config.clientId.isEmpty())
        return fail(QStringLiteral("Google sign-in has no client id (setting \"googleClientId\")."));
    if (!config.authorizationEndpoint.isValid() || config.authorizationEndpoint.scheme() != QLatin1String("https"))
        return fail(QStringLiteral("The Google authorization endpoint is not an https URL."));
    if (!m_opener)
        return fail(QStringLiteral("No browser to sign in with."));

    auto *server = new QTcpServer(this);
    // Port 0 lets the system choose a free port, which the redirect URI then names.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        const QString text = server->errorString();
        delete server;
        return fail(QStringLiteral("Cannot listen for the sign-in redirect: ") + text);
    }
    connect(server, &QTcpServer::newConnection, this, &GoogleSignIn::onNewConnection);
    m_server = server;
    m_completion = std::move(completion);
    m_state = randomBase64Url(24);
    m_verifier = newPkceVerifier();
    m_redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(server->serverPort());

    QUrl url = config.authorizationEndpoint;
    QUrlQuery query(url);
    // Each value is percent-encoded first, so the spaces in the default scope go out as %20.
    const auto add = [&query](const char *key, const QString &value) {
        query.addQueryItem(QString::fromLatin1(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("client_id", config.clientId);
    add("redirect_uri", m_redirectUri);
    add("response_type", QStringLiteral("code"));
    add("scope", config.scope);
    add("state", m_state);
    add("code_challenge", pkceChallengeS256(m_verifier));
    add("code_challenge_method", QStringLiteral("S256"));
    url.setQuery(query);

    // The timeout starts before the browser opens; if the opener fails, finish still closes the
    // listener and reports the error.
    m_timeout->start(m_redirectTimeoutMs);
    qCDebug(lcMain, "GoogleSignIn: waiting for the browser on port %u", server->serverPort());
    if (!m_opener(url))
        finish(std::nullopt, GoogleSignInError{googleErrorUnknown, QStringLiteral("The browser could not be opened.")});
}

void GoogleSignIn::restorePreviousSignIn(Completion completion)
{
    if (!completion)
        return;
    if (!hasPreviousSignIn()) {
        completion(
            std::nullopt,
            GoogleSignInError{googleErrorNoPreviousSignIn,
                              QStringLiteral("The user has not signed in before or they have since signed out.")});
        return;
    }
    // What is kept of a sign-in is only that it happened: the service holds
    // the account, so there is no profile to give back.
    completion(GoogleUser{}, std::nullopt);
}

void GoogleSignIn::signOut()
{
    SecretStore::remove(keyGooglePreviousSignIn);
}

bool GoogleSignIn::hasPreviousSignIn()
{
    // Any non-empty stored value counts as a previous sign-in.
    return !SecretStore::read(keyGooglePreviousSignIn).isEmpty();
}

void GoogleSignIn::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(this); // so that the answer still goes out when the listener closes
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Named so that answerRedirect can find this timer and extend it for the page that waits
        // on a code.
        auto *idle = new QTimer(socket);
        idle->setObjectName(QStringLiteral("idleTimeout"));
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        idle->start(connectionTimeoutMs);
    }
}

void GoogleSignIn::onReadable(QTcpSocket *socket)
{
    // The bytes of an incomplete request are kept in the socket's "request" property between
    // reads.
    QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    if (buffer.size() > maxRequestBytes)
        return reply(socket, page(400, QStringLiteral("Sign-in failed"), QStringLiteral("The request is too large.")));
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("request", buffer);
        return;
    }
    // Only the first line is parsed: a request such as "GET /?state=s&code=c HTTP/1.1" splits into
    // exactly three parts (method, target and version), and the headers are ignored.
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine.at(0) != "GET")
        return reply(socket, page(400, QStringLiteral("Sign-in failed"), QStringLiteral("Unexpected request.")));
    answerRedirect(socket, requestLine.at(1));
}

void GoogleSignIn::answerRedirect(QTcpSocket *socket, const QByteArray &target)
{
    const QUrl url(QString::fromLatin1(target), QUrl::StrictMode);
    // Only the root path is served, so a browser's follow-up request for /favicon.ico gets a 404
    // without touching the sign-in.
    if (!url.isValid() || url.path() != QLatin1String("/"))
        return reply(socket, page(404, QStringLiteral("Not found"), QString()));
    const QUrlQuery query(url);
    const auto value = [&query](const char *key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    // A redirect that does not carry the state this sign-in sent was not
    // asked for by it (another page, or someone else's code): refuse it.
    if (value("state") != m_state || m_state.isEmpty()) {
        qCWarning(lcMain, "GoogleSignIn: a redirect with a wrong state was refused");
        return reply(socket, page(400, QStringLiteral("Sign-in failed"),
                                  QStringLiteral("This sign-in link does not belong to the sign-in in progress.")));
    }
    // Google's refusal ends the sign-in at once, and the page gets its final answer here rather
    // than waiting for finishBrowserPage.
    if (query.hasQueryItem(QStringLiteral("error"))) {
        const QString error = value("error");
        reply(socket, page(200, QStringLiteral("Sign-in cancelled"),
                           QStringLiteral("You can close this page and return to Tessary.")));
        return finish(std::nullopt, GoogleSignInError{googleErrorCanceled, QStringLiteral("Google: ") + error});
    }
    const QString code = value("code");
    // A matching state without a code is refused but does not end the sign-in, so the redirect
    // timeout still applies.
    if (code.isEmpty())
        return reply(socket,
                     page(400, QStringLiteral("Sign-in failed"), QStringLiteral("The answer carries no code.")));

    // The page waits for the service's verdict on the code.
    if (m_waitingPage)
        reply(m_waitingPage, page(200, QStringLiteral("Sign-in failed"), QStringLiteral("A newer sign-in answered.")));
    m_waitingPage = socket;
    // The page's idle timer restarts with pageWaitMs, so the socket stays open while the service
    // redeems the code.
    if (auto *idle = socket->findChild<QTimer *>(QStringLiteral("idleTimeout")))
        idle->start(pageWaitMs);
    // The code travels with the verifier and redirect URI it was issued for, because redeeming it
    // needs all three.
    GoogleUser user;
    user.serverAuthCode = code;
    user.codeVerifier = m_verifier;
    user.redirectUri = m_redirectUri;
    finish(user, std::nullopt);
}

void GoogleSignIn::finish(std::optional<GoogleUser> user, std::optional<GoogleSignInError> error)
{
    m_timeout->stop();
    if (m_server) {
        m_server->close();
        // close() stops listening at once, so isWaitingForRedirect turns false now; the object
        // itself is deleted later, and m_server then reads null.
        m_server->deleteLater();
    }
    // Cleared so that every later redirect for this attempt fails the state check.
    m_state.clear();
    // Taken out before the call, so the completion runs at most once, even if it starts a new
    // sign-in that sets m_completion again.
    Completion completion = std::exchange(m_completion, {});
    if (completion)
        completion(std::move(user), std::move(error));
}

} // namespace tsy
