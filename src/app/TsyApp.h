#pragma once

#include "AppWindow.h"
#include "StartUp.h"
#include "WindowEnv.h"
#include "WindowShell.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>

namespace tsy
{

class Analytics;
class Appearance;
class PersistenceController;
class SettingsNotifier;
class SingleInstance;
class ViewModelGlobalDragging;
class ViewModelGlobal;
class ViewModelGlobalShowOnboarding;
class ViewModelGw;
class WindowManager;

// The application: holds what lives as long as the process (the store
// controller, analytics, the settings notifier, the gateway client, the drag
// state, the popover flag, the sign-in flag, the appearance and the windows), opens the windows
// and hands each the objects of its kind, runs the start-up routine for storage windows, the scene-phase
// handler on activation changes, and takes "tsy" links.
class TsyApp : public QObject, public WindowShell
{
    Q_OBJECT
  public:
    struct Options {
        ScreenFactories screens;                // empty members show plain pages
        ScreenHooks hooks;                      // how the screen areas reach each other
        PersistenceController *store = nullptr; // the shared controller by default
        Analytics *analytics = nullptr;         // the shared analytics file by default
        SettingsNotifier *settings = nullptr;   // the shared settings notifier by default
    };

    explicit TsyApp(Options options, QObject *parent = nullptr);
    ~TsyApp() override;

    // Opens the first storage window and hands it the links given on the
    // command line.
    void start(const QStringList &noteUrls = {});

    PersistenceController &store() const { return *m_store; }
    Analytics &analytics() const { return *m_analytics; }
    SettingsNotifier &settings() const { return *m_settings; }
    ViewModelGw &vmGw() const { return *m_vmGw; }
    ViewModelGlobalDragging &vmGlobalDragging() const { return *m_vmGlobalDragging; }
    ViewModelGlobal &vmGlobal() const { return *m_vmGlobal; }
    ViewModelGlobalShowOnboarding &vmGlobalShowOnboarding() const { return *m_vmGlobalShowOnboarding; }
    // WindowShell
    WindowManager &windows() const override { return *m_windows; }
    Appearance &appearance() const override { return *m_appearance; }
    const ScreenFactories &screens() const override { return m_screens; }
    WindowEnv environment(QMainWindow *window, AppWindowKind kind) const override;
    bool isPopoverVisible() const override;
    double secondsSinceFirstLaunch() const override;
    void markMainContentAppeared() override;
    void onStorageContentAppear() override;
    void quit() override;
    void askToQuit() override;

    // A "tsy" link from the command line or from a later process: handled by
    // the main-group window used last, or by a new storage window.
    void handleNoteUrl(const QString &url);

  Q_SIGNALS:
    void quitRequested();

  private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    // Locks (or unlocks) every window but the settings while the account is left.
    void lockWindowsWhileLeaving();

    ScreenFactories m_screens;
    ScreenHooks m_hooks;
    PersistenceController *m_store;
    Analytics *m_analytics;
    SettingsNotifier *m_settings;
    std::unique_ptr<ViewModelGw> m_vmGw;
    std::unique_ptr<ViewModelGlobalDragging> m_vmGlobalDragging;
    std::unique_ptr<ViewModelGlobal> m_vmGlobal;
    std::unique_ptr<ViewModelGlobalShowOnboarding> m_vmGlobalShowOnboarding;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<WindowManager> m_windows;
    QElapsedTimer m_sinceFirstLaunch;
    std::optional<ScenePhase> m_phase;
    std::function<void()> m_quitAction; // quit(), while this object exists
};

} // namespace tsy
