/*
 * Holds the password change sheet's toast flags in one process-wide object. raiseFailure turns a
 * service error into one raised flag, and clearAll lowers them all when the sheet closes.
 */
#include "ViewModelChangePass.h"

#include <QCoreApplication>

namespace tsy
{

ViewModelChangePass &ViewModelChangePass::shared()
{
    // Never released: the toasts may still be bound to it at exit.
    static ViewModelChangePass *instance = [] {
        // Created once, on first call; when an application exists, the object is moved to the
        // application's thread, so its signals belong to the main thread whichever thread asked
        // first.
        auto *model = new ViewModelChangePass;
        if (QCoreApplication *app = QCoreApplication::instance())
            model->moveToThread(app->thread());
        return model;
    }();
    return *instance;
}

void ViewModelChangePass::raiseFailure(TsyError error)
{
    // Raises one flag and leaves the others as they are; e.g. emailEmailPassCurrentIsWrong raises
    // toastErrorEmailPassCurrentIsWrong, and an unlisted error raises toastErrorServer.
    switch (error) {
    case TsyError::noInternet:
        return setToastErrorNoInternet(true);
    case TsyError::unauthorized:
        return setToastErrorEmailUnauthorized(true);
    case TsyError::invalidInputData:
        return setToastErrorInvalidInputData(true);
    case TsyError::emailPassIsWrong:
        return setToastErrorEmailPassIsWrong(true);
    case TsyError::emailEmailIsNotSignInMethod:
        return setToastErrorEmailIsNotSignInMethod(true);
    case TsyError::emailEmailIsNotConfirmed:
        return setToastErrorEmailIsNotConfirmed(true);
    case TsyError::emailEmailPassCurrentIsWrong:
        return setToastErrorEmailPassCurrentIsWrong(true);
    default:
        return setToastErrorServer(true);
    }
}

void ViewModelChangePass::clearAll()
{
    setToastErrorNoInternet(false);
    setToastErrorServer(false);
    setToastErrorInvalidInputData(false);
    setToastErrorEmailPassIsWrong(false);
    setToastErrorEmailIsNotSignInMethod(false);
    setToastErrorEmailIsNotConfirmed(false);
    setToastErrorEmailPassCurrentIsWrong(false);
    setToastErrorEmailUnauthorized(false);
}

} // namespace tsy
