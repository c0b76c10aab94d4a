/*
 * Builds the settings content: a ViewModelSettings from the window's store, gateway, global models
 * and quit action, with the SettingsScreen over it in a ScreenFrame.
 */
#include "SettingsFactory.h"

#include "SettingsScreen.h"
#include "ViewModelSettings.h"
#include "app/ScreenView.h"
#include "app/WindowEnv.h"

namespace tsy
{

QWidget *makeSettingsScreen(const WindowEnv &env, QWidget *parent)
{
    ViewModelSettings::Deps deps;
    deps.store = env.store;
    deps.gateway = env.vmGw;
    deps.global = env.vmGlobal;
    deps.quitApplication = env.quitApplication;
    auto *model = new ViewModelSettings(std::move(deps));
    auto *list = new SettingsScreen(model, *env.settings);
    // The model is created first, before the list exists, then handed to it so the two are
    // destroyed together.
    model->setParent(list); // lives as long as the screen
    return new ScreenFrame(QStringLiteral("ScreenNotesSettings"), list, parent);
}

} // namespace tsy
