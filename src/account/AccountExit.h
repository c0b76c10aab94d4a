#pragma once

#include "store/Errors.h"

#include <QString>
#include <chrono>
#include <functional>

class QObject;

namespace tsy
{

class ViewModelGw;

enum class AccountExitAction { signOut, deleteAccount };

// How long a sign-out or deletion waits for the queued syncs to end.
inline constexpr std::chrono::milliseconds defaultDrainPatience{15000};

// Signs out or deletes the account, then quits. In order:
// 1. holds new sync requests and pauses the gateway (no reconnect, no sync
//    on its messages), so nothing can start a run for this account;
// 2. on the user-initiated pool, waits for the sync work already queued, at
//    most `drainPatience` before its transfers are cancelled (so a hanging
//    service cannot hold the sign-out up), then runs the service (sign-out
//    wipes in every case, deletion only on the service's 200);
// 3. on the main thread: on success closes the gateway with 1000 (logging
//    `disconnectReason`) and asks `quitApplication` 100 ms later. A failed
//    deletion, or a sign-out whose wipe could not begin (a full disk), leaves
//    the account as it was: sync requests and the gateway resume, nothing
//    quits, and `onFailure` gets the case while `screen` lives.
// Steps 2 and 3 do not depend on the screen: closing it does not stop them.
void leaveAccount(AccountExitAction action, ViewModelGw *gateway, std::function<void()> quitApplication,
                  QObject *screen, std::function<void(TsyError)> onFailure,
                  std::chrono::milliseconds drainPatience = defaultDrainPatience);

// What shows while the action runs: "Signing out ..." or "Deleting account ...".
QString leavingStatusText(AccountExitAction action);

// What the sign-out asks, and a sign-in to another account, when leaving the
// account would lose something: notes not synced yet, an open edit's unsaved
// text, or both.
struct LossQuestion {
    QString title;
    QString message;
};
LossQuestion lossQuestion(bool unsyncedNotes, bool openEdits);

// The delay between the service's answer and the quit.
inline constexpr int quitDelayMs = 100;

} // namespace tsy
