#pragma once

#include "ApiOutcome.h"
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

// Reports a failure without an underlying error: "<text>. <signature>: <line>".
void reportServiceFailure(const QString &text, const char *signature, int line);
// Reports the service's own message: "<error_message> <signature>: <line>"
// (an absent message counts as the empty text).
void reportServiceMessage(const std::optional<QString> &message, const char *signature, int line);

// The case for an error in a builder's outcome: noInternet for the URL
// error notConnectedToInternet, undefined for anything else.
TsyError errorCaseOf(const NetError &error);

// The report text of an error in a builder's outcome.
QString transportFailureText(const NetError &error);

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
// its case; no HTTP answer is reported as `noResponseText` and gives
// undefined. nullopt when there is an answer to judge.
template <class Payload>
std::optional<TsyError> checkTransport(const ApiOutcome<Payload> &outcome, const char *signature,
                                       const QString &noResponseText);

// The stored sign-in token; when none is stored, reports "токен не найден"
// (with the caller's signature and line) and gives the empty text.
QString storedTokenOrReport(const char *signature, int line);

// mapServiceErrorCode over the decoded answer of an outcome that has a response.
template <class Response>
TsyError mapAnswerErrorCode(const ApiOutcome<Response> &outcome, std::initializer_list<ErrorCodeCase> table,
                            const char *signature);

// Runs `work` on the user-initiated pool and hands what it returns to
// `completion` (when set), on that pool thread.
template <class Work, class Completion> void runUserInitiatedThen(Work work, Completion completion);

} // namespace tsy

// In a function that defined `constexpr const char signature[] = "...";`
#define TSY_REPORT_FAILURE(text) ::tsy::reportServiceFailure((text), signature, __LINE__)
#define TSY_REPORT_MESSAGE(message) ::tsy::reportServiceMessage((message), signature, __LINE__)
#define TSY_STORED_TOKEN() ::tsy::storedTokenOrReport(signature, __LINE__)

// ---- implementation ----

namespace tsy
{

template <class Payload>
std::optional<TsyError> checkTransport(const ApiOutcome<Payload> &outcome, const char *signature,
                                       const QString &noResponseText)
{
    if (outcome.error) {
        TSY_REPORT_FAILURE(transportFailureText(*outcome.error));
        return errorCaseOf(*outcome.error);
    }
    if (!outcome.response) {
        TSY_REPORT_FAILURE(noResponseText);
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
