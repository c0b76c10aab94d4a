#pragma once

namespace tsy
{

class ViewModelGlobal;

// Installs the question a sign-in puts before it wipes another account's
// data when that would lose something: the sign-out's own warning
// (lossQuestion(): notes not synced yet, an open edit of `global`'s
// windows holding unsaved text, or both) with "Sign Out" and "Cancel",
// Cancel the default. Nothing to lose: no question, the sign-in goes on. It
// shows over the sheet or window the user is in; the sign-in's worker waits
// for the answer. The latest install holds.
void installAccountSwitchQuestion(ViewModelGlobal *global);

// The object name of the question's message box.
inline constexpr const char accountSwitchAlertName[] = "accountSwitchAlert";

} // namespace tsy
