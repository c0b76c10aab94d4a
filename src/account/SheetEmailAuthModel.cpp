/*
 * Holds the e-mail sheet's current step and typed texts, and runs one request per Continue.
 * continueEmailAuth picks the service call from the step at send time. Each result goes to a
 * handler that moves the step, asks for dismissal or reports a toast through fail. Every handler
 * ends with finishRequest, so loading ends on every outcome, and no handler touches the typed
 * texts.
 */
#include "SheetEmailAuthModel.h"

#include "AccountSheetParts.h"
#include "api/AuthServices.h"

namespace tsy
{

SheetEmailAuthModel::SheetEmailAuthModel(QObject *parent) : AccountSheetModel(parent) {}

void SheetEmailAuthModel::setDisplayMode(DisplayMode mode)
{
    // Setting the current step again emits nothing, so the sheet neither redraws nor moves focus.
    if (m_displayMode == mode)
        return;
    m_displayMode = mode;
    Q_EMIT displayModeChanged(mode);
}

void SheetEmailAuthModel::continueEmailAuth()
{
    // The handler is bound here from the step at send time, so pressing Back during the request
    // does not change which handler gets the result.
    if (!startRequest())
        return;
    switch (m_displayMode) {
    case DisplayMode::presignin:
        authEmailPreSignIn(m_email, this, [this](const Result<QString> &r) { handlePreSignInResult(r); });
        break;
    case DisplayMode::signin:
        authEmailSignIn(m_email, m_pass, this, [this](PackedResult r) { handleSignInResult(r); });
        break;
    case DisplayMode::signup:
        // Sign-up and the new password after a restore use the same call with e-mail, password and
        // code; only the log tag differs.
        authEmailSetPassword(m_email, m_pass, m_code, this, [this](PackedResult r) {
            handleSetPasswordResult(r, QStringLiteral("EmailSetPassword"));
        });
        break;
    case DisplayMode::restorePassword:
        authEmailRestorePassword(m_email, this, [this](PackedResult r) { handleRestorePasswordResult(r); });
        break;
    case DisplayMode::restorePasswordSetNewPass:
        authEmailSetPassword(m_email, m_pass, m_code, this, [this](PackedResult r) {
            handleSetPasswordResult(r, QStringLiteral("EmailSetNewPassword"));
        });
        break;
    }
}

void SheetEmailAuthModel::fail(const QString &tag, TsyError error,
                               std::initializer_list<std::pair<TsyError, SheetToast>> expected)
{
    // Every failure is logged, including the user's own cancel, before a toast is chosen.
    logRequestFailure(qUtf8Printable(tag), error);
    // The user's own Cancel (of switching accounts) needs no toast.
    if (error == TsyError::manuallyCanceled)
        return;
    // These shared cases are checked before the step's own list, so no step can map them
    // differently; an error in neither list becomes serverError. Example: emailPassIsWrong at
    // sign-in gives passIsWrong, and an unlisted error gives serverError.
    static const std::pair<TsyError, SheetToast> everyStep[] = {
        {TsyError::noInternet, SheetToast::noInternet},
        {TsyError::invalidInputData, SheetToast::invalidInputData},
        {TsyError::emailHasWrongFormat, SheetToast::emailHasWrongFormat},
        {TsyError::deviceStorageFull, SheetToast::deviceStorageFull},
    };
    for (const auto &[kind, toast] : everyStep)
        if (kind == error)
            return Q_EMIT failed(toast);
    for (const auto &[kind, toast] : expected)
        if (kind == error)
            return Q_EMIT failed(toast);
    Q_EMIT failed(SheetToast::serverError);
}

void SheetEmailAuthModel::handlePreSignInResult(const Result<QString> &result)
{
    // A successful answer other than "signin" or "signup" changes no step and shows no toast; only
    // the loading state ends.
    if (!result.ok()) {
        fail(QStringLiteral("EmailPreSignIn"), result.error(),
             {{TsyError::emailInUse, SheetToast::emailIsNotSignInMethod}});
    } else if (result.value() == QLatin1String("signin")) {
        setDisplayMode(DisplayMode::signin);
    } else if (result.value() == QLatin1String("signup")) {
        setDisplayMode(DisplayMode::signup);
    }
    finishRequest();
}

void SheetEmailAuthModel::handleSignInResult(PackedResult result)
{
    if (const auto error = unpackResult(result)) {
        fail(QStringLiteral("EmailSignIn"), *error,
             {{TsyError::emailOrPassIsWrong, SheetToast::emailOrPassIsWrong},
              {TsyError::emailPassIsWrong, SheetToast::passIsWrong}});
    } else {
        Q_EMIT dismissRequested();
    }
    finishRequest();
}

void SheetEmailAuthModel::handleRestorePasswordResult(PackedResult result)
{
    if (const auto error = unpackResult(result)) {
        fail(QStringLiteral("EmailRestorePasswordFromUI"), *error,
             {{TsyError::emailEmailIsWrong, SheetToast::emailIsWrong},
              {TsyError::emailEmailIsNotSignInMethod, SheetToast::emailIsNotSignInMethod}});
    } else {
        // The next step asks for the code and the new password, and the e-mail typed so far is
        // kept.
        setDisplayMode(DisplayMode::restorePasswordSetNewPass);
    }
    finishRequest();
}

void SheetEmailAuthModel::handleSetPasswordResult(PackedResult result, const QString &tag)
{
    if (const auto error = unpackResult(result)) {
        fail(tag, *error,
             {{TsyError::emailVerificationCodeIsWrong, SheetToast::verificationCodeIsWrong},
              {TsyError::emailVerificationCodeRateLimit, SheetToast::verificationCodeRateLimit},
              {TsyError::emailVerificationCodeTooOld, SheetToast::verificationCodeTooOld},
              {TsyError::emailPassIsWrong, SheetToast::passIsWrong}});
    } else {
        Q_EMIT dismissRequested();
    }
    finishRequest();
}

} // namespace tsy
