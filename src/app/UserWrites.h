#pragma once

#include "store/NoteAttributes.h"

#include <QPointer>
#include <QString>
#include <functional>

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

// The same hop to the main thread for any completion of a write.
WriteDone onMainThreadAfterWrite(const WriteDone &job);

} // namespace tsy
