/*
 * Builds and holds the process-wide objects, falling back to the shared store, analytics and
 * settings instances when Options leaves them null. It hands each window, by its kind, the subset
 * of them that kind may use. Windows are made by the WindowManager, constructed last with this
 * object. Locking follows both the leaving-account status and every change to the set of windows.
 * Quitting goes through m_quitAction, which the windows also receive.
 */
#include "TsyApp.h"

#include "Appearance.h"
#include "ExitWithoutSaving.h"
#include "GlobalViewModels.h"
#include "KeysToSheets.h"
#include "LeavingLock.h"
#include "NoteLinkLimits.h"
#include "QuitFromSheets.h"
#include "ReturnPressesButton.h"
#include "WindowManager.h"
#include "Windows.h"
#include "platform/Analytics.h"
#include "platform/Log.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "sync/ViewModelGw.h"

#include <QApplication>
#include <QPointer>

namespace tsy
{

TsyApp::TsyApp(Options options, QObject *parent)
    : QObject(parent), m_screens(withPlaceholders(std::move(options.screens))), m_hooks(std::move(options.hooks)),
      m_store(options.store ? options.store : &PersistenceController::shared()),
      m_analytics(options.analytics ? options.analytics : &Analytics::shared()),
      m_settings(options.settings ? options.settings : &SettingsNotifier::shared()),
      m_vmGw(std::make_unique<ViewModelGw>()), m_vmGlobalDragging(std::make_unique<ViewModelGlobalDragging>()),
      m_vmGlobal(std::make_unique<ViewModelGlobal>()),
      m_vmGlobalShowOnboarding(std::make_unique<ViewModelGlobalShowOnboarding>()),
      m_appearance(std::make_unique<Appearance>()), m_windows(std::make_unique<WindowManager>(*this))
{
    // Starts the clock read by secondsSinceFirstLaunch, which runs until markMainContentAppeared
    // restarts it.
    m_sinceFirstLaunch.start();
    new ReturnPressesButton(this);
    // Called from timers that may outlive the application object.
    m_quitAction = [application = QPointer<TsyApp>(this)] {
        if (application)
            application->quit();
    };
    new QuitFromSheets([this] { askToQuit(); }, this);
    new KeysToSheets(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TsyApp::onApplicationStateChanged);
    // Windows opened while the account is being left are locked too.
    connect(m_vmGlobal.get(), &ViewModelGlobal::leavingAccountChanged, this, &TsyApp::lockWindowsWhileLeaving);
    connect(m_windows.get(), &WindowManager::windowsChanged, this, [this] {
        // An empty leaving status means no account is being left, so a newly opened window needs
        // no lock.
        if (!m_vmGlobal->leavingAccount().isEmpty())
            lockWindowsWhileLeaving();
    });
}

void TsyApp::lockWindowsWhileLeaving()
{
    const QString status = m_vmGlobal->leavingAccount();
    for (AppWindow *window : m_windows->allWindows()) {
        // The settings window shows it in its own rows.
        if (window->kind() != AppWindow::Kind::settings)
            lockWindowWhileLeaving(window, status);
    }
}

TsyApp::~TsyApp()
{
    m_windows.reset(); // windows go before the objects they were handed
}

void TsyApp::start(const QStringList &noteUrls)
{
    MainGroupWindow *first = m_windows->newStorageWindow();
    for (const QString &url : noteLinksToOpen(noteUrls))
        first->openNoteUrl(url);
}

WindowEnv TsyApp::environment(QMainWindow *window, AppWindowKind kind) const
{
    WindowEnv env;
    env.window = window;
    env.openWindow = m_windows.get();
    env.hooks = &m_hooks;
    env.quitApplication = m_quitAction;
    env.store = m_store;
    env.analytics = m_analytics;
    env.settings = m_settings;
    // Every window gets the shared objects set above, but the view models depend on the kind. A
    // bin window gets neither the gateway client nor the onboarding flag. A settings window gets
    // neither the drag state nor the onboarding flag. Anything not set keeps the value a
    // default-constructed WindowEnv holds.
    switch (kind) {
    case AppWindow::Kind::main:
        env.vmGw = m_vmGw.get();
        env.vmGlobalDragging = m_vmGlobalDragging.get();
        env.vmGlobal = m_vmGlobal.get();
        env.vmGlobalShowOnboarding = m_vmGlobalShowOnboarding.get();
        break;
    case AppWindow::Kind::bin:
        env.vmGlobalDragging = m_vmGlobalDragging.get();
        env.vmGlobal = m_vmGlobal.get();
        break;
    case AppWindow::Kind::settings:
        env.vmGw = m_vmGw.get();
        env.vmGlobal = m_vmGlobal.get(); // it sets what the account's leaving shows
        break;
    }
    return env;
}

void TsyApp::handleNoteUrl(const QString &url)
{
    // A link goes to the main-group window used last, raised to the front. A new storage window
    // opens only when no such window exists.
    MainGroupWindow *target = m_windows->lastActiveMainWindow();
    if (!target)
        target = m_windows->newStorageWindow();
    else
        WindowManager::bringForward(target);
    target->openNoteUrl(url);
}

bool TsyApp::isPopoverVisible() const
{
    return m_vmGlobal->isPopoverVisible();
}

double TsyApp::secondsSinceFirstLaunch() const
{
    // Nanoseconds to seconds: 1 500 000 000 ns gives 1.5.
    return m_sinceFirstLaunch.nsecsElapsed() / 1e9;
}

void TsyApp::markMainContentAppeared()
{
    // Restarting resets the clock, so from here on secondsSinceFirstLaunch counts from this mark,
    // not from launch.
    m_sinceFirstLaunch.restart();
}

void TsyApp::onStorageContentAppear()
{
    onContentViewAppear(*m_vmGw);
}

void TsyApp::quit()
{
    // The signal goes out while all windows are still open. The windows are then closed before the
    // event loop is told to exit.
    Q_EMIT quitRequested();
    m_windows->closeAll();
    QCoreApplication::quit();
}

void TsyApp::askToQuit()
{
    quitUnlessEditsAreKept(m_vmGlobal.get(), m_quitAction);
}

void TsyApp::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Qt's active and inactive states map to their own phases; any other state, such as hidden or
    // suspended, counts as background. m_phase starts empty, so the first change is always passed
    // on, and a repeat of the same phase is dropped.
    ScenePhase phase = ScenePhase::background;
    if (state == Qt::ApplicationActive)
        phase = ScenePhase::active;
    else if (state == Qt::ApplicationInactive)
        phase = ScenePhase::inactive;
    if (m_phase == phase)
        return;
    m_phase = phase;
    onSceneChange(phase, *m_store);
}

} // namespace tsy
