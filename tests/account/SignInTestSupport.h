#pragma once

#include "LogCapture.h"
#include "TestService.h"
#include "UserInput.h"
#include "platform/GoogleSignIn.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace tsy::test
{

// The loopback service of this test process (accounttest::service()),
// started on first use, with the client pointed at it.
testservice::TestService &service();

// The Google sign-in settings pointing at the service's authorization endpoint.
GoogleSignInConfig serviceGoogleConfig();

// Plays the user's browser for the Google sign-in: fetches the authorization
// page (trusting the service's CA), and follows its redirect to the loopback
// listener, as a browser would after the user's consent. `tamper` may change
// that redirect first (someone else's answer arriving at the listener).
class Browser
{
  public:
    Browser();
    GoogleSignIn::BrowserOpener opener();
    // Fetches a URL (no redirects followed): the status; -1 on a transport failure.
    int fetch(const QUrl &url, QByteArray *location = nullptr);

    std::function<QUrl(const QUrl &)> tamper;
    QList<QUrl> opened;        // every URL the sign-in opened
    QList<int> redirectStatus; // the listener's status for each redirect followed
    QStringList redirectPages; // the title of the page the listener answered, for each

  private:
    void follow(const QUrl &url);
    QNetworkAccessManager m_network;
    QSslConfiguration m_ssl;
};

} // namespace tsy::test

namespace tsy
{
class OnBoarding;
class OnBoardingSheet;
class StorageContentView;
class ToastOverlay;
class TsyApp;
} // namespace tsy

namespace tsy::test
{

// Starts the program's shell once for the test process (sync engine, Google
// sign-out), with the Google settings pointing at the service and the
// browser played by `browser`.
void startApplicationServices(Browser &browser);

// A signed-out application with its first storage window open and the
// sign-in sheet on screen (the real sign-in screen in it).
struct SignedOutApp {
    std::unique_ptr<TsyApp> app;
    StorageContentView *storage = nullptr;
    OnBoardingSheet *sheet = nullptr;
    OnBoarding *screen = nullptr;

    SignedOutApp();
    ~SignedOutApp();
    bool open();
};

// The titles of the toasts an overlay shows now.
QStringList toastTitles(const ToastOverlay *overlay);

} // namespace tsy::test
