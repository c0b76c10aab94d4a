#pragma once

#include "AccountExit.h"
#include "SheetToast.h"
#include "ViewModelAlertExit.h"
#include "store/Errors.h"

#include <QObject>
#include <functional>

namespace tsy
{

class PersistenceController;
class ViewModelGlobal;
class ViewModelGlobalShowDocs;
class ViewModelGw;

// The state and commands of the settings screen. The stored values it shows
// are read from the settings when drawn; this holds what the screen adds:
// the sync indicator, the open choices and sheets, its toasts (toast()) and
// the sign-out and deletion dialog. Everything runs on the main thread.
class ViewModelSettings : public QObject
{
    Q_OBJECT

  public:
    struct Deps {
        PersistenceController *store = nullptr; // the unsynced-changes and staged-bytes queries
        ViewModelGw *gateway = nullptr;         // closed on sign-out and deletion
        ViewModelGlobal *global = nullptr;      // told while the account is being left
        std::function<void()> quitApplication;  // the application's quit
    };

    explicit ViewModelSettings(Deps deps, QObject *parent = nullptr);

    ViewModelGlobalShowDocs *vmGlobalShowDocs() const { return m_docs; }
    ViewModelAlertExit *vmAlertExit() const { return m_alertExit; }

    bool isHiddenSyncProgressView() const { return m_isHiddenSyncProgressView; }
    bool showModePicker() const { return m_showModePicker; }
    bool showPassChange() const { return m_showPassChange; }
    bool showEmailChange() const { return m_showEmailChange; }
    void setShowPassChange(bool value);
    void setShowEmailChange(bool value);
    // True while a sign-out or deletion runs (its confirmation was given).
    bool isLeaving() const { return m_leaving.has_value(); }
    // Which one runs.
    std::optional<AccountExitAction> leavingAction() const { return m_leaving; }
    // How long the sign-out waits for queued syncs before it cancels them.
    void setDrainPatience(std::chrono::milliseconds patience) { m_drainPatience = patience; }

    // The bytes of staged attachments to warn about: a value only while the
    // service has refused an upload for lack of space and the query works.
    std::optional<qint64> spaceWarningBytes() const;
    // The latest sync run of this process failed (any failure, whoever asked).
    bool lastSyncFailed() const;
    // ... because this computer's disk had no room for the service's notes.
    bool lastSyncFoundDiskFull() const;
    // The gateway's last attempt failed: the service cannot be reached now
    // (the gateway goes on trying at its pace).
    bool serviceUnreachable() const;
    // Notes whose changes have not reached the service; 0 when unknown.
    qint64 unsentNoteCount() const;

    // The screen came on screen: a signed-in user's storage usage is asked for.
    void appeared();
    // The sync row: a synchronisation tagged "SheetSettings".
    void manualSync();
    void toggleModePicker();
    // Stores the appearance and closes the choices.
    void choosePreferredColorScheme(qint64 scheme);
    void chooseDateFormat(const QString &stored);
    // 0 the privacy policy, 1 the terms.
    void openPolicy(int docType);
    void signOutTapped();
    void deleteAccountTapped();
    // The dialog's destructive button; cancelAlert() its "Cancel".
    void confirmAlert();
    void cancelAlert();

    // A sheet's change succeeded: the screen says so.
    void passwordChanged() { Q_EMIT toast(SheetToast::passwordChanged); }
    void emailChanged() { Q_EMIT toast(SheetToast::emailChanged); }

  Q_SIGNALS:
    // A failure to report, or a success to confirm.
    void toast(tsy::SheetToast toast);
    // Something the list shows has changed: redraw it.
    void stateChanged();
    // A sync run ended, or notes started or stopped waiting to be sent.
    void syncStateChanged();

  private:
    void handleSyncResult(PackedResult result);
    // Shows the sign-out question that warns of what the wipe would take now;
    // true when that warns of more than the question the user answered.
    bool askSignOut(bool answered);
    void handleExitFailure(TsyError error);

    Deps m_deps;
    ViewModelGlobalShowDocs *m_docs;
    ViewModelAlertExit *m_alertExit;
    bool m_isHiddenSyncProgressView = true;
    bool m_showModePicker = false;
    bool m_showPassChange = false;
    bool m_showEmailChange = false;
    std::optional<AccountExitAction> m_leaving;
    std::chrono::milliseconds m_drainPatience = defaultDrainPatience;
};

} // namespace tsy
