#pragma once

#include "ServiceSupport.h"
#include "WireAuth.h"

#include <functional>

namespace tsy
{

// Sign-in methods as stored in `signInMethod`.
inline constexpr qint64 signInMethodGoogle = 0;
inline constexpr qint64 signInMethodEmail = 2;

// A verification code typed by the user: an optional "+" or "-", then one or
// more digits 0-9 and nothing else, within 64 bits ("+0123" -> 123).
std::optional<qint64> parseVerificationCode(const QString &text);

// ---- blocking services (worker threads) ----

// Asks what to do with an address: success with the answer's "action".
Result<QString> authEmailPreSignInSynchronously(const QString &email);
// Signs in with e-mail and password, then completes the sign-in.
PackedResult authEmailSignInSynchronously(const QString &email, const QString &pass);
// Finishes a sign-up or password restore with the code sent by e-mail.
PackedResult authEmailSetPasswordSynchronously(const QString &email, const QString &pass, const QString &code);
// Asks the service to send a restore code.
PackedResult authEmailRestorePasswordSynchronously(const QString &email);

// The Google authorization code, with the PKCE verifier and the redirect URI
// it was issued for (the service redeems it).
struct GoogleAuthCode {
    QString code;
    std::optional<QString> codeVerifier;
    std::optional<QString> redirectUri;
};
// Exchanges the code for a token and completes the sign-in; calls
// `completion` itself, exactly once, on the calling thread.
void ServiceAuthGoogleSignIn(const GoogleAuthCode &code, const PackedCompletion &completion);

// The end of every successful sign-in: stores the user id (from the token's
// payload), the token and the method; sets the crash-report and analytics
// user ids; when the answer says whether the account is new, logs sign_up
// or login and queues the install-authorized notification; refreshes the
// profile and the storage usage; and waits for a first synchronisation
// tagged "ServiceAuthSignIn". When the store holds another account's changes
// not yet sent, the user is asked first (askAccountSwitch); a refusal stores
// nothing, keeps the store as it is and answers manuallyCanceled. Blocking.
PackedResult manageAuthSignIn(const RespAuthSignIn &answer, qint64 signInMethod);

// ---- asynchronous wrappers: the blocking service on the user-initiated
// pool, the completion called there ----

void authEmailPreSignIn(const QString &email, std::function<void(Result<QString>)> completion);
void authEmailSignIn(const QString &email, const QString &pass, PackedCompletion completion);
void authEmailSetPassword(const QString &email, const QString &pass, const QString &code, PackedCompletion completion);
void authEmailRestorePassword(const QString &email, PackedCompletion completion);
void authGoogleAsync(const GoogleAuthCode &code, PackedCompletion completion);

// The same for a screen: the completion runs on the thread of `context` and
// is dropped once `context` is gone (see completeOn()).
void authEmailPreSignIn(const QString &email, QObject *context, std::function<void(Result<QString>)> completion);
void authEmailSignIn(const QString &email, const QString &pass, QObject *context, PackedCompletion completion);
void authEmailSetPassword(const QString &email, const QString &pass, const QString &code, QObject *context,
                          PackedCompletion completion);
void authEmailRestorePassword(const QString &email, QObject *context, PackedCompletion completion);
void authGoogleAsync(const GoogleAuthCode &code, QObject *context, PackedCompletion completion);

} // namespace tsy
