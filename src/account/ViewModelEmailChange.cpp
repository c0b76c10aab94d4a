/*
 * Holds the e-mail change sheet's toast flags in one process-wide object and turns the failures of
 * its two steps into them. Both raise methods first try the four errors the steps share, then
 * their own cases, and fall back to the server error flag. clearAll lowers every flag.
 */
#include "ViewModelEmailChange.h"

#include <QCoreApplication>

namespace tsy
{

ViewModelEmailChange &ViewModelEmailChange::shared()
{
    // Never released: the toasts may still be bound to it at exit.
    static ViewModelEmailChange *instance = [] {
        // Same set-up as the other shared flag models: created once, and moved to the
        // application's thread when there is one.
        auto *model = new ViewModelEmailChange;
        if (QCoreApplication *app = QCoreApplication::instance())
            model->moveToThread(app->thread());
        return model;
    }();
    return *instance;
}

bool ViewModelEmailChange::raiseCommonFailure(TsyError error)
{
    // True means a flag was raised and the caller stops; e.g. emailEmailIsUsed raises
    // toastErrorEmailIsUsed in either step.
    switch (error) {
    case TsyError::unauthorized:
        setToastErrorUnauthorized(true);
        return true;
    case TsyError::noInternet:
        setToastErrorNoInternet(true);
        return true;
    case TsyError::emailHasWrongFormat:
        setToastErrorEmailHasWrongFormat(true);
        return true;
    case TsyError::emailEmailIsUsed:
        setToastErrorEmailIsUsed(true);
        return true;
    default:
        return false;
    }
}

void ViewModelEmailChange::raiseChangeEmailFailure(TsyError error)
{
    if (raiseCommonFailure(error))
        return;
    // E.g. emailVerificationCodeIsWrong is not named for this first step and raises
    // toastErrorServer.
    switch (error) {
    case TsyError::emailEmailIsCurrent:
        return setToastErrorEmailIsCurrent(true);
    case TsyError::emailEmailLimitExceeded:
        return setToastErrorEmailLimitExceede(true);
    default:
        return setToastErrorServer(true);
    }
}

void ViewModelEmailChange::raiseSetEmailFailure(TsyError error)
{
    if (raiseCommonFailure(error))
        return;
    // E.g. emailEmailIsCurrent in this second step falls through to toastErrorServer.
    switch (error) {
    case TsyError::emailVerificationCodeIsWrong:
        return setToastErrorEmailVerificationCodeIsWrong(true);
    case TsyError::emailVerificationCodeRateLimit:
        return setToastErrorEmailVerificationCodeRateLimit(true);
    case TsyError::emailVerificationCodeTooOld:
        return setToastErrorEmailVerificationCodeTooOld(true);
    case TsyError::emailEmailOrCodeIsWrong:
        return setToastErrorEmailOrCodeIsWrong(true);
    default:
        return setToastErrorServer(true);
    }
}

void ViewModelEmailChange::clearAll()
{
    // Each raise method sets one flag and clears none, so lowering them all is left to this.
    setToastErrorNoInternet(false);
    setToastErrorServer(false);
    setToastErrorInvalidInputData(false);
    setToastErrorEmailIsUsed(false);
    setToastErrorEmailHasWrongFormat(false);
    setToastErrorEmailOrPassIsWrong(false);
    setToastErrorEmailVerificationCodeIsWrong(false);
    setToastErrorEmailVerificationCodeRateLimit(false);
    setToastErrorEmailVerificationCodeTooOld(false);
    setToastErrorUnauthorized(false);
    setToastErrorEmailIsCurrent(false);
    setToastErrorEmailLimitExceede(false);
    setToastErrorEmailOrCodeIsWrong(false);
}

} // namespace tsy
