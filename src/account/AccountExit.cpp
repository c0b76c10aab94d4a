/*
 * Builds the texts of the sign-out flow and runs the leaving itself. leaveAccount first holds sync
 * requests and pauses the gateway. It then drains queued sync work and calls the service on the
 * user-initiated pool. With the answer, it either releases the hold, resumes the gateway and
 * reports the failure, or disconnects and quits.
 */
#include "AccountExit.h"

#include "api/SignOutServices.h"
#include "platform/Completion.h"
#include "store/Queues.h"
#include "store/SyncRequest.h"
#include "sync/SyncDrain.h"
#include "sync/ViewModelGw.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tsy
{

LossQuestion lossQuestion(bool unsyncedNotes, bool openEdits)
{
    // With no unsynced notes the question concerns the open edit alone, whatever openEdits is.
    if (!unsyncedNotes)
        return {QStringLiteral("You have an unsaved edit!"),
                QStringLiteral("Sign out without saving it? The open edit will be lost.")};
    LossQuestion question{QStringLiteral("You have ansynced local notes!"), QStringLiteral("Sign out without sync?")};
    if (openEdits)
        question.message += QStringLiteral("\nAn open edit will be lost.");
    return question;
}

QString leavingStatusText(AccountExitAction action)
{
    return action == AccountExitAction::signOut ? QStringLiteral("Signing out ...")
                                                : QStringLiteral("Deleting account ...");
}

void leaveAccount(AccountExitAction action, ViewModelGw *gateway, std::function<void()> quitApplication,
                  QObject *screen, std::function<void(TsyError)> onFailure, std::chrono::milliseconds drainPatience)
{
    // The hold comes before anything else, so no new run starts for this account; only the failure
    // path below releases it.
    setSyncRequestsHeld(true);
    if (gateway)
        gateway->pause();

    // Weak pointers: the gateway or the screen may be deleted before the answer comes, and then
    // their steps are skipped.
    QPointer<ViewModelGw> gw(gateway);
    QPointer<QObject> screenAlive(screen);
    const QString reason = action == AccountExitAction::signOut
                               ? QStringLiteral("WS: SheetSettings ServiceSignOut -> disconnect")
                               : QStringLiteral("WS: SheetSettings ServiceDeleteAccount -> disconnect");
    // The application object outlives every window, so the answer is
    // handled even when the settings window is gone by then.
    auto finish = completeOn<PackedResult>(QCoreApplication::instance(), [=](PackedResult result) {
        // A failure undoes the hold and the pause, and onFailure runs only while the screen still
        // exists and a handler was given.
        if (const std::optional<TsyError> failure = unpackResult(result)) {
            setSyncRequestsHeld(false);
            if (gw)
                gw->resume();
            if (screenAlive && onFailure)
                onFailure(*failure);
            return;
        }
        if (gw)
            gw->disconnect(reason);
        // The quit comes quitDelayMs after the disconnect; an empty quitApplication just skips it.
        QTimer::singleShot(quitDelayMs, QCoreApplication::instance(), [quitApplication] {
            if (quitApplication)
                quitApplication();
        });
    });

    // Draining and the service call both run on the pool, so waiting up to drainPatience never
    // blocks the main thread.
    runUserInitiated([action, finish, drainPatience] {
        drainQueuedSyncWork(drainPatience);
        if (action == AccountExitAction::signOut)
            ServiceSignOut(finish);
        else
            ServiceDeleteAccount(finish);
    });
}

} // namespace tsy
