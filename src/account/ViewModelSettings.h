#pragma once

#include "FlagProperty.h"
#include "ViewModelAlertExit.h"
#include "store/Errors.h"

#include <QObject>
#include <functional>

namespace tsy
{

class PersistenceController;
class ViewModelGlobalShowDocs;
class ViewModelGw;

// The state and commands of the settings screen. The stored values it shows
// are read from the settings when drawn; this holds what the screen adds:
// the sync indicator, the open choices and sheets, the toast flags and the
// sign-out and deletion dialog. Everything runs on the main thread.
class ViewModelSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showErrorNoInternetToast READ showErrorNoInternetToast WRITE setShowErrorNoInternetToast NOTIFY
                   showErrorNoInternetToastChanged)
    Q_PROPERTY(bool showErrorServerToast READ showErrorServerToast WRITE setShowErrorServerToast NOTIFY
                   showErrorServerToastChanged)
    Q_PROPERTY(bool toastShowEmailPassChanged READ toastShowEmailPassChanged WRITE setToastShowEmailPassChanged NOTIFY
                   toastShowEmailPassChangedChanged)
    Q_PROPERTY(bool toastShowEmailChanged READ toastShowEmailChanged WRITE setToastShowEmailChanged NOTIFY
                   toastShowEmailChangedChanged)

  public:
    struct Deps {
        PersistenceController *store = nullptr; // the unsynced-changes and staged-bytes queries
        ViewModelGw *gateway = nullptr;         // closed on sign-out and deletion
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
    bool isLeaving() const { return m_isLeaving; }

    // The bytes of staged attachments to warn about: a value only while the
    // service has refused an upload for lack of space and the query works.
    std::optional<qint64> spaceWarningBytes() const;
    // The latest sync run of this process failed (any failure, whoever asked).
    bool lastSyncFailed() const;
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

    TSY_FLAG_PROPERTY(showErrorNoInternetToast, setShowErrorNoInternetToast)
    TSY_FLAG_PROPERTY(showErrorServerToast, setShowErrorServerToast)
    TSY_FLAG_PROPERTY(toastShowEmailPassChanged, setToastShowEmailPassChanged)
    TSY_FLAG_PROPERTY(toastShowEmailChanged, setToastShowEmailChanged)

  Q_SIGNALS:
    void showErrorNoInternetToastChanged(bool value);
    void showErrorServerToastChanged(bool value);
    void toastShowEmailPassChangedChanged(bool value);
    void toastShowEmailChangedChanged(bool value);
    // Something the list shows has changed: redraw it.
    void stateChanged();
    // A sync run ended, or notes started or stopped waiting to be sent.
    void syncStateChanged();

  private:
    void handleSyncResult(PackedResult result);
    void handleExitFailure(TsyError error);

    Deps m_deps;
    ViewModelGlobalShowDocs *m_docs;
    ViewModelAlertExit *m_alertExit;
    bool m_isHiddenSyncProgressView = true;
    bool m_showModePicker = false;
    bool m_showPassChange = false;
    bool m_showEmailChange = false;
    bool m_isLeaving = false;
};

} // namespace tsy
