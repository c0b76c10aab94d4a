#pragma once

namespace tsy
{

// Installs the question a sign-in puts before it wipes another account's
// notes that are not synced yet: the sign-out's own warning ("You have
// ansynced local notes!", "Sign out without sync?") with "Sign Out" and
// "Cancel", Cancel the default. It shows over the sheet or window the user
// is in; the sign-in's worker waits for the answer. Once per process.
void installAccountSwitchQuestion();

// The object name of the question's message box.
inline constexpr const char accountSwitchAlertName[] = "accountSwitchAlert";

} // namespace tsy
