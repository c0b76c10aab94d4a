/*
 * Maps each SheetToast to what it shows and raises it as a banner on a ToastOverlay.
 * showSheetToast builds the options, keys the toast by its enumerator's index and hands
 * sheetToastContent's result to the overlay. The first eleven cases reuse shared toast builders;
 * the rest are plain text.
 */
#include "SheetToast.h"

#include "app/SheetToasts.h"

#include <QMetaEnum>

namespace tsy
{

ToastContent sheetToastContent(SheetToast toast)
{
    // The switch names every enumerator and has no default, so a compiler warning can flag a new
    // enumerator left out of the table.
    switch (toast) {
    case SheetToast::noInternet:
        return makeToastNoInternet();
    case SheetToast::serverError:
        return makeToastServerError();
    case SheetToast::invalidInputData:
        return makeToastInvalidInputData();
    case SheetToast::emailHasWrongFormat:
        return makeToastEmailHasWrongFormat();
    case SheetToast::emailOrPassIsWrong:
        return makeToastEmailOrPassIsWrong();
    case SheetToast::verificationCodeIsWrong:
        return makeToastVerificationCodeIsWrong();
    case SheetToast::verificationCodeRateLimit:
        return makeToastVerificationCodeRateLimit();
    case SheetToast::verificationCodeTooOld:
        return makeToastVerificationCodeTooOld();
    case SheetToast::passIsWrong:
        return makeToastPassIsWrong();
    case SheetToast::emailIsWrong:
        return makeToastEmailIsWrong();
    case SheetToast::emailIsNotSignInMethod:
        return makeToastEmailIsNotSignInMethod();
    case SheetToast::emailIsUsed:
        return makeToastText(QStringLiteral("This email is already in use"));
    case SheetToast::emailIsCurrent:
        return makeToastText(QStringLiteral("Email is current"));
    case SheetToast::emailLimitExceeded:
        return makeToastText(QStringLiteral("Email limit exceeded"));
    case SheetToast::emailOrCodeIsWrong:
        return makeToastText(QStringLiteral("Email or code is wrong"));
    case SheetToast::unauthorized:
        return makeToastText(QStringLiteral("User is not authorized"));
    case SheetToast::notAnEmailAccount:
        return makeToastText(QStringLiteral("You are using not email as login method"));
    case SheetToast::emailIsNotConfirmed:
        return makeToastText(QStringLiteral("Email is not confirmed"));
    case SheetToast::currentPassIsWrong:
        return makeToastText(QStringLiteral("Current password is wrong"));
    case SheetToast::googleNotSetUp:
        return makeToastText(QStringLiteral("Google sign-in is not set up"));
    case SheetToast::googleCancelled:
        return makeToastText(QStringLiteral("Google sign-in was cancelled"));
    case SheetToast::googleTimedOut:
        return makeToastText(QStringLiteral("Google sign-in timed out"));
    case SheetToast::googleFailed:
        return makeToastText(QStringLiteral("Google sign-in failed"));
    case SheetToast::passwordChanged:
        return makeToastText(QStringLiteral("✅ Password changed successfully"));
    case SheetToast::emailChanged:
        return makeToastText(QStringLiteral("✅ Email changed successfully"));
    case SheetToast::deviceStorageFull:
        return makeToastText(QStringLiteral("😔 This computer's disk is full. Free some space and try again"));
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return makeToastServerError();
}

void showSheetToast(ToastOverlay *overlay, SheetToast toast, bool tapToDismiss, int offsetY)
{
    // A null overlay makes the call do nothing.
    if (!overlay)
        return;
    ToastOptions options;
    // Every sheet toast shares one duration; only the dismissal and the offset vary per call.
    options.durationMs = sheetToastDurationMs;
    options.tapToDismiss = tapToDismiss;
    options.offsetY = offsetY;
    options.mode = ToastDisplayMode::banner;
    // The key depends only on the toast, e.g. passIsWrong (index 8) gives "sheetToast8", so
    // raising the same toast again meets the one already shown; reordering the enumerators changes
    // every key.
    overlay->raise(QStringLiteral("sheetToast%1").arg(static_cast<int>(toast)), options, sheetToastContent(toast));
}

} // namespace tsy
