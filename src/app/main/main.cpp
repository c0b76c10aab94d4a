// The `tessary` program.
#include "account/OnBoarding.h"
#include "account/SettingsFactory.h"
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/BrowserScreens.h"
#include "editor/EditorHooks.h"
#include "platform/Log.h"
#include "viewer/ViewerScreens.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    tsy::configureApplicationIdentity();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/tessary.svg")));
    tsy::installLogHandler();

    const QStringList noteUrls = tsy::SingleInstance::noteUrlsIn(QApplication::arguments().mid(1));
    tsy::SingleInstance instance;
    if (!instance.listen()) {
        // Another Tessary runs: it takes the links, this process ends.
        return tsy::SingleInstance::forward(noteUrls) ? 0 : 1;
    }

    tsy::AppDelegate::applicationDidFinishLaunching();

    tsy::TsyApp::Options options;
    tsy::registerViewerScreens(options.hooks, options.screens);
    // The screens of the areas above the shell are registered here as they
    // are built (options.screens.storageWithSearch, .noteViewer, .bin,
    // .onBoarding, .settings); until then each shows a plain page.
    tsy::registerEditorHooks(options.hooks);
    tsy::installBrowserScreens(options.screens, options.hooks);
    options.screens.settings = tsy::makeSettingsScreen;
    options.screens.onBoarding = tsy::makeOnBoarding;
    tsy::TsyApp app(std::move(options));
    QObject::connect(&instance, &tsy::SingleInstance::urlReceived, &app, &tsy::TsyApp::handleNoteUrl);
    QObject::connect(&instance, &tsy::SingleInstance::activationRequested, &app, [&app] {
        if (tsy::MainGroupWindow *window = app.windows().lastActiveMainWindow())
            tsy::WindowManager::bringForward(window);
        else
            app.windows().newStorageWindow();
    });
    app.start(noteUrls);
    return application.exec();
}
