#include "LeavingLock.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QVariant>

namespace tsy
{

namespace
{

// Set on each widget the lock disabled, so that unlocking enables only those.
constexpr char lockedProperty[] = "tsyLockedWhileLeaving";
constexpr char statusBarName[] = "leavingStatus";

} // namespace

void lockWindowWhileLeaving(QMainWindow *window, const QString &status)
{
    if (!window)
        return;
    const bool locking = !status.isEmpty();
    auto *bar = window->findChild<QStatusBar *>(QLatin1String(statusBarName), Qt::FindDirectChildrenOnly);
    // Every direct child but the status bar: the contents, the toolbars, the
    // menu bar and the sheets and dialogs the window holds.
    for (QObject *child : window->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget == bar)
            continue;
        if (locking && widget->isEnabled()) {
            widget->setProperty(lockedProperty, true);
            widget->setEnabled(false);
        } else if (!locking && widget->property(lockedProperty).toBool()) {
            widget->setProperty(lockedProperty, QVariant());
            widget->setEnabled(true);
        }
    }
    if (!locking) {
        if (bar)
            window->setStatusBar(nullptr); // deletes it
        return;
    }
    if (!bar) {
        bar = new QStatusBar(window);
        bar->setObjectName(QLatin1String(statusBarName));
        bar->setSizeGripEnabled(false);
        window->setStatusBar(bar);
    }
    if (bar->currentMessage() != status) {
        bar->showMessage(status);
        bar->setAccessibleName(status);
    }
}

} // namespace tsy
