#pragma once

#include "platform/widgets/ToastOverlay.h"

#include <QMetaType>

namespace tsy
{

// A toast of an account screen: a failure it reports, or a change it
// confirms. Models emit these; the screen shows them with showSheetToast().
// The texts are in one table (sheetToastContent).
enum class SheetToast {
    noInternet,                // "Check Internet Connection"
    serverError,               // "😔 Server error. Please try later. Sorry"
    invalidInputData,          // "😔 Invalid input data"
    emailHasWrongFormat,       // "This email has wrong format"
    emailOrPassIsWrong,        // "Email or pass is wrong"
    verificationCodeIsWrong,   // "Verification Code is wrong"
    verificationCodeRateLimit, // "Verification Code rate limit"
    verificationCodeTooOld,    // "Verification Code too old"
    passIsWrong,               // "Pass is wrong (6-20 characters)"
    emailIsWrong,              // "There is no user with this email"
    emailIsNotSignInMethod,    // "This email is already in use by another signin method"
    emailIsUsed,               // "This email is already in use"
    emailIsCurrent,            // "Email is current"
    emailLimitExceeded,        // "Email limit exceeded"
    emailOrCodeIsWrong,        // "Email or code is wrong"
    unauthorized,              // "User is not authorized"
    notAnEmailAccount,         // "You are using not email as login method"
    emailIsNotConfirmed,       // "Email is not confirmed"
    currentPassIsWrong,        // "Current password is wrong"
    googleNotSetUp,            // "Google sign-in is not set up"
    googleCancelled,           // "Google sign-in was cancelled"
    googleTimedOut,            // "Google sign-in timed out"
    googleFailed,              // "Google sign-in failed"
    passwordChanged,           // "✅ Password changed successfully"
    emailChanged,              // "✅ Email changed successfully"
    deviceStorageFull,         // "😔 This computer's disk is full. Free some space and try again"
};

// What the toast shows.
ToastContent sheetToastContent(SheetToast toast);

// Shows the toast over `overlay` for 3 seconds (a click hides it at once
// when `tapToDismiss`), `offsetY` below the top of its host. Raising one
// that shows already keeps it.
void showSheetToast(ToastOverlay *overlay, SheetToast toast, bool tapToDismiss = true, int offsetY = 0);

} // namespace tsy

Q_DECLARE_METATYPE(tsy::SheetToast)
