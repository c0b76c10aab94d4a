#pragma once

#include "Errors.h"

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

} // namespace tsy
