#pragma once

#include "Errors.h"
#include "platform/Completion.h"

#include <functional>

namespace tsy
{

// The single way to request a note synchronisation, tagged with the action
// that asked for it. The store and the account services sit below the sync
// engine, so they reach it through this hook: the sync engine installs its
// runner at start-up, and tests install their own.
using SyncCompletion = std::function<void(PackedResult)>;
using SyncRunner = std::function<void(const QString &actionTag, SyncCompletion completion)>;

void setSyncRunner(SyncRunner runner);

// Hands the request to the installed runner. With none installed the request
// is logged and completes at once with `undefined`.
void syncNotesAsync(const QString &actionTag, SyncCompletion completion = {});
// The same for a screen: the completion runs on the thread of `context` and
// is dropped once `context` is gone (see completeOn()).
void syncNotesAsync(const QString &actionTag, QObject *context, SyncCompletion completion);

// While held, a request starts no run: it is logged and completes at once
// with `unauthorized`. Leaving an account holds them, so that no run started
// afterwards writes that account's notes back.
void setSyncRequestsHeld(bool held);
bool syncRequestsHeld();

} // namespace tsy
