/*
 * Builds the toast contents that sheets and account screens share, and the options every sheet
 * toast uses. Every builder except the no-internet one goes through makeToastText, so they share
 * one layout: no icon, the title, and an empty last field. sheetToastOptions fixes the duration,
 * the banner mode and a zero vertical offset, and leaves only tap-to-dismiss to the caller.
 */
#include "SheetToasts.h"

#include "Theme.h"

namespace tsy
{

ToastContent makeToastText(const QString &title)
{
    return {QIcon(), title, QString()};
}

ToastContent makeToastNoInternet()
{
    // symbolIcon receives the colour as it is when this builder runs. The icon's red therefore
    // matches the scheme current at that call and does not follow a later change.
    return {symbolIcon(QStringLiteral("exclamationmark.icloud.fill"), colorErrorRed()),
            QStringLiteral("Check Internet Connection"), QString()};
}

ToastContent makeToastServerError()
{
    return makeToastText(QStringLiteral("😔 Server error. Please try later. Sorry"));
}

ToastContent makeToastInvalidInputData()
{
    return makeToastText(QStringLiteral("😔 Invalid input data"));
}

ToastContent makeToastEmailHasWrongFormat()
{
    return makeToastText(QStringLiteral("This email has wrong format"));
}

ToastContent makeToastEmailOrPassIsWrong()
{
    return makeToastText(QStringLiteral("Email or pass is wrong"));
}

ToastContent makeToastVerificationCodeIsWrong()
{
    return makeToastText(QStringLiteral("Verification Code is wrong"));
}

ToastContent makeToastVerificationCodeRateLimit()
{
    return makeToastText(QStringLiteral("Verification Code rate limit"));
}

ToastContent makeToastVerificationCodeTooOld()
{
    return makeToastText(QStringLiteral("Verification Code too old"));
}

ToastContent makeToastPassIsWrong()
{
    return makeToastText(QStringLiteral("Pass is wrong (6-20 characters)"));
}

ToastContent makeToastEmailIsWrong()
{
    return makeToastText(QStringLiteral("There is no user with this email"));
}

ToastContent makeToastEmailIsNotSignInMethod()
{
    return makeToastText(QStringLiteral("This email is already in use by another signin method"));
}

ToastOptions sheetToastOptions(bool tapToDismiss)
{
    ToastOptions options;
    options.durationMs = sheetToastDurationMs;
    options.tapToDismiss = tapToDismiss;
    options.offsetY = 0;
    options.mode = ToastDisplayMode::banner;
    return options;
}

} // namespace tsy
