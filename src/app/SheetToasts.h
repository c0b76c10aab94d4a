#pragma once

#include "platform/widgets/ToastOverlay.h"

namespace tsy
{

// The toasts that the sheets and account screens share. Each builder makes a
// fresh value; the overlay may call it whenever it draws the toast. Every one
// is a banner with its title alone, except the no-internet toast, which shows
// a red cloud with an exclamation mark before its title.
ToastContent makeToastNoInternet();                // "Check Internet Connection"
ToastContent makeToastServerError();               // "😔 Server error. Please try later. Sorry"
ToastContent makeToastInvalidInputData();          // "😔 Invalid input data"
ToastContent makeToastEmailHasWrongFormat();       // "This email has wrong format"
ToastContent makeToastEmailOrPassIsWrong();        // "Email or pass is wrong"
ToastContent makeToastVerificationCodeIsWrong();   // "Verification Code is wrong"
ToastContent makeToastVerificationCodeRateLimit(); // "Verification Code rate limit"
ToastContent makeToastVerificationCodeTooOld();    // "Verification Code too old"
ToastContent makeToastPassIsWrong();               // "Pass is wrong (6-20 characters)"
ToastContent makeToastEmailIsWrong();              // "There is no user with this email"
ToastContent makeToastEmailIsNotSignInMethod();    // "This email is already in use by another signin method"
// A text-only toast of the same look with a screen's own title.
ToastContent makeToastText(const QString &title);

// How long every sheet toast stays.
inline constexpr int sheetToastDurationMs = 3000;

// How a sheet toast shows: a banner for 3 seconds without a tap action; with
// tapToDismiss a click hides it at once, otherwise it stays its full time.
ToastOptions sheetToastOptions(bool tapToDismiss);

// Binds a sheet toast to a Boolean flag of `model` (ToastOverlay::bindToast).
template <class Model, class Changed>
void attachSheetToast(ToastOverlay *overlay, Model *model, bool (Model::*read)() const, void (Model::*write)(bool),
                      Changed changed, bool tapToDismiss, ToastOverlay::ContentBuilder builder)
{
    overlay->bindToast(model, read, write, changed, sheetToastOptions(tapToDismiss), std::move(builder));
}

} // namespace tsy
