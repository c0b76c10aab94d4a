/*
 * Reads the account profile and the storage usage from the service and copies their values into
 * the user settings, blocking on the caller's thread. Both queries pass their outcome through
 * checkExchange(), which turns the first failed step into the TsyError to pack. The overloads
 * without a context run the blocking queries through runUserInitiatedThen, and the overloads with
 * a QObject only wrap the completion with completeOn and call them.
 */
#include "ProfileServices.h"

#include "RequestBuilders.h"
#include "store/Queues.h"
#include "store/StorageUser.h"

namespace tsy
{

namespace
{

// The shared checks of both queries up to a 2xx answer: nullopt to go on
// with the decoded answer, else the failure to return.
template <class Response>
std::optional<TsyError> checkExchange(const ApiOutcome<Response> &outcome, const char *signature)
{
    // The first failure wins: transport, then 401, then any other non-2xx, then an undecoded
    // payload, then the service's own error code. A 401 gives unauthorized without a report here.
    if (const auto failure = checkTransport(outcome, signature, ServiceReport::noStatus))
        return failure;
    const int status = outcome.response->statusCode;
    if (status == 401)
        return TsyError::unauthorized;
    if (status < 200 || status > 299) {
        reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
        return TsyError::undefined;
    }
    if (!outcome.payload) {
        reportService(signature, ServiceReport::badAnswer);
        return TsyError::undefined;
    }
    // A missing errorCode counts as 0; 0 and 1 pass, while 2 or more reports errorMessage and
    // gives undefined. Example: a 200 with errorCode 1 goes on to the caller.
    if (outcome.payload->errorCode.value_or(0) >= 2) {
        reportServiceMessage(signature, outcome.payload->errorMessage);
        return TsyError::undefined;
    }
    return std::nullopt;
}

} // namespace

PackedResult getProfileDataSynchronously()
{
    constexpr const char signature[] = "getProfileDataSynchronously()";
    const QString logName = QStringLiteral("getProfileData");
    logServiceStart(logName);
    StorageUser user;
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return packResult(TsyError::unauthorized);
    }
    const ApiOutcome<RespProfileData> outcome = requestProfile(token);
    if (const auto failure = checkExchange(outcome, signature))
        return packResult(*failure);

    const RespProfileData &profile = *outcome.payload;
    // A missing or empty address leaves the stored one as it is, while a present confirmation flag
    // is stored even when false.
    if (profile.emailValue && !profile.emailValue->isEmpty())
        user.setUserEmail(*profile.emailValue);
    if (profile.emailIsConfirmed)
        user.setEmailIsConfirmed(*profile.emailIsConfirmed);
    // A 0 from the service never clears a rating time stored here.
    if (profile.tsRateAsked && *profile.tsRateAsked >= 1)
        user.setTsRateAsked(*profile.tsRateAsked);
    logServiceDone(logName);
    return packedSuccess;
}

PackedResult getUserSpaceDataSynchronously()
{
    constexpr const char signature[] = "getUserSpaceDataSynchronously()";
    const QString logName = QStringLiteral("GetUserSpace");
    logServiceStart(logName);
    StorageUser user;
    const QString token = storedTokenOrReport(signature);
    if (token.isEmpty()) {
        return packResult(TsyError::unauthorized);
    }
    const ApiOutcome<RespUserSpace> outcome = requestUserSpace(token);
    if (const auto failure = checkExchange(outcome, signature))
        return packResult(*failure);

    const RespUserSpace &space = *outcome.payload;
    // Both are checked before either setter runs, so one answer never updates only half of the
    // pair.
    if (!space.storageLimit || !space.storageUsage) {
        reportService(signature, ServiceReport::badAnswer);
        return packResult(TsyError::undefined);
    }
    user.setStorageLimit(*space.storageLimit);
    user.setStorageUsage(*space.storageUsage);
    logServiceDone(logName);
    return packedSuccess;
}

void getProfileData(PackedCompletion completion)
{
    // The lambda runs on the user-initiated pool and its packed result goes to completion there.
    runUserInitiatedThen([] { return getProfileDataSynchronously(); }, std::move(completion));
}

void getUserSpaceData(PackedCompletion completion)
{
    runUserInitiatedThen([] { return getUserSpaceDataSynchronously(); }, std::move(completion));
}

void getProfileData(QObject *context, PackedCompletion completion)
{
    // Only wraps the completion; the query itself runs in the overload above.
    getProfileData(completeOn<PackedResult>(context, std::move(completion)));
}

void getUserSpaceData(QObject *context, PackedCompletion completion)
{
    getUserSpaceData(completeOn<PackedResult>(context, std::move(completion)));
}

} // namespace tsy
