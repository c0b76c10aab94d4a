#pragma once

#include <QByteArray>
#include <QString>

namespace tsy::testservice
{

// The shapes of sign-in token the service can mint. A valid token has three
// dot-separated parts; the middle one is base64url without padding of the
// JSON payload {"id": <user id>, "exp": <seconds>, "xsrf_token": <text>}.
enum class TokenShape {
    Valid,
    PayloadNotBase64, // the middle part holds characters outside base64url
    IdNotString,      // "id" is a JSON number
    EmptyPayload,     // the middle part is empty
    NoDots,           // one part only
};

// Mints a token for userId; the last part is an HMAC-SHA256 with the secret.
QString mintToken(const QString &userId, TokenShape shape, const QByteArray &secret);

} // namespace tsy::testservice
