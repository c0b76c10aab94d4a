#pragma once

#include <functional>

class QMessageBox;
class QWidget;

namespace tsy
{

class ViewModelGlobal;

// "Exit without saving changes?" over `over` (window-modal): "Exit" runs
// `exit`, "Cancel" (also Return and Escape) keeps everything.
QMessageBox *askExitWithoutSaving(QWidget *over, std::function<void()> exit);

// Ends the application by `quit` at once when no open edit holds typed
// text the store does not have; otherwise asks first, over the active window
// (once: a Quit asked again while the question is open brings it forward).
void quitUnlessEditsAreKept(const ViewModelGlobal *global, std::function<void()> quit);

} // namespace tsy
