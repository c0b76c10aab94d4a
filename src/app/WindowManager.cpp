/*
 * Keeps the application's top-level windows in two lists of guarded pointers: m_windows in opening
 * order, and m_activation with the most recently activated window last. track adds each new window
 * to both lists, drops it again on close or destruction, and emits windowsChanged whenever the set
 * or a title changes. Opening a main-group value first looks for an open window with an equal
 * NoteViewer and brings that one forward; the bin and settings windows are built once and kept in
 * QPointer members. Links go through openNoteWindowForLink, which caps note windows, and links
 * that come before a sign-in wait in m_heldNoteLinks until openHeldNoteLinks runs.
 */
#include "WindowManager.h"

#include "NoteCommands.h"
#include "NoteLinkLimits.h"
#include "RootViews.h"
#include "SheetShortcutKeys.h"
#include "Shortcuts.h"
#include "Windows.h"
#include "platform/Log.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <utility>

namespace tsy
{

WindowManager::WindowManager(WindowShell &shell) : m_shell(shell)
{
    // What the user types right after a shortcut that opens a sheet goes
    // into the sheet: a new note, a note's sheet, its private comment.
    installSheetShortcutKeys({shortcutKeys(Shortcut::newNote), shortcutKeys(Shortcut::editNote),
                              shortcutKeys(Shortcut::editPrivateComment)},
                             this);
}

WindowManager::~WindowManager()
{
    // The lists are copied and cleared before any deletion: each delete fires destroyed, whose
    // handler edits both lists, so the loop walks a copy that nothing changes under it.
    const QList<QPointer<AppWindow>> windows = m_windows;
    m_windows.clear();
    m_activation.clear();
    for (const auto &window : windows)
        delete window.data();
}

void WindowManager::track(AppWindow *window)
{
    m_windows.append(window);
    m_activation.append(window);
    // closed removes the window at once, before its deferred deletion, so mainWindowFor and
    // noteWindowCount stop seeing a closing window; the destroyed handler sweeps windows deleted
    // without closed, whose QPointer is null by then.
    connect(window, &AppWindow::closed, this, [this](AppWindow *closed) {
        m_windows.removeAll(closed);
        m_activation.removeAll(closed);
        Q_EMIT windowsChanged();
    });
    connect(window, &QObject::destroyed, this, [this] {
        m_windows.removeAll(nullptr);
        m_activation.removeAll(nullptr);
        Q_EMIT windowsChanged();
    });
    connect(window, &QWidget::windowTitleChanged, this, &WindowManager::windowsChanged);
    Q_EMIT windowsChanged();
}

void WindowManager::bringForward(AppWindow *window)
{
    // A minimized window is restored first; raise alone would leave it minimized.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    // A sheet over the window (the sign-in, an edit) takes the keyboard: the
    // window under it takes no keys while the sheet shows.
    QWidget *keys = frontSheetOf(window);
    keys->raise();
    keys->activateWindow();
}

QWidget *WindowManager::frontSheetOf(QWidget *window)
{
    // The modal window deepest among the window's own (a sheet over a sheet).
    QWidget *front = window;
    int frontDepth = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !top->isModal())
            continue;
        // depth counts parent steps from the modal widget up to the window: a sheet parented to
        // the window has depth 1, a sheet over it depth 2, so the deeper one wins; a modal outside
        // the window ends with up null and is skipped, and with none found the window itself is
        // returned.
        int depth = 0;
        const QObject *up = top;
        while (up && up != window) {
            up = up->parent();
            ++depth;
        }
        if (up == window && depth > frontDepth) {
            front = top;
            frontDepth = depth;
        }
    }
    return front;
}

MainGroupWindow *WindowManager::createMainWindow(const NoteViewer &value)
{
    // Always makes a new window; the open-or-raise check is left to the callers.
    auto *window = new MainGroupWindow(m_shell, value);
    track(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void WindowManager::openMainWindow(const NoteViewer &value)
{
    if (MainGroupWindow *existing = mainWindowFor(value)) {
        bringForward(existing);
        return;
    }
    createMainWindow(value);
}

void WindowManager::openNoteWindowForLink(const NoteViewer &value)
{
    if (MainGroupWindow *existing = mainWindowFor(value)) {
        bringForward(existing);
        return;
    }
    // Only non-storage main windows count. At the limit the link is dropped; m_refusingLinks lets
    // only the first refusal in a row log, and the next accepted link clears it.
    if (noteWindowCount() >= maxNoteWindowsForLinks) {
        if (!m_refusingLinks)
            qCWarning(lcMain, "tsy: links refused: %d note windows are open (close one to open more)",
                      maxNoteWindowsForLinks);
        m_refusingLinks = true;
        return;
    }
    m_refusingLinks = false;
    createMainWindow(value);
}

void WindowManager::holdNoteLinkUntilSignedIn(const QString &postId)
{
    // A repeated id is kept once, and ids past maxNoteWindowsForLinks are dropped.
    if (!m_heldNoteLinks.contains(postId) && m_heldNoteLinks.size() < maxNoteWindowsForLinks)
        m_heldNoteLinks << postId;
}

void WindowManager::openHeldNoteLinks()
{
    // std::exchange empties the held list before the loop, so each held link opens at most once.
    // The window is looked up afterwards because the open may have been refused (then nothing is
    // said); a window whose note is not in the now signed-in account's store says so.
    for (const QString &postId : std::exchange(m_heldNoteLinks, {})) {
        const NoteViewer value{postId};
        openNoteWindowForLink(value);
        MainGroupWindow *window = mainWindowFor(value);
        auto *content = window ? qobject_cast<NoteContainerView *>(window->rootView()) : nullptr;
        if (content && content->env().store && !noteForCommand(*content->env().store, postId))
            content->sayNoteIsNotHere();
    }
}

int WindowManager::noteWindowCount() const
{
    int count = 0;
    for (MainGroupWindow *window : mainWindows())
        if (!window->value().isStorage())
            ++count;
    return count;
}

MainGroupWindow *WindowManager::newStorageWindow()
{
    return createMainWindow(NoteViewer::storage());
}

void WindowManager::openBinWindow()
{
    // m_bin is a QPointer, so after the bin window is closed and deleted the next call builds a
    // fresh one.
    if (!m_bin) {
        m_bin = new BinWindow(m_shell);
        track(m_bin);
    }
    bringForward(m_bin);
}

void WindowManager::openSettingsWindow()
{
    if (!m_settings) {
        m_settings = new SettingsWindow(m_shell);
        track(m_settings);
    }
    bringForward(m_settings);
}

QList<AppWindow *> WindowManager::allWindows() const
{
    QList<AppWindow *> windows;
    // Null and hidden windows are left out here, unlike mainWindows, which does not check
    // visibility.
    for (const auto &window : m_windows)
        if (window && window->isVisible())
            windows.append(window);
    return windows;
}

QList<MainGroupWindow *> WindowManager::mainWindows() const
{
    QList<MainGroupWindow *> windows;
    for (const auto &window : m_windows)
        if (auto *main = qobject_cast<MainGroupWindow *>(window.data()))
            windows.append(main);
    return windows;
}

MainGroupWindow *WindowManager::mainWindowFor(const NoteViewer &value) const
{
    for (MainGroupWindow *window : mainWindows())
        if (window->value() == value)
            return window;
    return nullptr;
}

MainGroupWindow *WindowManager::lastActiveMainWindow() const
{
    // Walks from the most recently activated end; bin and settings windows are skipped, so a main
    // window is returned even when the bin was activated after it.
    for (auto it = m_activation.crbegin(); it != m_activation.crend(); ++it)
        if (auto *main = qobject_cast<MainGroupWindow *>(it->data()))
            return main;
    return nullptr;
}

void WindowManager::noteActivated(AppWindow *window)
{
    const qsizetype index = m_activation.indexOf(window);
    // Moves the window to the end of the activation order; a window not tracked is ignored.
    if (index >= 0 && index != m_activation.size() - 1)
        m_activation.move(index, m_activation.size() - 1);
}

void WindowManager::closeNoteWindowsOfOtherAccounts()
{
    const QString signedIn = StorageUser().uid();
    for (MainGroupWindow *window : mainWindows())
        if (!window->value().isStorage() && window->noteAccount() != signedIn) {
            qCDebug(lcMain, "closing the window of a note of another account");
            window->close(); // deleted later (WA_DeleteOnClose)
        }
}

void WindowManager::closeAll()
{
    // Iterates a copy, since each close runs the closed handler, which removes the window from
    // m_windows.
    const QList<QPointer<AppWindow>> windows = m_windows;
    for (const auto &window : windows)
        if (window)
            window->close(); // deleted later (WA_DeleteOnClose)
}

} // namespace tsy
