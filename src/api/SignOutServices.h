#pragma once

#include "ServiceSupport.h"

#include <functional>

namespace tsy
{

// Gives the token up at the service, then wipes the local data whatever the
// service answered (or when no token is stored). Always success; calls
// `completion` itself, exactly once. Blocking.
void ServiceSignOut(const PackedCompletion &completion);
// Asks the service to delete the account; wipes the local data only when it
// answers 200. Calls `completion` itself, exactly once. Blocking.
void ServiceDeleteAccount(const PackedCompletion &completion);

// The same on the user-initiated pool; the completion runs there.
void signOutAsync(PackedCompletion completion);
void deleteAccountAsync(PackedCompletion completion);
// The same for a screen: the completion runs on the thread of `context` and
// is dropped once `context` is gone (see completeOn()).
void signOutAsync(QObject *context, PackedCompletion completion);
void deleteAccountAsync(QObject *context, PackedCompletion completion);

// Leaves the application as on a first start with no one signed in: user
// settings reset, "tsy_thumbs", "tsy_files_temp" and "tsy_files_downloaded"
// emptied ("tsy_avas" kept), the Google session signed out, every store row
// deleted but the two work queues, every cookie deleted. Runs as a job on
// the sync queue (inline when called from it), so a synchronisation in
// progress finishes before the wipe and none writes the old account's data
// after it. Blocks until done.
void wipeLocalData();

// The Google sign-in client's sign-out, installed by the code that owns that
// client; the wipe calls it (nothing happens while none is installed).
void setGoogleSignOutHandler(std::function<void()> handler);

} // namespace tsy
