/*
 * Builds the menu bar that every application window shares and reports the window's closing and
 * activation to the shell's window list. The constructor builds the File, Edit, Window and Help
 * menus once. Only the Window menu is rebuilt, each time it is about to show, so its window list
 * and its Bin entry match the windows open at that moment. Commands go to the WindowShell passed
 * in, which is held by reference and so must outlive the window.
 */
#include "AppWindow.h"

#include "Appearance.h"
#include "NoFilesHere.h"
#include "Shortcuts.h"
#include "WindowManager.h"
#include "WindowShell.h"
#include "Windows.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>

namespace tsy
{

namespace
{
// Runs a standard edit command (cut, copy, paste, selectAll) on the focused
// widget when it has one.
void editCommand(const char *slot)
{
    // The target is the application's focus widget, in whichever window it sits; with no focus
    // widget the command does nothing.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    // (a paste follows the focused field's rule on what it takes)
    if (qstrcmp(slot, "paste") == 0)
        pasteInto(focus);
    else
        QMetaObject::invokeMethod(focus, slot);
}
} // namespace

AppWindow::AppWindow(Kind kind, WindowShell &shell, QWidget *parent) : QMainWindow(parent), m_kind(kind), m_shell(shell)
{
    // A window whose close is accepted is deleted, which is why the Window menu's entries hold
    // other windows only through QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    buildMenus();
}

void AppWindow::buildMenus()
{
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    QAction *newWindow = file->addAction(QStringLiteral("New Window"));
    newWindow->setShortcut(shortcutKeys(Shortcut::newWindow));
    connect(newWindow, &QAction::triggered, this, [this] { m_shell.windows().newStorageWindow(); });
    QAction *settings = file->addAction(QStringLiteral("Settings…"));
    settings->setShortcut(shortcutKeys(Shortcut::settings));
    // The Preferences and Quit roles let Qt move these two items into the application menu on
    // platforms that have one.
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, [this] { m_shell.windows().openSettingsWindow(); });
    file->addSeparator();
    QAction *close = file->addAction(QStringLiteral("Close"));
    close->setShortcut(shortcutKeys(Shortcut::closeWindow));
    connect(close, &QAction::triggered, this, &QWidget::close);
    QAction *quit = file->addAction(QStringLiteral("Quit"));
    quit->setShortcut(shortcutKeys(Shortcut::quit));
    quit->setMenuRole(QAction::QuitRole);
    // Quit goes through the shell, which decides whether and how the application ends, rather than
    // closing this window.
    connect(quit, &QAction::triggered, this, [this] { m_shell.askToQuit(); });

    // No Undo and Redo here: text fields undo on their own keys.
    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    // Each row gives the item's title, its standard shortcut and the slot name that editCommand
    // invokes on the focused widget.
    const struct {
        const char *title;
        QKeySequence::StandardKey key;
        const char *slot;
    } editCommands[] = {{"Cut", QKeySequence::Cut, "cut"},
                        {"Copy", QKeySequence::Copy, "copy"},
                        {"Paste", QKeySequence::Paste, "paste"},
                        {"Select All", QKeySequence::SelectAll, "selectAll"}};
    for (const auto &command : editCommands) {
        QAction *action = edit->addAction(QString::fromLatin1(command.title));
        action->setShortcut(command.key);
        // The slot names are string literals with static storage, so the captured pointer stays
        // valid after the loop ends.
        const char *slot = command.slot;
        connect(action, &QAction::triggered, this, [slot] { editCommand(slot); });
    }

    m_windowMenu = bar->addMenu(QStringLiteral("&Window"));
    // Refilled on each opening so the list shows the windows open now and marks this one.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &AppWindow::fillWindowMenu);
    // Filled once here as well, so its shortcuts (Minimize, Toggle Appearance) work before the
    // menu has ever been opened.
    fillWindowMenu();

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    // The bin window's Help menu is left empty.
    if (m_kind != Kind::bin) {
        QAction *about = help->addAction(QStringLiteral("About Tessary"));
        connect(about, &QAction::triggered, this, [this] {
            QMessageBox::about(this, QStringLiteral("About Tessary"),
                               QStringLiteral("Tessary %1\nNotes with links and attachments, kept in sync.")
                                   .arg(QApplication::applicationVersion()));
        });
    }
}

void AppWindow::fillWindowMenu()
{
    // Clearing deletes the actions that the previous fill created, so repeated openings do not
    // pile up items.
    m_windowMenu->clear();
    QAction *minimize = m_windowMenu->addAction(QStringLiteral("Minimize"));
    minimize->setShortcut(shortcutKeys(Shortcut::minimize));
    connect(minimize, &QAction::triggered, this, &QWidget::showMinimized);
    QAction *zoom = m_windowMenu->addAction(QStringLiteral("Zoom"));
    connect(zoom, &QAction::triggered, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    m_windowMenu->addSeparator();
    for (AppWindow *window : m_shell.windows().allWindows()) {
        QAction *item = m_windowMenu->addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window == this);
        // A listed window may close, and be deleted, while this menu stays open; the guard then
        // turns its item into a no-op.
        QPointer<AppWindow> target(window);
        connect(item, &QAction::triggered, this, [target] {
            if (target)
                WindowManager::bringForward(target);
        });
    }
    // The single bin window is always on the list: opened from here when it
    // is not open yet.
    if (!m_shell.windows().binWindow()) {
        QAction *bin = m_windowMenu->addAction(QStringLiteral("Bin"));
        connect(bin, &QAction::triggered, this, [this] { m_shell.windows().openBinWindow(); });
    }
    m_windowMenu->addSeparator();
    QAction *toggle = m_windowMenu->addAction(QStringLiteral("Toggle Appearance"));
    toggle->setObjectName(QStringLiteral("toggleAppearance"));
    toggle->setShortcut(shortcutKeys(Shortcut::toggleAppearance));
    connect(toggle, &QAction::triggered, this, [this] { m_shell.appearance().toggle(); });
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    // The base handler runs first, and closed is emitted only if the close ends up accepted.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed(this);
}

void AppWindow::changeEvent(QEvent *event)
{
    // ActivationChange arrives both on gaining and on losing activation; only gaining it is
    // reported.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_shell.windows().noteActivated(this);
    QMainWindow::changeEvent(event);
}

} // namespace tsy
