#pragma once

#include "app/GlobalViewModels.h"
#include "app/Router.h"
#include "app/ViewModelWindowAlertToast.h"
#include "browser/StorageWithSearchScreen.h"
#include "platform/Analytics.h"
#include "store/PersistenceController.h"

#include <QMainWindow>

namespace tsy::bench
{

// A window like a storage window's, holding the real storage screen.
struct StorageWindow {
    QMainWindow window;
    Router router;
    ViewModelWindowAlertToast toasts;
    ViewModelGlobal global;
    StorageWithSearchScreen *screen = nullptr;
    StorageWindow()
    {
        WindowEnv env;
        env.window = &window;
        env.store = &PersistenceController::shared();
        env.analytics = &Analytics::shared();
        env.router = &router;
        env.vmWindowAlertToast = &toasts;
        env.vmGlobal = &global;
        window.resize(500, 800);
        screen = new StorageWithSearchScreen(env);
        window.setCentralWidget(screen);
    }
};

} // namespace tsy::bench
