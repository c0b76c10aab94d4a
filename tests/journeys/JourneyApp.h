#pragma once

// The journeys' start-up: the loopback test service in this process and the
// application started as the `tessary` program starts it (identity, delegate,
// the registered screens, the first storage window).

#include "AccountTestSupport.h"
#include "SyncTestSupport.h"
#include "app/TsyApp.h"
#include "app/Windows.h"

#include <QPointer>
#include <memory>

namespace tsy
{
class OnBoardingSheet;
}

namespace tsy::journey
{

using namespace synctest;

// The loopback test service (the one the account tests start) with one
// account of its own.
struct JourneyService {
    testservice::TestService &service = accounttest::service();
    QString email = QStringLiteral("walker@example.com");
    QString password = QStringLiteral("first-secret");
    QString userId;

    bool start();
    // Stores the account's token as the app's sign-in (what the sign-in
    // screens leave behind).
    void signInApp();
};

// Runs the program's start-up once per process (the delegate's background
// work lives as long as the process).
void startUpOnce();

// One run of the application, as the program runs it.
class JourneyApp
{
  public:
    explicit JourneyApp(JourneyService &service);
    // A run against a service of another process (TSY_SERVICE_URL): settle() waits for nothing.
    JourneyApp();
    ~JourneyApp();
    TsyApp &app() const { return *m_app; }
    // The first storage window, shown and active.
    MainGroupWindow *storageWindow() const;
    // Waits until the start-up's gateway connection and the sync it starts are done.
    bool settle(int timeoutMs = 20000) const;
    // The sign-in sheet shown over the first storage window, or null.
    OnBoardingSheet *signInSheet() const;
    // Opens the settings from `window` as the user does (Ctrl+, with the
    // window active): the settings window once shown, or null.
    AppWindow *openSettings(MainGroupWindow *window) const;

  private:
    void start();
    JourneyService *m_service = nullptr;
    int m_gatewaysBefore = 0;
    qsizetype m_syncsBefore = 0;
    std::unique_ptr<TsyApp> m_app;
};

// Waits for a widget of that type under the parent to be visible.
template <class W> W *waitForVisible(QObject *parent, int timeoutMs = 10000)
{
    W *found = nullptr;
    testservice::TestService::waitUntil(
        [&] {
            found = parent->findChild<W *>();
            return found && found->isVisible();
        },
        timeoutMs);
    return found && found->isVisible() ? found : nullptr;
}

} // namespace tsy::journey
