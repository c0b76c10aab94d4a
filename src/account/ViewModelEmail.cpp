/*
 * Keeps the e-mail sign-in sheet's twelve toast flags in one object, owned by the application when
 * one exists, and read and written by property name.
 */
#include "ViewModelEmail.h"

#include <QCoreApplication>

namespace tsy
{

ViewModelEmail::ViewModelEmail(QObject *parent) : QObject(parent) {}

ViewModelEmail &ViewModelEmail::shared()
{
    // If no application exists yet, the instance is created without a parent.
    static ViewModelEmail *instance = new ViewModelEmail(QCoreApplication::instance());
    return *instance;
}

QList<const char *> ViewModelEmail::flagNames()
{
    // Each name must match a Q_PROPERTY exactly: setFlag with a misspelt name adds a dynamic
    // property instead of raising a flag.
    return {"toastErrorNoInternet",
            "toastErrorServer",
            "toastErrorInvalidInputData",
            "toastErrorEmailInUse",
            "toastErrorEmailHasWrongFormat",
            "toastErrorEmailOrPassIsWrong",
            "toastErrorEmailVerificationCodeIsWrong",
            "toastErrorEmailVerificationCodeRateLimit",
            "toastErrorEmailVerificationCodeTooOld",
            "toastErrorEmailPassIsWrong",
            "toastErrorEmailIsWrong",
            "toastErrorEmailIsNotSignInMethod"};
}

} // namespace tsy
