#pragma once

#include "FlagProperty.h"
#include "store/Errors.h"

#include <QObject>

namespace tsy
{

// The toast flags of the e-mail change sheet. One instance for the whole
// process (shared()), so the flags outlive the sheet; the sheet's toast
// overlay clears each flag when its toast goes. ("Exceede" is the flag's name.)
class ViewModelEmailChange : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool toastErrorNoInternet READ toastErrorNoInternet WRITE setToastErrorNoInternet NOTIFY
                   toastErrorNoInternetChanged)
    Q_PROPERTY(bool toastErrorServer READ toastErrorServer WRITE setToastErrorServer NOTIFY toastErrorServerChanged)
    Q_PROPERTY(bool toastErrorInvalidInputData READ toastErrorInvalidInputData WRITE setToastErrorInvalidInputData
                   NOTIFY toastErrorInvalidInputDataChanged)
    Q_PROPERTY(bool toastErrorEmailIsUsed READ toastErrorEmailIsUsed WRITE setToastErrorEmailIsUsed NOTIFY
                   toastErrorEmailIsUsedChanged)
    Q_PROPERTY(bool toastErrorEmailHasWrongFormat READ toastErrorEmailHasWrongFormat WRITE
                   setToastErrorEmailHasWrongFormat NOTIFY toastErrorEmailHasWrongFormatChanged)
    Q_PROPERTY(bool toastErrorEmailOrPassIsWrong READ toastErrorEmailOrPassIsWrong WRITE setToastErrorEmailOrPassIsWrong
                   NOTIFY toastErrorEmailOrPassIsWrongChanged)
    Q_PROPERTY(bool toastErrorEmailVerificationCodeIsWrong READ toastErrorEmailVerificationCodeIsWrong WRITE
                   setToastErrorEmailVerificationCodeIsWrong NOTIFY toastErrorEmailVerificationCodeIsWrongChanged)
    Q_PROPERTY(bool toastErrorEmailVerificationCodeRateLimit READ toastErrorEmailVerificationCodeRateLimit WRITE
                   setToastErrorEmailVerificationCodeRateLimit NOTIFY toastErrorEmailVerificationCodeRateLimitChanged)
    Q_PROPERTY(bool toastErrorEmailVerificationCodeTooOld READ toastErrorEmailVerificationCodeTooOld WRITE
                   setToastErrorEmailVerificationCodeTooOld NOTIFY toastErrorEmailVerificationCodeTooOldChanged)
    Q_PROPERTY(bool toastErrorUnauthorized READ toastErrorUnauthorized WRITE setToastErrorUnauthorized NOTIFY
                   toastErrorUnauthorizedChanged)
    Q_PROPERTY(bool toastErrorEmailIsCurrent READ toastErrorEmailIsCurrent WRITE setToastErrorEmailIsCurrent NOTIFY
                   toastErrorEmailIsCurrentChanged)
    Q_PROPERTY(bool toastErrorEmailLimitExceede READ toastErrorEmailLimitExceede WRITE setToastErrorEmailLimitExceede
                   NOTIFY toastErrorEmailLimitExceedeChanged)
    Q_PROPERTY(bool toastErrorEmailOrCodeIsWrong READ toastErrorEmailOrCodeIsWrong WRITE setToastErrorEmailOrCodeIsWrong
                   NOTIFY toastErrorEmailOrCodeIsWrongChanged)

  public:
    static ViewModelEmailChange &shared();
    // Lowers every flag: the sheet's toasts go when the sheet closes.
    void clearAll();

    // Raises the flag of a failure of the first step (asking for a code for
    // the new address); cases the step does not name give the server error.
    void raiseChangeEmailFailure(TsyError error);
    // The same for the second step (the address with its code).
    void raiseSetEmailFailure(TsyError error);

    TSY_FLAG_PROPERTY(toastErrorNoInternet, setToastErrorNoInternet)
    TSY_FLAG_PROPERTY(toastErrorServer, setToastErrorServer)
    TSY_FLAG_PROPERTY(toastErrorInvalidInputData, setToastErrorInvalidInputData)
    TSY_FLAG_PROPERTY(toastErrorEmailIsUsed, setToastErrorEmailIsUsed)
    TSY_FLAG_PROPERTY(toastErrorEmailHasWrongFormat, setToastErrorEmailHasWrongFormat)
    TSY_FLAG_PROPERTY(toastErrorEmailOrPassIsWrong, setToastErrorEmailOrPassIsWrong)
    TSY_FLAG_PROPERTY(toastErrorEmailVerificationCodeIsWrong, setToastErrorEmailVerificationCodeIsWrong)
    TSY_FLAG_PROPERTY(toastErrorEmailVerificationCodeRateLimit, setToastErrorEmailVerificationCodeRateLimit)
    TSY_FLAG_PROPERTY(toastErrorEmailVerificationCodeTooOld, setToastErrorEmailVerificationCodeTooOld)
    TSY_FLAG_PROPERTY(toastErrorUnauthorized, setToastErrorUnauthorized)
    TSY_FLAG_PROPERTY(toastErrorEmailIsCurrent, setToastErrorEmailIsCurrent)
    TSY_FLAG_PROPERTY(toastErrorEmailLimitExceede, setToastErrorEmailLimitExceede)
    TSY_FLAG_PROPERTY(toastErrorEmailOrCodeIsWrong, setToastErrorEmailOrCodeIsWrong)

  Q_SIGNALS:
    void toastErrorNoInternetChanged(bool value);
    void toastErrorServerChanged(bool value);
    void toastErrorInvalidInputDataChanged(bool value);
    void toastErrorEmailIsUsedChanged(bool value);
    void toastErrorEmailHasWrongFormatChanged(bool value);
    void toastErrorEmailOrPassIsWrongChanged(bool value);
    void toastErrorEmailVerificationCodeIsWrongChanged(bool value);
    void toastErrorEmailVerificationCodeRateLimitChanged(bool value);
    void toastErrorEmailVerificationCodeTooOldChanged(bool value);
    void toastErrorUnauthorizedChanged(bool value);
    void toastErrorEmailIsCurrentChanged(bool value);
    void toastErrorEmailLimitExceedeChanged(bool value);
    void toastErrorEmailOrCodeIsWrongChanged(bool value);

  private:
    ViewModelEmailChange() = default;
    // The cases both steps name; false for any other.
    bool raiseCommonFailure(TsyError error);
};

} // namespace tsy
