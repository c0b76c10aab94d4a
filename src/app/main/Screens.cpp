#include "Screens.h"

#include "account/OnBoarding.h"
#include "account/SettingsFactory.h"
#include "browser/BrowserScreens.h"
#include "editor/EditorHooks.h"
#include "viewer/ViewerScreens.h"

namespace tsy
{

void registerScreens(TsyApp::Options &options)
{
    // Every screen of the areas above the shell, and the hooks they reach
    // each other through.
    registerViewerScreens(options.hooks, options.screens);
    registerEditorHooks(options.hooks);
    installBrowserScreens(options.screens, options.hooks);
    options.screens.settings = makeSettingsScreen;
    options.screens.onBoarding = makeOnBoarding;
}

} // namespace tsy
