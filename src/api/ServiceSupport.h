#pragma once

#include "ApiOutcome.h"
#include "ServiceReports.h"
#include "UrlTypes.h"
#include "platform/Completion.h"
#include "store/Errors.h"
#include "store/Queues.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

namespace tsy
{

// Completion of an asynchronous service wrapper: the packed result.
using PackedCompletion = std::function<void(PackedResult)>;

// Shared steps of the blocking services.

// "event: <logName>. START" / ". DONE" at debug level.
void logServiceStart(const QString &logName);
void logServiceDone(const QString &logName);

// The case for an error in a builder's outcome: deviceStorageFull when the
// answer could not be stored for lack of disk space, noInternet for the URL
// error notConnectedToInternet, undefined for anything else.
TsyError errorCaseOf(const NetError &error);

// The e-mail services' rule for an answer whose status they do not accept:
// a code listed in `table` is reported with the service's message and gives
// its case; no answer, no code or an unlisted code is reported as
// "неверный статус код: <status>" and gives undefined.
struct ErrorCodeCase {
    qint64 code;
    TsyError error;
};
TsyError mapServiceErrorCode(bool hasAnswer, std::optional<qint64> code, const std::optional<QString> &message,
                             int status, std::initializer_list<ErrorCodeCase> table, const char *signature);

// The first checks of every exchange: a transport error is reported and gives
// its case (ServiceReport::failure); no HTTP answer is reported as
// `noResponse` and gives undefined. nullopt when there is an answer to judge.
template <class Payload>
std::optional<TsyError> checkTransport(const ApiOutcome<Payload> &outcome, const char *signature,
                                       ServiceReport noResponse);

// mapServiceErrorCode over the decoded answer of an outcome that has a response.
template <class Response>
TsyError mapAnswerErrorCode(const ApiOutcome<Response> &outcome, std::initializer_list<ErrorCodeCase> table,
                            const char *signature);

// Runs `work` on the user-initiated pool and hands what it returns to
// `completion` (when set), on that pool thread.
template <class Work, class Completion> void runUserInitiatedThen(Work work, Completion completion);

} // namespace tsy

// ---- implementation ----

namespace tsy
{

template <class Payload>
std::optional<TsyError> checkTransport(const ApiOutcome<Payload> &outcome, const char *signature,
                                       ServiceReport noResponse)
{
    if (outcome.error) {
        reportService(signature, ServiceReport::failure, {outcome.error->fullDescription()});
        return errorCaseOf(*outcome.error);
    }
    if (!outcome.response) {
        reportService(signature, noResponse);
        return TsyError::undefined;
    }
    return std::nullopt;
}

template <class Response>
TsyError mapAnswerErrorCode(const ApiOutcome<Response> &outcome, std::initializer_list<ErrorCodeCase> table,
                            const char *signature)
{
    const bool hasAnswer = outcome.payload.has_value();
    return mapServiceErrorCode(hasAnswer, hasAnswer ? outcome.payload->errorCode : std::nullopt,
                               hasAnswer ? outcome.payload->errorMessage : std::nullopt, outcome.response->statusCode,
                               table, signature);
}

template <class Work, class Completion> void runUserInitiatedThen(Work work, Completion completion)
{
    runUserInitiated([work = std::move(work), completion = std::move(completion)] {
        auto result = work();
        if (completion)
            completion(std::move(result));
    });
}

} // namespace tsy
