#include "ViewModelSettings.h"

#include "AccountExit.h"
#include "api/ProfileServices.h"
#include "app/GlobalViewModels.h"
#include "platform/Log.h"
#include "store/NoteReads.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"
#include "store/UnsentNotes.h"
#include "sync/SyncOutcome.h"
#include "sync/ViewModelGw.h"

namespace tsy
{

ViewModelSettings::ViewModelSettings(Deps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_docs(new ViewModelGlobalShowDocs(this)),
      m_alertExit(new ViewModelAlertExit(this))
{
    // The sync row follows every run, whoever asked for it, and every note
    // that starts or stops waiting to be sent.
    connect(&SyncOutcome::shared(), &SyncOutcome::changed, this, &ViewModelSettings::syncStateChanged);
    if (m_deps.gateway)
        connect(m_deps.gateway, &ViewModelGw::isConnectedChanged, this, &ViewModelSettings::syncStateChanged);
    if (m_deps.store)
        connect(&m_deps.store->changes(), &StoreChanges::changed, this, [this](const StoreChangeSet &changes) {
            if (changes.contains(QStringLiteral("SyncUpdated")) || changes.contains(QStringLiteral("SyncDeleted")))
                Q_EMIT syncStateChanged();
        });
}

bool ViewModelSettings::lastSyncFailed() const
{
    return SyncOutcome::shared().lastRunFailed();
}

bool ViewModelSettings::serviceUnreachable() const
{
    return m_deps.gateway && m_deps.gateway->isConnected() == WsStatus::failed && !m_leaving;
}

bool ViewModelSettings::lastSyncFoundDiskFull() const
{
    return SyncOutcome::shared().lastRunFoundDiskFull();
}

qint64 ViewModelSettings::unsentNoteCount() const
{
    if (!m_deps.store)
        return 0;
    const Result<qint64> count = getUnsentNoteCountFromUi(*m_deps.store);
    return count ? count.value() : 0;
}

void ViewModelSettings::setShowPassChange(bool value)
{
    if (m_showPassChange == value)
        return;
    m_showPassChange = value;
    Q_EMIT stateChanged();
}

void ViewModelSettings::setShowEmailChange(bool value)
{
    if (m_showEmailChange == value)
        return;
    m_showEmailChange = value;
    Q_EMIT stateChanged();
}

std::optional<qint64> ViewModelSettings::spaceWarningBytes() const
{
    if (!m_deps.store)
        return std::nullopt;
    const Result<qint64> bytes = getNotUploadedFilesInBytesFromUi(*m_deps.store);
    if (!bytes || !StorageUser().userExceededFilesLimit())
        return std::nullopt;
    return bytes.value();
}

void ViewModelSettings::appeared()
{
    if (!StorageUser().appToken().isEmpty())
        getUserSpaceData();
}

void ViewModelSettings::manualSync()
{
    m_isHiddenSyncProgressView = false;
    Q_EMIT stateChanged();
    syncNotesAsync(QStringLiteral("SheetSettings"), this, [this](PackedResult result) { handleSyncResult(result); });
}

void ViewModelSettings::handleSyncResult(PackedResult result)
{
    const std::optional<TsyError> failure = unpackResult(result);
    if (!failure) {
        qCDebug(lcMain, "синк заметок прошел успешно");
        getUserSpaceData();
    } else if (*failure == TsyError::s3NotEnoughSpace) {
        // The space warning of the sync row tells of it.
    } else if (*failure == TsyError::noInternet) {
        Q_EMIT toast(SheetToast::noInternet);
    } else if (*failure == TsyError::deviceStorageFull) {
        Q_EMIT toast(SheetToast::deviceStorageFull);
    } else {
        getUserSpaceData();
        Q_EMIT toast(SheetToast::serverError);
    }
    m_isHiddenSyncProgressView = true;
    Q_EMIT stateChanged();
}

void ViewModelSettings::toggleModePicker()
{
    m_showModePicker = !m_showModePicker;
    Q_EMIT stateChanged();
}

void ViewModelSettings::choosePreferredColorScheme(qint64 scheme)
{
    writeSetting(keyPreferredColorScheme, scheme);
    toggleModePicker();
}

void ViewModelSettings::chooseDateFormat(const QString &stored)
{
    StorageUser().setEditDateFormatCustom(stored);
}

void ViewModelSettings::openPolicy(int docType)
{
    m_docs->setDocType(docType);
    m_docs->setShowDocument(true);
}

void ViewModelSettings::signOutTapped()
{
    askSignOut(false);
}

bool ViewModelSettings::askSignOut(bool answered)
{
    const Result<qint64> unsynced = m_deps.store ? getUnsyncedCountFromUi(*m_deps.store) : Result<qint64>(qint64(0));
    // A count that cannot be read may hide notes the wipe would drop.
    const bool notesWait = !unsynced || unsynced.value() >= 1;
    const bool openEdits = m_deps.global && m_deps.global->unsavedOpenEdits() > 0;
    const AlertIdentifierSettings id =
        notesWait || openEdits ? AlertIdentifierSettings::showAlertSkipSync : AlertIdentifierSettings::showAlertSignOut;
    if (answered) {
        // Nothing new since the question the user answered: that answer holds.
        const bool newUnsynced = notesWait && !m_alertExit->warnsOfUnsyncedNotes;
        if (!newUnsynced && (!openEdits || m_alertExit->warnsOfOpenEdits))
            return false;
    }
    m_alertExit->alertId = id;
    m_alertExit->warnsOfUnsyncedNotes = notesWait;
    m_alertExit->warnsOfOpenEdits = openEdits;
    m_alertExit->setShowAlert(true);
    return true;
}

void ViewModelSettings::deleteAccountTapped()
{
    m_alertExit->alertId = AlertIdentifierSettings::showAlertDeleteAccount;
    m_alertExit->setShowAlert(true);
}

void ViewModelSettings::cancelAlert()
{
    m_alertExit->setShowAlert(false);
}

void ViewModelSettings::confirmAlert()
{
    m_alertExit->setShowAlert(false);
    if (m_leaving || !m_alertExit->alertId)
        return;
    // The question is modal to this window only: notes may have been saved,
    // or an edit begun, elsewhere while it was open. The wipe is decided
    // now, so what it would take is counted now.
    if (*m_alertExit->alertId != AlertIdentifierSettings::showAlertDeleteAccount && askSignOut(true))
        return;
    const AccountExitAction action = *m_alertExit->alertId == AlertIdentifierSettings::showAlertDeleteAccount
                                         ? AccountExitAction::deleteAccount
                                         : AccountExitAction::signOut;
    m_leaving = action;
    // From here on no window takes a note or an edit: the wipe would take it unseen.
    if (m_deps.global)
        m_deps.global->setLeavingAccount(leavingStatusText(action));
    Q_EMIT stateChanged();
    leaveAccount(
        action, m_deps.gateway, m_deps.quitApplication, this, [this](TsyError error) { handleExitFailure(error); },
        m_drainPatience);
}

void ViewModelSettings::handleExitFailure(TsyError error)
{
    // A deletion the service refused, or a wipe that could not begin (a full
    // disk): the account and its notes stay, the app goes on.
    m_leaving.reset();
    if (m_deps.global)
        m_deps.global->setLeavingAccount(QString());
    Q_EMIT stateChanged();
    if (error == TsyError::noInternet)
        Q_EMIT toast(SheetToast::noInternet);
    else if (error == TsyError::deviceStorageFull)
        Q_EMIT toast(SheetToast::deviceStorageFull);
    else
        Q_EMIT toast(SheetToast::serverError);
}

} // namespace tsy
