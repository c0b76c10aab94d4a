/*
 * Sends a password change and turns its outcome into the sheet's signals. changePassword starts
 * the request unless startRequest refuses it. handleResult is called back with the model as
 * context; it either logs the failure and emits failed with its toast, or emits changed.
 */
#include "SheetPassChangeModel.h"

#include "AccountSheetParts.h"
#include "api/AccountServices.h"

namespace tsy
{

SheetToast SheetPassChangeModel::toastFor(TsyError error)
{
    switch (error) {
    case TsyError::noInternet:
        return SheetToast::noInternet;
    case TsyError::unauthorized:
        return SheetToast::unauthorized;
    case TsyError::invalidInputData:
        return SheetToast::invalidInputData;
    // emailPassIsWrong gives the toast the sheet ties to the new password field;
    // emailEmailPassCurrentIsWrong below gives the one for the current password.
    case TsyError::emailPassIsWrong:
        return SheetToast::passIsWrong;
    case TsyError::emailEmailIsNotSignInMethod:
        return SheetToast::notAnEmailAccount;
    case TsyError::emailEmailIsNotConfirmed:
        return SheetToast::emailIsNotConfirmed;
    case TsyError::emailEmailPassCurrentIsWrong:
        return SheetToast::currentPassIsWrong;
    default:
        return SheetToast::serverError;
    }
}

void SheetPassChangeModel::changePassword()
{
    if (!startRequest())
        return;
    authEmailChangePassword(m_passCurrent, m_passNew, this, [this](PackedResult result) { handleResult(result); });
}

void SheetPassChangeModel::handleResult(PackedResult result)
{
    if (const std::optional<TsyError> failure = unpackResult(result)) {
        logRequestFailure("EmailChangePassword", *failure);
        Q_EMIT failed(toastFor(*failure));
    } else {
        Q_EMIT changed();
    }
    // Runs on both paths, after the sheet has reacted to the outcome.
    finishRequest();
}

} // namespace tsy
