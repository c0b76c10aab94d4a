#include "Windows.h"

#include "GlobalViewModels.h"
#include "NoteUrl.h"
#include "RootViews.h"
#include "Shortcuts.h"
#include "TsyApp.h"
#include "WindowManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace tsy
{

namespace
{
// Diagnostic lines of the link handler go to standard output.
void printLine(const QString &line)
{
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

// ---- MainGroupWindow ----

MainGroupWindow::MainGroupWindow(TsyApp &app, const NoteViewer &value) : AppWindow(Kind::main, app), m_value(value)
{
    setWindowTitle(QStringLiteral("Storage"));
    resize(500, 800);
    buildContent();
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
    WindowEnv env = app().environment(this, Kind::main);
    RootView *root = nullptr;
    if (m_value.isStorage()) {
        // The quit runs from a timer, which may outlive the application object.
        QPointer<TsyApp> application(&app());
        root = new StorageContentView(
            env, app().screens(), [application] { application->onStorageContentAppear(); },
            [application] {
                if (application)
                    application->quit();
            },
            this);
    } else {
        root = new NoteContainerView(m_value.postId, env, app().screens(), this);
    }
    QWidget *old = takeCentralWidget();
    setCentralWidget(root);
    m_root = root;
    if (old)
        old->deleteLater();
    if (isVisible())
        app().markMainContentAppeared();
}

void MainGroupWindow::showEvent(QShowEvent *event)
{
    AppWindow::showEvent(event);
    if (!event->spontaneous())
        app().markMainContentAppeared();
}

void MainGroupWindow::openNoteUrl(const QString &url)
{
    const std::optional<QString> postId = postIdFromNoteUrl(url);
    if (!postId) {
        printLine(QStringLiteral("не удалось извлечь ID"));
        return;
    }
    const double elapsed = app().secondsSinceFirstLaunch();
    if (elapsed < 0.2) {
        printLine(QStringLiteral("прошло ") + QString::number(elapsed));
        setValue(NoteViewer{*postId});
        return;
    }
    if (m_value.postId == *postId)
        return;
    QPointer<WindowManager> windows(&app().windows());
    const QString id = *postId;
    QTimer::singleShot(100, windows, [windows, id] {
        if (windows)
            windows->openMainWindow(NoteViewer{id});
    });
}

bool MainGroupWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The undo and redo keys of this window do nothing here while no sheet
    // or popover is open (then they reach the sheet's own fields).
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this && !app().vmGlobalMac().isPopoverVisible()) {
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

BinWindow::BinWindow(TsyApp &app) : AppWindow(Kind::bin, app)
{
    setWindowTitle(QStringLiteral("Bin"));
    m_root = new BinContentView(app.environment(this, Kind::bin), app.screens(), this);
    setCentralWidget(m_root);
    setMinimumSize(400, 400);
    resize(400, 600);
}

// ---- SettingsWindow ----

SettingsWindow::SettingsWindow(TsyApp &app) : AppWindow(Kind::settings, app)
{
    setWindowTitle(QStringLiteral("Settings"));
    setCentralWidget(app.screens().settings(app.environment(this, Kind::settings), this));
    resize(400, 600);
}

} // namespace tsy
