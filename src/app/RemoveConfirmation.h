#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace tsy
{

// Opens the window-modal "Confirm" / "Cancel" question (with a warning icon)
// asked before something is removed, and returns at once: no event loop of
// its own runs inside the caller. Cancel is the default and the Escape
// button, so Enter never removes anything; onConfirm runs only when Confirm
// is clicked. The box deletes itself when closed.
QMessageBox *openRemoveConfirmation(QWidget *parent, const QString &objectName, const QString &title,
                                    const QString &message, std::function<void()> onConfirm);

} // namespace tsy
