/*
 * Runs the Change Email requests and maps each failure to a toast. continueEmailChange picks the
 * request from the current step. A successful change-email answer moves to the code step, and a
 * successful set-email answer starts a profile refresh and emits changed. Both handlers log a
 * failure and emit failed with their step's toast, then call finishRequest.
 */
#include "SheetEmailChangeModel.h"

#include "AccountSheetParts.h"
#include "api/AccountServices.h"
#include "api/ProfileServices.h"

namespace tsy
{

namespace
{

// The cases both steps name.
std::optional<SheetToast> commonToast(TsyError error)
{
    switch (error) {
    case TsyError::unauthorized:
        return SheetToast::unauthorized;
    case TsyError::noInternet:
        return SheetToast::noInternet;
    case TsyError::emailHasWrongFormat:
        return SheetToast::emailHasWrongFormat;
    case TsyError::emailEmailIsUsed:
        return SheetToast::emailIsUsed;
    default:
        return std::nullopt;
    }
}

} // namespace

SheetToast SheetEmailChangeModel::changeEmailToast(TsyError error)
{
    // The shared cases win over each step's own. Example: emailEmailIsUsed gives emailIsUsed in
    // either step, while emailEmailIsCurrent gives emailIsCurrent here but serverError in
    // setEmailToast.
    if (const auto common = commonToast(error))
        return *common;
    switch (error) {
    case TsyError::emailEmailIsCurrent:
        return SheetToast::emailIsCurrent;
    case TsyError::emailEmailLimitExceeded:
        return SheetToast::emailLimitExceeded;
    default:
        return SheetToast::serverError;
    }
}

SheetToast SheetEmailChangeModel::setEmailToast(TsyError error)
{
    if (const auto common = commonToast(error))
        return *common;
    switch (error) {
    case TsyError::emailVerificationCodeIsWrong:
        return SheetToast::verificationCodeIsWrong;
    case TsyError::emailVerificationCodeRateLimit:
        return SheetToast::verificationCodeRateLimit;
    case TsyError::emailVerificationCodeTooOld:
        return SheetToast::verificationCodeTooOld;
    case TsyError::emailEmailOrCodeIsWrong:
        return SheetToast::emailOrCodeIsWrong;
    default:
        return SheetToast::serverError;
    }
}

void SheetEmailChangeModel::setDisplayMode(DisplayMode mode)
{
    if (m_displayMode == mode)
        return;
    m_displayMode = mode;
    Q_EMIT displayModeChanged(mode);
}

void SheetEmailChangeModel::continueEmailChange()
{
    if (!startRequest())
        return;
    // The first step sends only the address; the second sends the address together with the code,
    // both as last typed.
    if (m_displayMode == DisplayMode::newEmail)
        authEmailChangeEmail(m_email, this, [this](PackedResult result) { handleChangeEmailResult(result); });
    else
        authEmailSetEmail(m_email, m_code, this, [this](PackedResult result) { handleSetEmailResult(result); });
}

void SheetEmailChangeModel::handleChangeEmailResult(PackedResult result)
{
    if (const std::optional<TsyError> failure = unpackResult(result)) {
        logRequestFailure("EmailPreSignIn", *failure);
        Q_EMIT failed(changeEmailToast(*failure));
    } else {
        setDisplayMode(DisplayMode::confirmCode);
    }
    finishRequest();
}

void SheetEmailChangeModel::handleSetEmailResult(PackedResult result)
{
    if (const std::optional<TsyError> failure = unpackResult(result)) {
        logRequestFailure("EmailSignIn", *failure);
        Q_EMIT failed(setEmailToast(*failure));
    } else {
        // Stores the new address; the settings row follows the stored value.
        getProfileData();
        Q_EMIT changed();
    }
    // Runs on both outcomes so the loading state always clears.
    finishRequest();
}

} // namespace tsy
