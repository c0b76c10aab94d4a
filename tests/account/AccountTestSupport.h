#pragma once

// Shared pieces of the account screen tests: the loopback service with a
// signed-in account, the store, the settings window as the user meets it,
// and finding what is on screen.

#include "TestService.h"
#include "app/GlobalViewModels.h"
#include "app/WindowEnv.h"
#include "store/Entities.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QtTest>
#include <atomic>
#include <memory>

class QAbstractButton;

namespace tsy
{
class SettingsScreen;
class ToastBanner;
class ViewModelGw;
} // namespace tsy

namespace tsy::accounttest
{

// The service of this test process, started on first use; the client points at it.
testservice::TestService &service();

// Names the application (its data and settings land in the isolated folders),
// starts the sync engine and the service.
void setUpProcess(const char *name);

// A new account on the service, signed in as the app's user with the given
// sign-in method (2 e-mail, 0 Google); the settings as after a first sync
// `lastSyncAgoMs` ago (0: never synced).
struct Account {
    QString userId;
    QString email;
    QString password;
    QString token;
};
Account signInNewAccount(qint64 signInMethod = 2, qint64 lastSyncAgoMs = 5000);

// Every row of every entity deleted; work queues drained; settings of a
// signed-out first start; the service's requests and scripts cleared.
void resetState();

// Store helpers on the view context.
void insertNote(const QString &postId, const QString &title);
void insertStagedFile(const QString &postId, const QString &fileId, const QByteArray &bytes);
void markUnsynced(const QString &postId);
qint64 rowCount(const char *entity);
// The titles of the notes in the store, sorted.
QStringList storedTitles();

// A note as the service stores and sends it: active, on the storage screen,
// without links or files.
QJsonObject noteRecord(const QString &postId, const QString &title);

// Waits until the sync, thumbnail and avatar queues ran what was queued so far.
bool drainWorkQueues();

// The settings window as the application opens it: the real screen with a
// gateway client of its own and a quit action that records when it ran.
class SettingsWindow
{
  public:
    SettingsWindow();
    ~SettingsWindow();

    QMainWindow *window() const { return m_window.get(); }
    SettingsScreen *screen() const;
    ViewModelGw *gateway() const { return m_gateway.get(); }
    // The application's global state the screen is given (its open edits).
    ViewModelGlobal *global() const { return m_global.get(); }
    int quitCalls() const { return m_quit->calls; }
    // When the quit ran (ms since 1970), 0 before.
    qint64 quitAtMs() const { return m_quit->atMs; }

    // The visible widget with that object name, or nullptr.
    template <class T = QWidget> T *visible(const QString &name) const
    {
        for (T *widget : m_window->findChildren<T *>(name))
            if (widget->isVisibleTo(m_window.get()))
                return widget;
        return nullptr;
    }
    // The texts of the visible section headers, top to bottom.
    QStringList headers() const;
    // The titles of the toasts on screen in the settings window.
    QStringList toastTitles() const;

  private:
    std::unique_ptr<ViewModelGw> m_gateway;
    std::unique_ptr<ViewModelGlobal> m_global = std::make_unique<ViewModelGlobal>();
    std::unique_ptr<QMainWindow> m_window;
    struct Quit {
        int calls = 0;
        qint64 atMs = 0;
    };
    std::shared_ptr<Quit> m_quit = std::make_shared<Quit>();
};

// The titles of the toasts on screen over `host` (any toast overlay on it).
QStringList toastTitlesOver(QWidget *host);

// A left click in the middle of a widget.
void click(QWidget *widget);

// The window-modal dialog of that type open over `parent`, waiting for it.
template <class T> T *waitForDialog(QWidget *parent, int timeoutMs = 5000)
{
    T *found = nullptr;
    testservice::TestService::waitUntil(
        [&] {
            for (T *dialog : parent->findChildren<T *>())
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

} // namespace tsy::accounttest
