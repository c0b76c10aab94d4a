/*
 * Signs a user in by e-mail or Google, checks an address before sign-in and asks for a password
 * reset. Each of these is a blocking function with async forms on the user-initiated pool.
 * Successful sign-ins converge on manageAuthSignIn(), which pulls the user id out of the access
 * token's payload and may ask before switching accounts. It then prepares the store, saves uid,
 * token and method, and tags crash and analytics reports. Finally it fetches profile and storage
 * usage and waits for a note sync. Nothing is stored until the token yields a user id, and the
 * sync starts only after the store is prepared for that user.
 */
#include "AuthServices.h"

#include "NotificationServices.h"
#include "ProfileServices.h"
#include "RequestBuilders.h"
#include "SignOutServices.h"
#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "platform/Log.h"
#include "store/AnalyticsEvents.h"
#include "store/AppInfo.h"
#include "store/Jwt.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"

#include <QRegularExpression>
#include <QSemaphore>

namespace tsy
{

namespace
{

// The token's middle part, Base64url without padding, as bytes; nullopt when
// it is not Base64 even with the padding restored.
std::optional<QByteArray> decodeTokenPayload(const QString &part)
{
    QByteArray text = part.toLatin1();
    if (part.size() != text.size())
        return std::nullopt; // not ASCII
    // Padding is restored to a multiple of four: a 22-character part gets two '=' and becomes 24.
    while (text.size() % 4 != 0)
        text.append('=');
    // The URL-safe characters are mapped back to the standard Base64 alphabet so the strict decode
    // below accepts them.
    text.replace('-', '+').replace('_', '/');
    // AbortOnBase64DecodingErrors makes any stray character fail the decode instead of being
    // skipped.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

std::optional<qint64> parseVerificationCode(const QString &text)
{
    // The pattern is compiled once and anchored at both ends: only an optional sign and decimal
    // digits pass, so " 123" or "12a" give nullopt.
    static const QRegularExpression form(QStringLiteral(R"(\A[+-]?[0-9]+\z)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // A digit string too long for qint64, such as twenty nines, passes the pattern but fails here
    // with ok false.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

Result<QString> authEmailPreSignInSynchronously(const QString &email)
{
    constexpr const char signature[] = "authEmailPreSignInSynchronously(email:)";
    const QString logName = QStringLiteral("authEmailPreSignInSynchronously");
    logServiceStart(logName);
    const auto outcome = requestAuthEmailPreSignIn({email});
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::noStatus))
        return *failure;
    // A 200 answer must carry an action, which is returned as text. A missing payload or action is
    // reported as a bad answer and gives undefined.
    if (outcome.response->statusCode == 200) {
        if (!outcome.payload || !outcome.payload->action) {
            reportService(signature, ServiceReport::badAnswer);
            return TsyError::undefined;
        }
        logServiceDone(logName);
        return *outcome.payload->action;
    }
    // Other statuses go through the table, where 15 means the address is already in use.
    return mapAnswerErrorCode(
        outcome, {{8, TsyError::undefined}, {15, TsyError::emailInUse}, {25, TsyError::emailHasWrongFormat}},
        signature);
}

PackedResult authEmailSignInSynchronously(const QString &email, const QString &pass)
{
    constexpr const char signature[] = "authEmailSignInSynchronously(email:pass:)";
    const QString logName = QStringLiteral("authEmailSignInSynchronously");
    logServiceStart(logName);
    const auto outcome = requestAuthEmailSignIn({email, pass});
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::noStatus))
        return packResult(*failure);
    if (outcome.response->statusCode == 200) {
        if (!outcome.payload) {
            reportService(signature, ServiceReport::badAnswer);
            return packResult(TsyError::undefined);
        }
        logServiceDone(logName);
        // A password sign-in never counts as a new account.
        RespAuthSignIn answer;
        // Only name and token are copied from the reply into the common sign-in record, so both
        // sign-in methods share the manageAuthSignIn path.
        answer.name = outcome.payload->name;
        answer.isNew = false;
        answer.accessToken = outcome.payload->accessToken;
        return manageAuthSignIn(answer, signInMethodEmail);
    }
    return packResult(mapAnswerErrorCode(outcome,
                                         {{8, TsyError::undefined},
                                          {19, TsyError::emailPassIsWrong},
                                          {20, TsyError::emailOrPassIsWrong},
                                          {25, TsyError::emailHasWrongFormat}},
                                         signature));
}

PackedResult authEmailSetPasswordSynchronously(const QString &email, const QString &pass, const QString &code)
{
    constexpr const char signature[] = "authEmailSetPasswordSynchronously(email:pass:code:)";
    const QString logName = QStringLiteral("authEmailSetPasswordSynchronously");
    logServiceStart(logName);
    // A malformed code is rejected before any request is built, so it costs no round trip.
    const auto parsedCode = parseVerificationCode(code);
    if (!parsedCode) {
        reportService(signature, ServiceReport::wrongCode);
        return packResult(TsyError::undefined);
    }
    const auto outcome = requestAuthEmailSetPassword({email, pass, *parsedCode});
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::noStatus))
        return packResult(*failure);
    if (outcome.response->statusCode == 200) {
        if (!outcome.payload) {
            reportService(signature, ServiceReport::badAnswer);
            return packResult(TsyError::undefined);
        }
        logServiceDone(logName);
        RespAuthSignIn answer;
        answer.name = outcome.payload->name;
        // Unlike the password sign-in, isNew comes from the service here, so setting a password
        // can be logged as a sign-up.
        answer.isNew = outcome.payload->isNew;
        answer.accessToken = outcome.payload->accessToken;
        return manageAuthSignIn(answer, signInMethodEmail);
    }
    return packResult(mapAnswerErrorCode(outcome,
                                         {{8, TsyError::undefined},
                                          {16, TsyError::emailVerificationCodeIsWrong},
                                          {17, TsyError::emailVerificationCodeRateLimit},
                                          {18, TsyError::emailVerificationCodeTooOld},
                                          {19, TsyError::emailPassIsWrong},
                                          {25, TsyError::emailHasWrongFormat}},
                                         signature));
}

PackedResult authEmailRestorePasswordSynchronously(const QString &email)
{
    constexpr const char signature[] = "authEmailRestorePasswordSynchronously(email:)";
    const QString logName = QStringLiteral("authEmailRestorePasswordSynchronously");
    logServiceStart(logName);
    const auto outcome = requestAuthEmailRestorePassword({email});
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::noStatus))
        return packResult(*failure);
    // A 200 is enough: this call has no payload to check.
    if (outcome.response->statusCode == 200) {
        logServiceDone(logName);
        return packedSuccess;
    }
    return packResult(mapAnswerErrorCode(outcome,
                                         {{8, TsyError::undefined},
                                          {21, TsyError::emailEmailIsWrong},
                                          {22, TsyError::emailEmailIsNotSignInMethod},
                                          {25, TsyError::emailHasWrongFormat}},
                                         signature));
}

void ServiceAuthGoogleSignIn(const GoogleAuthCode &code, const PackedCompletion &completion)
{
    constexpr const char signature[] = "ServiceAuthGoogleSignIn(code:_:)";
    const QString logName = QStringLiteral("GoogleSignIn");
    // complete() skips an empty completion, so the flow runs whether or not a caller waits.
    auto complete = [&](PackedResult result) {
        if (completion)
            completion(result);
    };
    logServiceStart(logName);
    const auto outcome = requestAuthGoogle({code.code, code.codeVerifier, code.redirectUri});
    // The report kind passed is badAnswer, where the e-mail calls pass noStatus.
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::badAnswer))
        return complete(packResult(*failure));
    const int status = outcome.response->statusCode;
    // This call has no error-code table: any status outside 200–299 is reported with its number
    // and gives undefined.
    if (status < 200 || status > 299) {
        reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
        return complete(packResult(TsyError::undefined));
    }
    if (!outcome.payload) {
        reportService(signature, ServiceReport::badAnswer);
        return complete(packResult(TsyError::undefined));
    }
    // An absent errorCode counts as 0, so 0 and 1 pass; 2 or more is reported with the service's
    // message and fails as undefined.
    if (outcome.payload->errorCode.value_or(0) >= 2) {
        reportServiceMessage(signature, outcome.payload->errorMessage);
        return complete(packResult(TsyError::undefined));
    }
    // logServiceDone runs only after manageAuthSignIn and the completion have both returned.
    complete(manageAuthSignIn(*outcome.payload, signInMethodGoogle));
    logServiceDone(logName);
}

PackedResult manageAuthSignIn(const RespAuthSignIn &answer, qint64 signInMethod)
{
    constexpr const char signature[] = "manageAuthSignIn(_:_:)";
    // A missing or empty token is a bad answer, caught before the token is split.
    const QString token = answer.accessToken.value_or(QString());
    if (token.isEmpty()) {
        reportService(signature, ServiceReport::badAnswer);
        return packResult(TsyError::undefined);
    }

    // Everything is checked before anything is stored: a sign-in without a
    // user id would break the owner part of every id the user makes.
    const QStringList parts = token.split(QLatin1Char('.'));
    // Splitting on '.' must give at least two parts, because the second one is the payload read
    // below.
    if (parts.size() < 2) {
        reportService(signature, ServiceReport::failure, {QStringLiteral("the token has no payload part")});
        return packResult(TsyError::undefined);
    }
    const auto payloadBytes = decodeTokenPayload(parts.at(1));
    if (!payloadBytes) {
        reportService(signature, ServiceReport::failure, {QStringLiteral("the token's payload is not Base64")});
        return packResult(TsyError::undefined);
    }
    QString decodeError;
    const auto payload = decodeJwtPayload(*payloadBytes, &decodeError);
    if (!payload) {
        reportService(signature, ServiceReport::failure, {decodeError});
        return packResult(TsyError::undefined);
    }
    const QString userId = payload->userId.value_or(QString());
    // The user id is the last check before any decision or write.
    if (userId.isEmpty()) {
        reportService(signature, ServiceReport::failure, {QStringLiteral("the token's payload has no user id")});
        return packResult(TsyError::undefined);
    }

    // Another account's notes must never be synced into this one, and its
    // changes not yet sent (or its open edits) are wiped only when the user
    // agrees.
    if (signInSwitchesAccount(userId) && !askAccountSwitch(signInWouldDropUnsyncedChanges(userId))) {
        qCWarning(lcMain, "the sign-in was cancelled: another account's local changes are not synced or saved yet");
        return packResult(TsyError::manuallyCanceled);
    }
    // Another account's data that cannot be wiped (a full disk) keeps this
    // account from signing in.
    if (const std::optional<TsyError> failure = prepareStoreForUser(userId))
        return packResult(*failure);
    // Uid, token and method are written only once the store has been prepared for this user.
    StorageUser user;
    user.setUid(userId);
    user.setAppToken(token);
    user.setSignInMethod(signInMethod);
    // Crash and analytics reports are tagged with the same id as the stored user.
    CrashReporter::shared().setUserId(userId);
    Analytics::shared().setUserId(userId);

    // When isNew is absent, no sign-up or login event and no install report are sent. When true, a
    // sign-up is logged with 1; when false, a login is logged with 0.
    if (answer.isNew) {
        if (*answer.isNew)
            logSignUp();
        else
            logLogin();
        sendInstallAuthorizedAsync(*answer.isNew ? 1 : 0, nowMs());
    }

    // Profile, then space usage: the first failure is returned unchanged and the note sync is
    // never started.
    if (const PackedResult profile = getProfileDataSynchronously(); profile != packedSuccess)
        return profile;
    if (const PackedResult space = getUserSpaceDataSynchronously(); space != packedSuccess)
        return space;

    // syncResult starts as undefined. The semaphore makes the asynchronous sync a blocking step,
    // and the by-reference captures stay valid because acquire() waits for the release.
    PackedResult syncResult = packResult(TsyError::undefined);
    QSemaphore done;
    syncNotesAsync(QStringLiteral("ServiceAuthSignIn"), [&](PackedResult result) {
        syncResult = result;
        done.release();
    });
    done.acquire();
    if (syncResult == packedSuccess)
        return packedSuccess;
    // A result that unpacks to no error but is not packedSuccess is taken as undefined; any
    // failure but a full disk then becomes undefined, so noInternet is returned as undefined.
    const TsyError failure = unpackResult(syncResult).value_or(TsyError::undefined);
    qCCritical(lcMain, "%s", qUtf8Printable(QStringLiteral("TsyError.") + tsyErrorName(failure)));
    // A full disk is the user's to mend, so it is told as such.
    return packResult(failure == TsyError::deviceStorageFull ? failure : TsyError::undefined);
}

void authEmailPreSignIn(const QString &email, std::function<void(Result<QString>)> completion)
{
    // The async forms run each blocking function on the user-initiated pool and pass its result to
    // the completion there.
    runUserInitiatedThen([email] { return authEmailPreSignInSynchronously(email); }, std::move(completion));
}

void authEmailSignIn(const QString &email, const QString &pass, PackedCompletion completion)
{
    runUserInitiatedThen([email, pass] { return authEmailSignInSynchronously(email, pass); }, std::move(completion));
}

void authEmailSetPassword(const QString &email, const QString &pass, const QString &code, PackedCompletion completion)
{
    runUserInitiatedThen([email, pass, code] { return authEmailSetPasswordSynchronously(email, pass, code); },
                         std::move(completion));
}

void authEmailRestorePassword(const QString &email, PackedCompletion completion)
{
    runUserInitiatedThen([email] { return authEmailRestorePasswordSynchronously(email); }, std::move(completion));
}

void authGoogleAsync(const GoogleAuthCode &code, PackedCompletion completion)
{
    // The Google flow moves the completion into the pool task, which calls it itself rather than
    // through runUserInitiatedThen.
    runUserInitiated([code, completion = std::move(completion)] { ServiceAuthGoogleSignIn(code, completion); });
}

void authEmailPreSignIn(const QString &email, QObject *context, std::function<void(Result<QString>)> completion)
{
    // The context forms wrap the completion with completeOn() and delegate to the pool forms.
    authEmailPreSignIn(email, completeOn<Result<QString>>(context, std::move(completion)));
}

void authEmailSignIn(const QString &email, const QString &pass, QObject *context, PackedCompletion completion)
{
    authEmailSignIn(email, pass, completeOn<PackedResult>(context, std::move(completion)));
}

void authEmailSetPassword(const QString &email, const QString &pass, const QString &code, QObject *context,
                          PackedCompletion completion)
{
    authEmailSetPassword(email, pass, code, completeOn<PackedResult>(context, std::move(completion)));
}

void authEmailRestorePassword(const QString &email, QObject *context, PackedCompletion completion)
{
    authEmailRestorePassword(email, completeOn<PackedResult>(context, std::move(completion)));
}

void authGoogleAsync(const GoogleAuthCode &code, QObject *context, PackedCompletion completion)
{
    authGoogleAsync(code, completeOn<PackedResult>(context, std::move(completion)));
}

} // namespace tsy
