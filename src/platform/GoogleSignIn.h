#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tsy
{

// Who signed in. The service redeems the authorization code itself, so this
// client never sees an ID token or a profile: those stay absent, and the
// server auth code (with the PKCE verifier and the redirect URI it was issued
// for) is what a sign-in yields.
struct GoogleProfile {
    std::optional<QString> name;
    std::optional<QString> givenName;
    std::optional<QString> familyName;
    std::optional<QString> email;
};

struct GoogleUser {
    std::optional<QString> userId;
    std::optional<QString> idToken;
    std::optional<GoogleProfile> profile;
    std::optional<QString> serverAuthCode;
    QString codeVerifier;
    QString redirectUri;
};

struct GoogleSignInError {
    int code = 0;
    QString description;
};

// Why a Google sign-in ended without an account.
inline constexpr int googleErrorUnknown = -1;
inline constexpr int googleErrorNoPreviousSignIn = -4; // the secret store holds no previous sign-in
inline constexpr int googleErrorCanceled = -5;         // stopped: Google's page said no, or a newer sign-in began
inline constexpr int googleErrorTimedOut = -1001;      // the browser brought no answer in time

// Where the browser goes and for which client. Settings, so that no client is
// built in and tests point the flow at the loopback test service.
struct GoogleSignInConfig {
    QString clientId;
    QUrl authorizationEndpoint;
    QString scope;

    // From the settings "googleClientId" and "googleAuthorizationEndpoint"
    // (default Google's own endpoint); the client id has no default.
    static GoogleSignInConfig fromSettings();
};
inline const QString keyGoogleClientId = QStringLiteral("googleClientId");
inline const QString keyGoogleAuthorizationEndpoint = QStringLiteral("googleAuthorizationEndpoint");
inline const QString keyGooglePreviousSignIn = QStringLiteral("googlePreviousSignIn");

// The Google account sign-in client: the OAuth 2.0 authorization-code flow
// with PKCE in the user's browser. signIn() listens on 127.0.0.1 (any free
// port), opens the authorization endpoint through the browser opener and
// waits for the redirect; a redirect whose state is not the one sent is
// refused and the wait goes on. The browser's page for a redirect with a
// code waits until the caller says whether the service redeemed the code
// (finishBrowserPage): only then does it say "Signed in", and only then is the
// previous sign-in recorded. Lives on the main thread; completions run there.
class GoogleSignIn : public QObject
{
    Q_OBJECT
  public:
    using Completion = std::function<void(std::optional<GoogleUser>, std::optional<GoogleSignInError>)>;
    // Shows the URL to the user (the system browser); false when it could not.
    using BrowserOpener = std::function<bool(const QUrl &url)>;

    // How long a started sign-in waits for the browser's redirect.
    static constexpr int redirectTimeoutMs = 5 * 60 * 1000;

    explicit GoogleSignIn(QObject *parent = nullptr);
    ~GoogleSignIn() override;

    // The process's client (created on first use, on the main thread).
    static GoogleSignIn &shared();

    void setBrowserOpener(BrowserOpener opener);
    // How long a sign-in waits for the redirect (redirectTimeoutMs unless set).
    void setRedirectTimeout(int ms) { m_redirectTimeoutMs = ms; }
    // Settings are read at each sign-in unless a configuration is set here.
    void setConfig(std::optional<GoogleSignInConfig> config);

    // Whether a client id is set: without one there is no Google sign-in.
    bool isConfigured() const;

    // Interactive sign-in. A sign-in still waiting is cancelled first.
    void signIn(Completion completion);
    // After a sign-in yielded a code: answers the browser's page ("Signed in",
    // or "Sign-in failed") and, on success, records the previous sign-in.
    void finishBrowserPage(bool signedIn);
    // How long the browser's page waits for finishBrowserPage.
    static constexpr int pageWaitMs = 10 * 60 * 1000;
    // Completes with the previous sign-in when one is stored, else with the
    // error googleErrorNoPreviousSignIn.
    void restorePreviousSignIn(Completion completion);
    // The previous sign-in is kept in the secret store (only that it
    // happened, and when). Forgets it; any thread.
    static void signOut();
    static bool hasPreviousSignIn();

    bool isWaitingForRedirect() const;
    // The listener's port while a sign-in waits (0 otherwise).
    quint16 redirectPort() const;

  private:
    void onNewConnection();
    void onReadable(QTcpSocket *socket);
    void answerRedirect(QTcpSocket *socket, const QByteArray &target);
    void finish(std::optional<GoogleUser> user, std::optional<GoogleSignInError> error);

    BrowserOpener m_opener;
    std::optional<GoogleSignInConfig> m_config;
    QPointer<QTcpServer> m_server;
    QTimer *m_timeout;
    Completion m_completion;
    QString m_state;
    QString m_verifier;
    QString m_redirectUri;
    QPointer<QTcpSocket> m_waitingPage;
    int m_redirectTimeoutMs = redirectTimeoutMs;
};

// PKCE helpers: a fresh verifier of 43 characters from the unreserved set,
// and its S256 challenge (Base64url of SHA-256, no padding).
QString newPkceVerifier();
QString pkceChallengeS256(const QString &verifier);

} // namespace tsy
