#pragma once

#include "AppWindowKind.h"
#include "WindowEnv.h"

class QMainWindow;

namespace tsy
{

class Appearance;
class WindowManager;

// What a window asks of the application, and nothing more: the window list
// and the opening of windows, quitting, the appearance, the objects it hands
// its screens, and the timing of the main windows' content. The application
// object implements it; tests may hand a window a shell of their own.
class WindowShell
{
  public:
    virtual ~WindowShell() = default;

    virtual WindowManager &windows() const = 0;
    virtual Appearance &appearance() const = 0;
    // Closes every window and ends the event loop.
    virtual void quit() = 0;
    // The user's Quit: quit() at once, or first the question whether to
    // exit without saving when an open edit holds typed text.
    virtual void askToQuit() = 0;

    // The screens and the objects a window of that kind hands them.
    virtual const ScreenFactories &screens() const = 0;
    virtual WindowEnv environment(QMainWindow *window, AppWindowKind kind) const = 0;
    // Whether a popover is open anywhere (the main windows' undo keys wait for it).
    virtual bool isPopoverVisible() const = 0;

    // Time since a main-group window's content last came on screen (or since start).
    virtual double secondsSinceFirstLaunch() const = 0;
    virtual void markMainContentAppeared() = 0;
    virtual void onStorageContentAppear() = 0;
};

} // namespace tsy
