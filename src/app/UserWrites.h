#pragma once

#include "store/NoteAttributes.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// What follows a write the user started, once the store committed or refused
// it. The completion belongs to the application, not to the window that
// started the write: a window closed meanwhile loses neither the sync nor the
// refusal's trace; only what that window would show goes with it.
namespace tsy
{

class ViewModelWindowAlertToast;

// The words for a write the store refused: a full disk says so and how to
// get on.
QString refusedWriteText(const StoreError &refusal);

// A completion for a user's write, called from any thread, run on the main
// thread (at once when called there). Committed: the sync tagged `syncTag`
// is requested. Refused: nothing is synced, and `toasts` (the window's)
// shows why while it exists. Then `then` gets the outcome while `context`
// exists (always without a context).
WriteDone afterUserWrite(const char *syncTag, QObject *context, ViewModelWindowAlertToast *toasts, WriteDone then = {});

// Shows on `toasts` (a window's, while they exist) that the store refused a
// write the user started: "Change Not Saved" and why.
void toastWriteRefused(ViewModelWindowAlertToast *toasts, const StoreError &refusal);

// Runs `write`, which hands its store write the completion it is given
// (called on the main thread, as afterUserWrite() calls it); `written` gets
// the outcome and whether it came before `write` returned (a write on the
// main thread tells it at once). Returns that outcome when it did.
std::optional<WriteOutcome> writeTellingAtOnce(const std::function<void(WriteDone)> &write,
                                               std::function<void(const WriteOutcome &, bool atOnce)> written);

} // namespace tsy
