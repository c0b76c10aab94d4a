// The `tessary` program.
#include "app/AppDelegate.h"
#include "app/NoteShortcutFile.h"
#include "app/SingleInstance.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "app/main/Screens.h"
#include "platform/Log.h"
#include "platform/ProcessMemory.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    tsy::keepLargeBuffersReturnable();
    QApplication application(argc, argv);
    tsy::configureApplicationIdentity();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/tessary.svg")));
    tsy::installLogHandler();

    // Links are read from the arguments before the single-instance check so a second process can
    // forward them.
    const QStringList noteUrls = tsy::noteUrlsInArguments(QApplication::arguments().mid(1));
    tsy::SingleInstance instance;
    // listen fails while another instance listens; the exit code is 0 when forwarding succeeded
    // and 1 otherwise.
    if (!instance.listen()) {
        // Another Tessary runs: it takes the links, this process ends.
        return tsy::SingleInstance::forward(noteUrls) ? 0 : 1;
    }

    tsy::AppDelegate::applicationDidFinishLaunching();

    tsy::TsyApp::Options options;
    // Screens are registered into the options before TsyApp takes them by move.
    tsy::registerScreens(options);
    tsy::TsyApp app(std::move(options));
    QObject::connect(&instance, &tsy::SingleInstance::urlReceived, &app, &tsy::TsyApp::handleNoteUrl);
    // A second launch without links raises the last-used main window, or opens a storage window
    // when none is open.
    QObject::connect(&instance, &tsy::SingleInstance::activationRequested, &app, [&app] {
        if (tsy::MainGroupWindow *window = app.windows().lastActiveMainWindow())
            tsy::WindowManager::bringForward(window);
        else
            app.windows().newStorageWindow();
    });
    // The program's own links are handed to start before the event loop runs.
    app.start(noteUrls);
    return application.exec();
}
