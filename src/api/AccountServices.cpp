/*
 * Sends the signed-in user's password and e-mail changes to the service and turns each answer into
 * a packed result. Each blocking function reads the stored token and builds its request. It then
 * hands the outcome, with its own error-code table, to judge(), which checks transport, then 401,
 * then 200, and only then maps the code. The plain async forms run the blocking function on the
 * user-initiated pool. The context forms wrap the completion with completeOn() and delegate to the
 * plain forms.
 */
#include "AccountServices.h"

#include "AuthServices.h"
#include "RequestBuilders.h"
#include "store/Queues.h"

namespace tsy
{

namespace
{

// Steps 5 on of every account change: transport, response kind, 401, 200,
// then the error code of `table`.
template <class Response>
PackedResult judge(const ApiOutcome<Response> &outcome, const QString &logName,
                   std::initializer_list<ErrorCodeCase> table, const char *signature)
{
    // The status is read only once this check passes; a failure it finds is returned packed as is,
    // with noStatus as the report kind.
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::noStatus))
        return packResult(*failure);
    const int status = outcome.response->statusCode;
    // A 401 is answered unauthorized before the table is consulted, so an expired token never
    // reaches mapAnswerErrorCode.
    if (status == 401)
        return packResult(TsyError::unauthorized);
    // Only exactly 200 counts as success and its body is not examined; any other 2xx, such as 204,
    // falls through to the table.
    if (status == 200) {
        logServiceDone(logName);
        return packedSuccess;
    }
    // Any other status is looked up by the answer's error code in table: for instance, code 19 in
    // the password-change table gives emailPassIsWrong.
    return packResult(mapAnswerErrorCode(outcome, table, signature));
}

} // namespace

PackedResult authEmailChangePasswordSynchronously(const QString &passOld, const QString &passNew)
{
    // The signature names this call in every report it files.
    constexpr const char signature[] = "authEmailChangePasswordSynchronously(passOld:passNew:)";
    const QString logName = QStringLiteral("authEmailChangePasswordSynchronously");
    logServiceStart(logName);
    const QString token = storedTokenOrReport(signature);
    // An empty token means no signed-in user: the call fails as unauthorized and sends no request.
    if (token.isEmpty()) {
        return packResult(TsyError::unauthorized);
    }
    // Code 8 maps to invalidInputData here, while both e-mail calls map 8 to undefined.
    return judge(requestAuthEmailChangePassword({passOld, passNew}, token), logName,
                 {{8, TsyError::invalidInputData},
                  {19, TsyError::emailPassIsWrong},
                  {22, TsyError::emailEmailIsNotSignInMethod},
                  {23, TsyError::emailEmailIsNotConfirmed},
                  {24, TsyError::emailEmailPassCurrentIsWrong}},
                 signature);
}

PackedResult authEmailChangeEmailSynchronously(const QString &email)
{
    constexpr const char signature[] = "authEmailChangeEmailSynchronously(email:)";
    const QString logName = QStringLiteral("authEmailChangeEmailSynchronously");
    logServiceStart(logName);
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return packResult(TsyError::unauthorized);
    }
    return judge(requestAuthEmailChangeEmail({email}, token), logName,
                 {{8, TsyError::undefined},
                  {25, TsyError::emailHasWrongFormat},
                  {26, TsyError::emailEmailIsUsed},
                  {27, TsyError::emailEmailLimitExceeded},
                  {29, TsyError::emailEmailIsCurrent}},
                 signature);
}

PackedResult authEmailSetEmailSynchronously(const QString &email, const QString &code)
{
    constexpr const char signature[] = "authEmailSetEmailSynchronously(email:code:)";
    const QString logName = QStringLiteral("authEmailSetEmailSynchronously");
    logServiceStart(logName);
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return packResult(TsyError::unauthorized);
    }
    // The code is parsed after the token check, so a missing token wins over a bad code. Text such
    // as "12a" is reported as wrongCode and fails as undefined without any request.
    const auto parsedCode = parseVerificationCode(code);
    if (!parsedCode) {
        reportService(signature, ServiceReport::wrongCode);
        return packResult(TsyError::undefined);
    }
    return judge(requestAuthEmailSetEmail({email, *parsedCode}, token), logName,
                 {{8, TsyError::undefined},
                  {16, TsyError::emailVerificationCodeIsWrong},
                  {17, TsyError::emailVerificationCodeRateLimit},
                  {18, TsyError::emailVerificationCodeTooOld},
                  {25, TsyError::emailHasWrongFormat},
                  {26, TsyError::emailEmailIsUsed},
                  {28, TsyError::emailEmailOrCodeIsWrong}},
                 signature);
}

void authEmailChangePassword(const QString &passOld, const QString &passNew, PackedCompletion completion)
{
    // The strings are captured by value, so the pool task works on its own copies after the caller
    // returns.
    runUserInitiatedThen([passOld, passNew] { return authEmailChangePasswordSynchronously(passOld, passNew); },
                         std::move(completion));
}

void authEmailChangeEmail(const QString &email, PackedCompletion completion)
{
    runUserInitiatedThen([email] { return authEmailChangeEmailSynchronously(email); }, std::move(completion));
}

void authEmailSetEmail(const QString &email, const QString &code, PackedCompletion completion)
{
    runUserInitiatedThen([email, code] { return authEmailSetEmailSynchronously(email, code); }, std::move(completion));
}

// completeOn() wraps the completion for the thread of context, then the pool form does the work.
void authEmailChangePassword(const QString &passOld, const QString &passNew, QObject *context,
                             PackedCompletion completion)
{
    authEmailChangePassword(passOld, passNew, completeOn<PackedResult>(context, std::move(completion)));
}

void authEmailChangeEmail(const QString &email, QObject *context, PackedCompletion completion)
{
    authEmailChangeEmail(email, completeOn<PackedResult>(context, std::move(completion)));
}

void authEmailSetEmail(const QString &email, const QString &code, QObject *context, PackedCompletion completion)
{
    authEmailSetEmail(email, code, completeOn<PackedResult>(context, std::move(completion)));
}

} // namespace tsy
