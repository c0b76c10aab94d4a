#pragma once

#include "ServiceSupport.h"

#include <functional>

namespace tsy
{

// Gives the token up at the service, then wipes the local data whatever the
// service answered (or when no token is stored). Fails when the wipe cannot
// begin (deviceStorageFull when the disk has no room for its mark): then
// nothing was sent or removed and the user stays signed in; or when the
// store could neither be emptied nor replaced: the user stays signed in (the
// wipe is finished at the next start). Calls `completion` itself, exactly
// once. Blocking.
void ServiceSignOut(const PackedCompletion &completion);
// Asks the service to delete the account; wipes the local data only when it
// answers 200. A wipe that cannot begin fails it as above, before the
// service is asked; one that cannot clear the store fails it after. Calls `completion` itself, exactly once. Blocking.
void ServiceDeleteAccount(const PackedCompletion &completion);

// The same on the user-initiated pool; the completion runs there.
void signOutAsync(PackedCompletion completion);
void deleteAccountAsync(PackedCompletion completion);
// The same for a screen: the completion runs on the thread of `context` and
// is dropped once `context` is gone (see completeOn()).
void signOutAsync(QObject *context, PackedCompletion completion);
void deleteAccountAsync(QObject *context, PackedCompletion completion);

// Leaves the application as on a first start with no one signed in: every
// store row deleted but the two work queues, "tsy_files_temp",
// "tsy_files_downloaded", "tsy_thumbs", "tsy_avas", the downloads' landing
// folder and the image cache emptied, the
// Google session signed out, every cookie deleted, user settings reset, the
// token last. A store that a full disk keeps from being emptied in place
// (that needs room) is replaced by a new, empty one, its files removed
// (which needs none). A durable wipe-pending mark is written before
// anything is removed and dropped at the end, so a wipe cut short by a crash
// is finished at the next start (finishPendingWipe); so is a wipe a step of
// which could not remove what it had to: the mark then stays. When no mark
// can be written (and none is left from before) nothing is removed and the
// failure is returned (deviceStorageFull when the disk has no room); so is a
// store that could neither be emptied nor replaced, and nothing else is
// removed then. Runs as a job on the sync queue (inline when called from
// it), so a synchronisation in progress finishes before the wipe and none
// writes the old account's data after it. Blocks until done.
std::optional<TsyError> wipeLocalData();

// At start, before any window, sign-in or sync: finishes a wipe that was cut
// short (a store it cannot empty in place is replaced, as above). True when
// there was one.
bool finishPendingWipe();

// Before a sign-in stores its token: when the store holds data of another
// account (or of an unknown one), wipes it first; then records `userId` as
// the store's owner. The wipe's failure to begin is returned (nothing is
// changed then and the sign-in must not go on), and so is a store the wipe
// could neither empty nor replace (the sign-in must not go on either; the
// next start finishes the wipe), and deviceStorageFull when the store's files
// are gone and no new store can be made (the disk has no room for one).
// Blocking.
std::optional<TsyError> prepareStoreForUser(const QString &userId);

// Whether signing in as `userId` would wipe another account's data (or data
// whose owner cannot be read), as prepareStoreForUser() does. Blocking.
bool signInSwitchesAccount(const QString &userId);
// Whether signing in as `userId` would wipe changes not yet sent that belong
// to another account (or whose owner cannot be read). Blocking.
bool signInWouldDropUnsyncedChanges(const QString &userId);

// The question put to the user before a sign-in wipes another account's
// data: `dropsUnsynced` when changes not yet sent go with it. The question
// also weighs what else would be lost (an open edit) and may answer without
// asking when nothing would. True goes on, false keeps everything and the
// sign-in ends as manuallyCanceled. Called on the sign-in's worker thread,
// which waits for the answer. Installed by the sign-in screen; while none is
// installed the answer is false when changes would be dropped, else true.
using AccountSwitchQuestion = std::function<bool(bool dropsUnsynced)>;
void setAccountSwitchQuestion(AccountSwitchQuestion question);
// Asks the installed question.
bool askAccountSwitch(bool dropsUnsynced);

// The steps of the wipe, in order. A hook (for tests that cut the wipe short
// at each step) sees each step once it is done. storeFilesRemoved comes
// only when the store could not be emptied in place and its files went
// instead, before the new store is made.
enum class WipeStep {
    marked,
    storeCleared,
    filesCleared,
    sessionsEnded,
    settingsReset,
    reportsScrubbed,
    unmarked,
    storeFilesRemoved,
};
void setWipeStepHook(std::function<void(WipeStep)> hook);

// The Google sign-in client's sign-out, installed by the code that owns that
// client; the wipe calls it (nothing happens while none is installed).
void setGoogleSignOutHandler(std::function<void()> handler);

} // namespace tsy
