#include "BrowserScreens.h"

#include "StorageWithSearchScreen.h"

namespace tsy
{

void installBrowserScreens(ScreenFactories &screens, ScreenHooks &)
{
    screens.storageWithSearch = [](const WindowEnv &env, QWidget *parent) -> QWidget * {
        return new StorageWithSearchScreen(env, parent);
    };
}

} // namespace tsy
