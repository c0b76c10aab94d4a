#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tsy
{

// The claims of the sign-in token's payload (its middle part, once Base64
// decoded). Each claim is optional.
struct JwtPayload {
    std::optional<qint64> exp;        // "exp"
    std::optional<QString> userId;    // "id"
    std::optional<QString> xsrfToken; // "xsrf_token"

    friend bool operator==(const JwtPayload &, const JwtPayload &) = default;
};

// Decodes the payload JSON. A missing or null claim stays empty; a claim of
// another JSON type (a number under "id", a fraction or an out-of-range number
// under "exp"), a document that is not a JSON object, or invalid JSON fails
// the whole decoding; other keys are ignored. On failure *error (when given)
// gets a description.
std::optional<JwtPayload> decodeJwtPayload(const QByteArray &json, QString *error = nullptr);

} // namespace tsy
