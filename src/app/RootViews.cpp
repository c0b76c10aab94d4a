#include "RootViews.h"

#include "ExitWithoutSaving.h"
#include "GlobalViewModels.h"
#include "NavigationStack.h"
#include "NoteCommands.h"
#include "Router.h"
#include "Shortcuts.h"
#include "Theme.h"
#include "ToastGlobal.h"
#include "ViewModelWindowAlertToast.h"
#include "sync/ViewModelGw.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>

namespace tsy
{

namespace
{

// Runs `then` on the next turn of the event loop once `handle` is exposed
// (at once if it is, or if there is no handle).
void afterExposed(QWindow *handle, QObject *context, std::function<void()> then)
{
    struct ExposeWatch : QObject {
        std::function<void()> then;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
                QTimer::singleShot(0, parent(), then);
                deleteLater();
                watched->removeEventFilter(this);
            }
            return false;
        }
    };
    if (!handle || handle->isExposed()) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    auto *watch = new ExposeWatch;
    watch->setParent(context);
    watch->then = std::move(then);
    handle->installEventFilter(watch);
}

} // namespace

// ---- OnBoardingSheet ----

OnBoardingSheet::OnBoardingSheet(QWidget *content, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("signInSheet"));
    setWindowTitle(QStringLiteral("Sign In"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(600, 700);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
}

void OnBoardingSheet::dismiss()
{
    m_dismissing = true;
    QDialog::reject(); // hides it (and deletes it when it is set to be deleted on close)
}

void OnBoardingSheet::closeEvent(QCloseEvent *event)
{
    if (m_dismissing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// ---- RootView ----

RootView::RootView(const WindowEnv &base, QWidget *parent) : QWidget(parent), m_env(base)
{
    m_env.router = new Router(this);
    m_env.vmWindowAlertToast = new ViewModelWindowAlertToast(this);
    m_env.commands = new NoteCommands(m_env, this);
}

void RootView::setRootScreen(QWidget *root, const ScreenFactories &screens)
{
    const WindowEnv env = m_env;
    auto noteViewer = screens.noteViewer;
    m_stack = new NavigationStack(
        m_env.router, root,
        [env, noteViewer](const Route &route, QWidget *parent) { return noteViewer(route.postId, env, parent); },
        m_env.window, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_toastOverlay = installToastGlobal(this, m_env.vmWindowAlertToast, m_env.openWindow);
}

// ---- StorageContentView ----

StorageContentView::StorageContentView(const WindowEnv &base, const ScreenFactories &screens,
                                       std::function<void()> onAppear, std::function<void()> closeApp, QWidget *parent)
    : RootView(base, parent), m_screens(screens), m_onAppear(std::move(onAppear)), m_closeApp(std::move(closeApp))
{
    setObjectName(QStringLiteral("storageContent"));
    m_env.vmGlobalShowDocs = new ViewModelGlobalShowDocs(this);
    m_env.vmGlobalShowEmailAuth = new ViewModelGlobalShowEmailAuth(this);
    if (!m_env.vmGlobalShowOnboarding)
        m_env.vmGlobalShowOnboarding = new ViewModelGlobalShowOnboarding(this);
    QWidget *storage = screens.storageWithSearch(m_env, nullptr);
    setRootScreen(storage, screens);

    // "Add": a new first-level note in the note edit sheet, unless the
    // storage screen carries that command itself.
    if (!storage->property("carriesAddNote").toBool()) {
        auto *addNote = new QAction(QStringLiteral("Add"), this);
        addNote->setObjectName(QStringLiteral("addNote"));
        addNote->setShortcut(shortcutKeys(Shortcut::newNote));
        addNote->setShortcutContext(Qt::WindowShortcut);
        addAction(addNote);
        connect(addNote, &QAction::triggered, m_env.commands, [commands = m_env.commands] { commands->addNote(); });
    }

    connect(m_env.vmGlobalShowOnboarding, &ViewModelGlobalShowOnboarding::showOnboardingChanged, this,
            &StorageContentView::updateSignInSheet);
    if (m_env.vmGw)
        connect(m_env.vmGw, &ViewModelGw::isSigninWsConnect401Changed, this, [this](bool refused) {
            if (refused)
                m_env.vmGlobalShowOnboarding->setShowOnboarding(true);
        });
}

StorageContentView::~StorageContentView()
{
    delete m_sheet.data();
}

void StorageContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // After the window itself is on screen and painted: the start-up routine
    // (settings, the gateway's connection and its TLS set-up) is nothing the
    // first rows need. The sheet comes above the window, and placed: a sheet
    // centres itself over where its window is, which is the screen's corner
    // until the window manager has placed the window.
    afterExposed(window()->windowHandle(), this, [this] {
        if (m_onAppear)
            m_onAppear();
        updateSignInSheet();
    });
}

void StorageContentView::closeAppAction()
{
    // Another window may hold an edit with typed text: it is kept unless the user says so.
    QPointer<StorageContentView> self(this);
    quitUnlessEditsAreKept(m_env.vmGlobal, [self] {
        if (self)
            self->closeApp();
    });
}

void StorageContentView::closeApp()
{
    m_env.vmGlobalShowOnboarding->setShowOnboarding(false);
    auto closeApp = m_closeApp;
    QTimer::singleShot(100, QCoreApplication::instance(), [closeApp] {
        if (closeApp)
            closeApp();
    });
}

void StorageContentView::updateSignInSheet()
{
    const bool show = m_env.vmGlobalShowOnboarding->showOnboarding();
    if (show && !m_sheet && isVisible()) {
        QPointer<StorageContentView> self(this);
        QWidget *content = m_screens.onBoarding(
            m_env,
            [self] {
                if (self)
                    self->closeAppAction();
            },
            nullptr);
        m_sheet = new OnBoardingSheet(content, window());
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_sheet->open();
    } else if (!show && m_sheet) {
        // The sheet, or a sheet over it, had the keyboard: hand it back to this
        // window, which a window manager would otherwise leave unfocused.
        QWidget *active = QApplication::activeWindow();
        const bool hadKeyboard = !active || active == m_sheet || m_sheet->isAncestorOf(active);
        m_sheet->dismiss();
        if (hadKeyboard) {
            window()->raise();
            window()->activateWindow();
        }
    }
}

// ---- NoteContainerView ----

NoteContainerView::NoteContainerView(const QString &postId, const WindowEnv &base, const ScreenFactories &screens,
                                     QWidget *parent)
    : RootView(base, parent), m_postId(postId)
{
    setObjectName(QStringLiteral("noteContent"));
    setRootScreen(screens.noteViewer(postId, m_env, nullptr), screens);
}

void NoteContainerView::sayNoteIsNotHere()
{
    const QString name = QStringLiteral("noteNotHere");
    if (findChild<QLabel *>(name))
        return;
    auto *line = new QLabel(QStringLiteral("This note is not here: the account you signed in to does not hold it."));
    line->setObjectName(name);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setContentsMargins(16, 16, 16, 0);
    followNamedColor(line, QPalette::WindowText, QStringLiteral("txtColorMain"));
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, line);
}

// ---- BinContentView ----

BinContentView::BinContentView(const WindowEnv &base, const ScreenFactories &screens, QWidget *parent)
    : RootView(base, parent)
{
    setObjectName(QStringLiteral("binContent"));
    setMinimumSize(400, 400);
    setRootScreen(screens.bin(m_env, nullptr), screens);
}

} // namespace tsy
