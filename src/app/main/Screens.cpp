#include "Screens.h"

#include "browser/BrowserScreens.h"
#include "editor/EditorHooks.h"
#include "viewer/ViewerScreens.h"

namespace tsy
{

void registerScreens(TsyApp::Options &options)
{
    // The screens of the areas above the shell are registered here as they
    // are built (options.screens.storageWithSearch, .noteViewer, .bin,
    // .onBoarding, .settings); until then each shows a plain page.
    registerViewerScreens(options.hooks, options.screens);
    registerEditorHooks(options.hooks);
    installBrowserScreens(options.screens, options.hooks);
}

} // namespace tsy
