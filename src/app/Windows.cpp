/*
 * MainGroupWindow builds its central root view from its NoteViewer value, a storage view or one
 * note's view, and rebuilds it when setValue gets a different value. It filters key events
 * application-wide to swallow undo and redo aimed at itself, and routes "tsy" links: holding them
 * until a sign-in, retargeting itself just after its content appeared, or asking the WindowManager
 * for a note window after a delay. BinWindow and SettingsWindow build their content once from the
 * shell's environment and screen factories.
 */
#include "Windows.h"

#include "GlobalViewModels.h"
#include "NoteUrl.h"
#include "RootViews.h"
#include "Shortcuts.h"
#include "WindowManager.h"
#include "WindowShell.h"
#include "platform/Log.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace tsy
{

// ---- MainGroupWindow ----

MainGroupWindow::MainGroupWindow(WindowShell &shell, const NoteViewer &value)
    : AppWindow(Kind::main, shell), m_value(value)
{
    setWindowTitle(QStringLiteral("Storage"));
    resize(500, 800);
    buildContent();
    // Installed on the application, so key events for every widget pass through eventFilter, which
    // itself keeps only those of widgets in this window.
    qApp->installEventFilter(this);
}

void MainGroupWindow::setValue(const NoteViewer &value)
{
    if (value == m_value)
        return;
    m_value = value;
    buildContent();
    Q_EMIT valueChanged(value);
}

void MainGroupWindow::buildContent()
{
    // The environment is fetched again at each build, so a new value gets fresh per-window
    // objects.
    WindowEnv env = shell().environment(this, Kind::main);
    RootView *root = nullptr;
    if (m_value.isStorage()) {
        // The quit runs from a timer, which may outlive the window (and the
        // application object, which closes every window before it goes).
        QPointer<MainGroupWindow> self(this);
        root = new StorageContentView(
            env, shell().screens(), [self] { self->shell().onStorageContentAppear(); },
            [self] {
                if (self)
                    self->shell().quit();
            },
            this);
        m_noteAccount.clear();
    } else {
        env.vmGlobalShowOnboarding = nullptr; // a note window offers no sign-in
        // This id is what closeNoteWindowsOfOtherAccounts later compares with the signed-in
        // account.
        m_noteAccount = StorageUser().uid();
        root = new NoteContainerView(m_value.postId, env, shell().screens(), this);
    }
    if (auto *storage = qobject_cast<StorageContentView *>(root)) {
        // A sign-in in this window closes the windows of another account's
        // notes and opens the links that waited for it.
        connect(storage->env().vmGlobalShowOnboarding, &ViewModelGlobalShowOnboarding::showOnboardingChanged, this,
                [this](bool shown) {
                    // Acts only when the sheet hides with a token present, that is once a sign-in
                    // completed; hiding it while signed out does nothing.
                    if (shown || StorageUser().appToken().isEmpty())
                        return;
                    shell().windows().closeNoteWindowsOfOtherAccounts();
                    shell().windows().openHeldNoteLinks();
                });
    }
    // The old content is taken out before the new goes in and freed with deleteLater, so its
    // deletion waits for the event loop.
    QWidget *old = takeCentralWidget();
    setCentralWidget(root);
    m_root = root;
    if (old)
        old->deleteLater();
    // The build in the constructor runs before the window shows; showEvent reports that first
    // appearance instead.
    if (isVisible())
        shell().markMainContentAppeared();
}

void MainGroupWindow::showEvent(QShowEvent *event)
{
    AppWindow::showEvent(event);
    // Only shows the program asked for count; a spontaneous show from the window system, such as a
    // restore, is ignored.
    if (!event->spontaneous())
        shell().markMainContentAppeared();
}

void MainGroupWindow::openNoteUrl(const QString &url)
{
    const std::optional<QString> postId = postIdFromNoteUrl(url);
    if (!postId) {
        printLine(QStringLiteral("не удалось извлечь ID"));
        return;
    }
    // A note window now would show an empty note and offer no sign-in.
    if (StorageUser().appToken().isEmpty()) {
        holdUntilSignedIn(*postId);
        return;
    }
    const double elapsed = shell().secondsSinceFirstLaunch();
    // A link within 0.2 seconds of content appearing retargets this window: elapsed 0.05 leads to
    // setValue with the note, and no new window or limit check.
    if (elapsed < 0.2) {
        printLine(QStringLiteral("прошло ") + QString::number(elapsed));
        setValue(NoteViewer{*postId});
        return;
    }
    // This window already shows that note: nothing more to do.
    if (m_value.postId == *postId)
        return;
    QPointer<WindowManager> windows(&shell().windows());
    const QString id = *postId;
    // After 100 ms the manager opens the window; the QPointer check and the manager as context
    // object keep the call from reaching a deleted manager.
    QTimer::singleShot(100, windows, [windows, id] {
        if (windows)
            windows->openNoteWindowForLink(NoteViewer{id});
    });
}

void MainGroupWindow::holdUntilSignedIn(const QString &postId)
{
    WindowManager &windows = shell().windows();
    windows.holdNoteLinkUntilSignedIn(postId);
    if (m_value.isStorage())
        return; // its sign-in sheet is up
    MainGroupWindow *storage = nullptr;
    // The first storage window in opening order takes the sign-in; one is created when none is
    // open.
    for (MainGroupWindow *window : windows.mainWindows())
        if (!storage && window->value().isStorage())
            storage = window;
    if (!storage)
        storage = windows.newStorageWindow();
    WindowManager::bringForward(storage);
}

bool MainGroupWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The undo and redo keys of this window do nothing here while no sheet
    // or popover is open (then they reach the sheet's own fields).
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this && !shell().isPopoverVisible()) {
            const QKeyCombination keys = static_cast<QKeyEvent *>(event)->keyCombination();
            if (QKeySequence(keys) == shortcutKeys(Shortcut::undo) ||
                QKeySequence(keys) == shortcutKeys(Shortcut::redo)) {
                event->accept();
                return true;
            }
        }
    }
    return AppWindow::eventFilter(watched, event);
}

// ---- BinWindow ----

BinWindow::BinWindow(WindowShell &shell) : AppWindow(Kind::bin, shell)
{
    setWindowTitle(QStringLiteral("Bin"));
    // The bin's content is built once, here, with the bin environment.
    m_root = new BinContentView(shell.environment(this, Kind::bin), shell.screens(), this);
    setCentralWidget(m_root);
    setMinimumSize(400, 400);
    resize(400, 600);
}

// ---- SettingsWindow ----

SettingsWindow::SettingsWindow(WindowShell &shell) : AppWindow(Kind::settings, shell)
{
    setWindowTitle(QStringLiteral("Settings"));
    // The settings factory is called directly, once, with the settings environment.
    setCentralWidget(shell.screens().settings(shell.environment(this, Kind::settings), this));
    resize(400, 600);
}

} // namespace tsy
