#pragma once

namespace tsy
{

// Analytics events logged by the store and the sign-in completion, on the
// caller's thread, through the analytics client.

// "click_save_location_note" with the Boolean parameters "onStorage" and "hasParent".
void logClickSaveLocationNote(bool onStorage, bool hasParent);
// "sign_up" with "method" = "Apple", whatever method the user signed in with.
void logSignUp();
// "login" with "method" = "Apple", whatever method the user signed in with.
void logLogin();

} // namespace tsy
