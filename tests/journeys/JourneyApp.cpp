#include "JourneyApp.h"

#include "app/AppDelegate.h"
#include "app/RootViews.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "app/main/Screens.h"
#include "store/SyncRequest.h"

#include <QApplication>

namespace tsy::journey
{

bool JourneyService::start()
{
    // The program's identity names its settings and secrets: set before any is written.
    startUpOnce();
    return service.isRunning();
}

void JourneyService::signInApp()
{
    if (userId.isEmpty())
        userId = service.model().createAccount(email, password, QStringLiteral("Walker")).userId;
    StorageUser user;
    user.setAppToken(service.model().signIn(userId));
    user.setUid(userId);
}

void startUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    configureApplicationIdentity();
    AppDelegate::applicationDidFinishLaunching();
}

JourneyApp::JourneyApp(JourneyService &service)
    : m_service(&service), m_gatewaysBefore(int(service.service.gatewayConnections().size())),
      m_syncsBefore(service.service.requests(QStringLiteral("/api/sync_notes")).size())
{
    start();
}

JourneyApp::JourneyApp()
{
    start();
}

void JourneyApp::start()
{
    startUpOnce();
    // A new start of the program: nothing of an earlier run's sign-out (which
    // holds sync requests until the process ends) is left.
    setSyncRequestsHeld(false);
    TsyApp::Options options;
    registerScreens(options);
    m_app = std::make_unique<TsyApp>(std::move(options));
    m_app->start();
}

JourneyApp::~JourneyApp()
{
    drainWorkQueues();
    m_app->quit();
}

MainGroupWindow *JourneyApp::storageWindow() const
{
    const QList<MainGroupWindow *> windows = m_app->windows().mainWindows();
    if (windows.isEmpty())
        return nullptr;
    MainGroupWindow *window = windows.first();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

OnBoardingSheet *JourneyApp::signInSheet() const
{
    const QList<MainGroupWindow *> windows = m_app->windows().mainWindows();
    auto *content = windows.isEmpty() ? nullptr : qobject_cast<StorageContentView *>(windows.first()->rootView());
    OnBoardingSheet *sheet = content ? content->signInSheet() : nullptr;
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

AppWindow *JourneyApp::openSettings(MainGroupWindow *window) const
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    AppWindow *settings = nullptr;
    return QTest::qWaitFor([&] { return (settings = m_app->windows().settingsWindow()) && settings->isVisible(); })
               ? settings
               : nullptr;
}

bool JourneyApp::settle(int timeoutMs) const
{
    if (!m_service)
        return drainWorkQueues(timeoutMs);
    testservice::TestService &service = m_service->service;
    // The window's gateway connection starts a sync of its own; once it has
    // been asked and answered, nothing else is on its way.
    return service.waitForGatewayConnections(m_gatewaysBefore + 1, timeoutMs) &&
           service.waitForRequests(QStringLiteral("/api/sync_notes"), m_syncsBefore + 1, timeoutMs) &&
           drainWorkQueues(timeoutMs);
}

} // namespace tsy::journey
