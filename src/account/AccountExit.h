#pragma once

#include "store/Errors.h"

#include <QString>
#include <functional>

class QObject;

namespace tsy
{

class ViewModelGw;

enum class AccountExitAction { signOut, deleteAccount };

// Signs out or deletes the account, then quits. In order:
// 1. holds new sync requests and pauses the gateway (no reconnect, no sync
//    on its messages), so nothing can start a run for this account;
// 2. on the user-initiated pool, waits for the sync work already queued,
//    then runs the service (sign-out wipes in every case, deletion only on
//    the service's 200);
// 3. on the main thread: on success closes the gateway with 1000 (logging
//    `disconnectReason`) and asks `quitApplication` 100 ms later. A failed
//    deletion leaves the account as it was: sync requests and the gateway
//    resume, nothing quits, and `onFailure` gets the case while `screen` lives.
// Steps 2 and 3 do not depend on the screen: closing it does not stop them.
void leaveAccount(AccountExitAction action, ViewModelGw *gateway, std::function<void()> quitApplication,
                  QObject *screen, std::function<void(TsyError)> onFailure);

// The delay between the service's answer and the quit.
inline constexpr int quitDelayMs = 100;

} // namespace tsy
