#include "SettingsFactory.h"

#include "SettingsMac.h"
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
    deps.quitApplication = env.quitApplication;
    auto *model = new ViewModelSettings(std::move(deps));
    auto *list = new SettingsMac(model, *env.settings);
    model->setParent(list); // lives as long as the screen
    return new ZStackScreenOrSheet(QStringLiteral("ScreenNotesSettings"), list, parent);
}

} // namespace tsy
