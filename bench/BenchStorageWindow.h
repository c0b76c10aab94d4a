#pragma once

#include "app/GlobalViewModels.h"
#include "app/Router.h"
#include "app/TsyApp.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "app/main/Screens.h"
#include "browser/StorageWithSearchScreen.h"
#include "platform/Analytics.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QMainWindow>

namespace tsy::bench
{

// A main window with what a program window gives its screens.
struct ScreenWindow {
    QMainWindow window;
    Router router;
    ViewModelWindowAlertToast toasts;
    ViewModelGlobal global;
    WindowEnv env; // the window's, for its screen and the sheets it opens
    ScreenWindow()
    {
        env.window = &window;
        env.store = &PersistenceController::shared();
        env.analytics = &Analytics::shared();
        env.settings = &SettingsNotifier::shared();
        env.router = &router;
        env.vmWindowAlertToast = &toasts;
        env.vmGlobal = &global;
        window.resize(500, 800);
    }
};

// A window like a storage window's, holding the real storage screen.
struct StorageWindow : ScreenWindow {
    StorageWithSearchScreen *screen = nullptr;
    StorageWindow()
    {
        screen = new StorageWithSearchScreen(env);
        window.setCentralWidget(screen);
    }
};

// The program started as a user starts it, its storage window 500x800 and
// painted once.
struct RunningProgram {
    TsyApp app;
    MainGroupWindow *storage = nullptr;
    RunningProgram() : app(withScreens())
    {
        app.start();
        storage = app.windows().mainWindows().value(0);
        storage->resize(500, 800);
        storage->grab();
    }

  private:
    static TsyApp::Options withScreens()
    {
        TsyApp::Options options;
        registerScreens(options);
        return options;
    }
};

} // namespace tsy::bench
