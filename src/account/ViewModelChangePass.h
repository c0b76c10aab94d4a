#pragma once

#include "FlagProperty.h"
#include "store/Errors.h"

#include <QObject>

namespace tsy
{

// The toast flags of the password change sheet. One instance for the whole
// process (shared()), so the flags outlive the sheet; the sheet's toast
// overlay clears each flag when its toast goes.
class ViewModelChangePass : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool toastErrorNoInternet READ toastErrorNoInternet WRITE setToastErrorNoInternet NOTIFY
                   toastErrorNoInternetChanged)
    Q_PROPERTY(bool toastErrorServer READ toastErrorServer WRITE setToastErrorServer NOTIFY toastErrorServerChanged)
    Q_PROPERTY(bool toastErrorInvalidInputData READ toastErrorInvalidInputData WRITE setToastErrorInvalidInputData
                   NOTIFY toastErrorInvalidInputDataChanged)
    Q_PROPERTY(bool toastErrorEmailPassIsWrong READ toastErrorEmailPassIsWrong WRITE setToastErrorEmailPassIsWrong
                   NOTIFY toastErrorEmailPassIsWrongChanged)
    Q_PROPERTY(bool toastErrorEmailIsNotSignInMethod READ toastErrorEmailIsNotSignInMethod WRITE
                   setToastErrorEmailIsNotSignInMethod NOTIFY toastErrorEmailIsNotSignInMethodChanged)
    Q_PROPERTY(bool toastErrorEmailIsNotConfirmed READ toastErrorEmailIsNotConfirmed WRITE
                   setToastErrorEmailIsNotConfirmed NOTIFY toastErrorEmailIsNotConfirmedChanged)
    Q_PROPERTY(bool toastErrorEmailPassCurrentIsWrong READ toastErrorEmailPassCurrentIsWrong WRITE
                   setToastErrorEmailPassCurrentIsWrong NOTIFY toastErrorEmailPassCurrentIsWrongChanged)
    Q_PROPERTY(bool toastErrorEmailUnauthorized READ toastErrorEmailUnauthorized WRITE setToastErrorEmailUnauthorized
                   NOTIFY toastErrorEmailUnauthorizedChanged)

  public:
    static ViewModelChangePass &shared();
    // Lowers every flag: the sheet's toasts go when the sheet closes.
    void clearAll();

    // Raises the flag of a failure of the change-password call: the cases
    // the sheet names have their own toast, any other the server error.
    void raiseFailure(TsyError error);

    TSY_FLAG_PROPERTY(toastErrorNoInternet, setToastErrorNoInternet)
    TSY_FLAG_PROPERTY(toastErrorServer, setToastErrorServer)
    TSY_FLAG_PROPERTY(toastErrorInvalidInputData, setToastErrorInvalidInputData)
    TSY_FLAG_PROPERTY(toastErrorEmailPassIsWrong, setToastErrorEmailPassIsWrong)
    TSY_FLAG_PROPERTY(toastErrorEmailIsNotSignInMethod, setToastErrorEmailIsNotSignInMethod)
    TSY_FLAG_PROPERTY(toastErrorEmailIsNotConfirmed, setToastErrorEmailIsNotConfirmed)
    TSY_FLAG_PROPERTY(toastErrorEmailPassCurrentIsWrong, setToastErrorEmailPassCurrentIsWrong)
    TSY_FLAG_PROPERTY(toastErrorEmailUnauthorized, setToastErrorEmailUnauthorized)

  Q_SIGNALS:
    void toastErrorNoInternetChanged(bool value);
    void toastErrorServerChanged(bool value);
    void toastErrorInvalidInputDataChanged(bool value);
    void toastErrorEmailPassIsWrongChanged(bool value);
    void toastErrorEmailIsNotSignInMethodChanged(bool value);
    void toastErrorEmailIsNotConfirmedChanged(bool value);
    void toastErrorEmailPassCurrentIsWrongChanged(bool value);
    void toastErrorEmailUnauthorizedChanged(bool value);

  private:
    ViewModelChangePass() = default;
};

} // namespace tsy
