#pragma once

#include "ScreenHooks.h"

#include <QString>
#include <functional>

class QMainWindow;
class QWidget;

namespace tsy
{

class Analytics;
class NoteCommands;
class PersistenceController;
class Router;
class SettingsNotifier;
class ViewModelGlobalDragging;
class ViewModelGlobal;
class ViewModelGlobalShowDocs;
class ViewModelGlobalShowEmailAuth;
class ViewModelGlobalShowOnboarding;
class ViewModelGw;
class ViewModelWindowAlertToast;
class WindowOpener;

// What a window hands to the screens inside it. A screen takes what it needs
// from here and never reaches for a global; a member a window does not give
// is null:
// - storage window: everything;
// - note window: no sign-in, policy or e-mail flags;
// - bin window: no gateway client and no sign-in, policy or e-mail flags;
// - settings window: the store, the gateway client, vmGlobal (for what the
//   account's leaving shows), the window and the opener.
// The root view of a window's content adds the window's router, toasts and
// note commands.
// Every window gives the store, analytics, the settings notices and the
// application's quit action.
struct WindowEnv {
    QMainWindow *window = nullptr;
    WindowOpener *openWindow = nullptr;
    PersistenceController *store = nullptr; // its viewContext() is the screens' context
    Analytics *analytics = nullptr;
    SettingsNotifier *settings = nullptr; // changed(key) after every settings write
    ViewModelGw *vmGw = nullptr;
    ViewModelGlobalDragging *vmGlobalDragging = nullptr;
    ViewModelGlobal *vmGlobal = nullptr;
    Router *router = nullptr;
    ViewModelWindowAlertToast *vmWindowAlertToast = nullptr;
    ViewModelGlobalShowDocs *vmGlobalShowDocs = nullptr;
    ViewModelGlobalShowEmailAuth *vmGlobalShowEmailAuth = nullptr;
    ViewModelGlobalShowOnboarding *vmGlobalShowOnboarding = nullptr;
    const ScreenHooks *hooks = nullptr;    // the other areas' screens, set in every window
    NoteCommands *commands = nullptr;      // what the user asks of notes in this window (NoteCommands.h)
    std::function<void()> quitApplication; // closes every window and ends the application
};

// How the shell builds the screens of the areas above it. The program fills
// these in with the real screens; left empty, each shows a plain page that
// names the screen to come.
struct ScreenFactories {
    // The storage screen `StorageWithSearch`, root of a storage window
    // (it puts its own search field, prompt "Search", in env.window's toolbar).
    std::function<QWidget *(const WindowEnv &env, QWidget *parent)> storageWithSearch;
    // The note viewer `NoteViewerScreen(postId)`: root of a note window and the
    // screen of every Route::noteViewer step.
    std::function<QWidget *(const QString &postId, const WindowEnv &env, QWidget *parent)> noteViewer;
    // The bin `Bin`, root of the bin window.
    std::function<QWidget *(const WindowEnv &env, QWidget *parent)> bin;
    // The sign-in screen `OnBoarding(closeAppAction)`, in a storage window's sign-in sheet.
    std::function<QWidget *(const WindowEnv &env, std::function<void()> closeAppAction, QWidget *parent)> onBoarding;
    // The settings screen `SettingsScreen`.
    std::function<QWidget *(const WindowEnv &env, QWidget *parent)> settings;
};

// The factories with a plain page for each one not given.
ScreenFactories withPlaceholders(ScreenFactories factories);

} // namespace tsy
