#pragma once

#include "UrlTypes.h"

#include <optional>

namespace tsy
{

// Dumps HTTP exchanges to the application's log at debug level, each as two
// lines: "~ REQUEST ~" and the request text, "~ RESPONSE ~" and the response
// text. Secrets never reach the log: the values of "Authorization", of the
// query item "token" and of the JSON members "pass", "pass_old", "pass_new",
// "code", "code_verifier" (the PKCE secret of a Google sign-in) and
// "access_token" are written as "***", and so are the user's e-mail address
// in "email" (the requests) and "email_value" (the profile).
class NetworkLogger
{
  public:
    static void logRequest(const UrlRequest &request);
    static void logResponse(const std::optional<HttpResponse> &response, const std::optional<QByteArray> &body,
                            const std::optional<NetError> &error);

    // The texts written after the marker lines, for tests and for callers
    // that log elsewhere.
    static QString requestText(const UrlRequest &request);
    static QString responseText(const std::optional<HttpResponse> &response, const std::optional<QByteArray> &body,
                                const std::optional<NetError> &error);

    // The masking used by the dumps.
    static QString redactedBody(const QString &body);
};

} // namespace tsy
