/*
 * Moves activation from a blocked window to the sheet in front of it. KeysToSheets follows the
 * focus window, and keyWindowFor climbs the modal windows. The raise and activation are queued, so
 * they run after the window system's own activation.
 */
#include "KeysToSheets.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tsy
{

namespace
{

// A visible modal window directly in front of `window`.
QWidget *modalOver(QWidget *window)
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        // The window itself, hidden windows and non-modal windows never block.
        if (top == window || !top->isVisible() || top->windowModality() == Qt::NonModal)
            continue;
        // An application-modal window blocks every window except another application-modal one.
        if (top->windowModality() == Qt::ApplicationModal)
            return window->windowModality() == Qt::ApplicationModal ? nullptr : top;
        // A window-modal window blocks only the window its parent belongs to.
        if (top->parentWidget() && top->parentWidget()->window() == window)
            return top;
    }
    return nullptr;
}

} // namespace

KeysToSheets::KeysToSheets(QObject *parent) : QObject(parent)
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &KeysToSheets::focusWindowChanged);
}

// Example: with sheet S1 over main window M and S2 opened from S1, the climb goes M to S1, then S1
// to S2. S2 has nothing over it, so S2 is returned.
QWidget *KeysToSheets::keyWindowFor(QWidget *window)
{
    // (bounded: a chain of sheets is short, and never a loop)
    for (int depth = 0; window && depth < 16; ++depth) {
        QWidget *over = modalOver(window);
        if (!over)
            return window;
        window = over;
    }
    return window;
}

void KeysToSheets::focusWindowChanged(QWindow *focus)
{
    QWidget *active = nullptr;
    // Maps the focused QWindow to its top-level widget. A null focus, or a window with no widget,
    // ends the call.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (focus && top->windowHandle() == focus)
            active = top;
    if (!active)
        return;
    QWidget *keys = keyWindowFor(active);
    if (keys == active)
        return;
    // After the activation in progress is over.
    QPointer<QWidget> sheet(keys);
    QMetaObject::invokeMethod(
        this,
        [sheet] {
            // The sheet may be closed or deleted before the queued call runs.
            if (!sheet || !sheet->isVisible())
                return;
            sheet->raise();
            sheet->activateWindow();
        },
        Qt::QueuedConnection);
}

} // namespace tsy
