/*
 * Runs the Google sign-in for the onboarding screen. signInWithGoogle checks loading, set-up and
 * the presence of a window, then starts the client's browser flow. onGoogleCompleted turns the
 * client's answer into a toast, or, given a server auth code, sets loading and sends the code to
 * the service. onGoogleServiceResult tells the browser page the outcome, emits signedIn or a
 * toast, and clears loading. A QPointer guard drops a completion that arrives after the model is
 * gone.
 */
#include "OnBoardingModel.h"

#include "api/AuthServices.h"
#include "platform/GoogleSignIn.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QPointer>
#include <cstdio>

namespace tsy
{

namespace
{

// An optional value as a log argument; secrets only say whether they are there.
QString described(const std::optional<QString> &value, bool secret = false)
{
    // Prints "nil" for nullopt. A present secret prints "***", so tokens and e-mail addresses
    // never reach the log.
    if (!value)
        return QStringLiteral("nil");
    return secret ? QStringLiteral("***") : *value;
}

} // namespace

OnBoardingModel::OnBoardingModel(GoogleSignIn &google, QObject *parent) : QObject(parent), m_google(google) {}

bool OnBoardingModel::googleOffered() const
{
    return m_google.isConfigured();
}

void OnBoardingModel::setFirstSyncLoading(bool loading)
{
    // Setting the same value emits nothing, so listeners see only real changes.
    if (m_isFirstSyncLoading == loading)
        return;
    m_isFirstSyncLoading = loading;
    Q_EMIT isFirstSyncLoadingChanged(loading);
}

void OnBoardingModel::signInWithGoogle()
{
    // A second tap while a code is being redeemed is ignored, without a toast.
    if (m_isFirstSyncLoading)
        return;
    if (!googleOffered()) {
        Q_EMIT failed(SheetToast::googleNotSetUp);
        return;
    }
    // With no top-level window to present from, it only logs a line; no toast is emitted and
    // loading stays off.
    if (QGuiApplication::topLevelWindows().isEmpty()) {
        printLine(QStringLiteral("There is no presenting window!"));
        return;
    }
    QPointer<OnBoardingModel> self(this);
    m_google.signIn([self](std::optional<GoogleUser> user, std::optional<GoogleSignInError> error) {
        if (self)
            self->onGoogleCompleted(user, error);
    });
}

void OnBoardingModel::onGoogleCompleted(const std::optional<GoogleUser> &user,
                                        const std::optional<GoogleSignInError> &error)
{
    if (!user) {
        printLine(QStringLiteral("Error! ") + (error ? error->description : QStringLiteral("nil")));
        // A missing error counts as unknown. For example, user and error both nullopt gives
        // googleErrorUnknown and so the googleFailed toast.
        const int code = error ? error->code : googleErrorUnknown;
        Q_EMIT failed(code == googleErrorCanceled   ? SheetToast::googleCancelled
                      : code == googleErrorTimedOut ? SheetToast::googleTimedOut
                                                    : SheetToast::googleFailed);
        return;
    }
    // A user returned together with an error is only logged. No toast is shown, and loading is not
    // set.
    if (error) {
        if (error->code == googleErrorNoPreviousSignIn)
            qCDebug(lcMain, "The user has not signed in before or they have since signed out.");
        else
            qCCritical(lcMain, "%s", qUtf8Printable(error->description));
        return;
    }
    const std::optional<GoogleProfile> profile = user->profile;
    qCDebug(lcMain, "GoogleSignIn: signin. %s: %s: %s: %s: %s: %s", qUtf8Printable(described(user->userId)),
            qUtf8Printable(described(user->idToken, true)),
            qUtf8Printable(described(profile ? profile->name : std::nullopt)),
            qUtf8Printable(described(profile ? profile->givenName : std::nullopt)),
            qUtf8Printable(described(profile ? profile->familyName : std::nullopt)),
            qUtf8Printable(described(profile ? profile->email : std::nullopt, true)));
    // A user without a server auth code ends here, with nothing to redeem and loading still off.
    if (!user->serverAuthCode)
        return;
    qCDebug(lcMain, "GoogleSignIn: serverAuthCode %s", qUtf8Printable(described(user->serverAuthCode, true)));
    // Loading is set before the request starts, so the spinner shows for the whole redemption.
    setFirstSyncLoading(true);
    GoogleAuthCode code{*user->serverAuthCode, user->codeVerifier, user->redirectUri};
    authGoogleAsync(code, this, [this](PackedResult result) { onGoogleServiceResult(result); });
}

void OnBoardingModel::onGoogleServiceResult(PackedResult result)
{
    const std::optional<TsyError> failure = unpackResult(result);
    // The browser page is told success exactly when unpackResult found no failure.
    m_google.finishBrowserPage(!failure);
    if (failure) {
        qCDebug(lcMain, "GoogleSignIn: АВТОРИЗАЦИЯ: ОШИБКА %s",
                qUtf8Printable(QStringLiteral("TsyError.") + tsyErrorName(*failure)));
        // The user's own Cancel of the account switch needs no toast.
        if (*failure == TsyError::noInternet)
            Q_EMIT failed(SheetToast::noInternet);
        else if (*failure == TsyError::deviceStorageFull)
            Q_EMIT failed(SheetToast::deviceStorageFull);
        else if (*failure != TsyError::manuallyCanceled)
            Q_EMIT failed(SheetToast::serverError);
    } else {
        Q_EMIT signedIn();
    }
    // Loading is cleared after signedIn or failed has been emitted, so their handlers still see
    // loading as true.
    setFirstSyncLoading(false);
}

} // namespace tsy
