/*
 * Decodes the JSON payload of the sign-in token into a JwtPayload. decodeJwtPayload parses the
 * bytes, requires a top-level object, then reads each claim through optionalClaim with a reader
 * lambda that checks the JSON type. A claim of the wrong type throws DecodeFailure, which is
 * caught in decodeJwtPayload; it fills *error and returns nothing.
 */
#include "Jwt.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>

namespace tsy
{

namespace
{

// Thrown only by optionalClaim and caught only in decodeJwtPayload, so it never leaves this file.
struct DecodeFailure {
    QString message;
};

// The JSON reader keeps integers it can represent exactly and turns the
// rest into doubles; a double counts only when it is a whole number that
// fits a signed 64-bit integer.
std::optional<qint64> readInteger(const QJsonValue &value)
{
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // The upper bound is exclusive because 2^63 is a double but not a qint64, while -2^63 is both;
    // e.g. 1.5 fails the whole-number test and 1e19 fails the range.
    if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
        number < 9223372036854775808.0)
        return qint64(number);
    return std::nullopt;
}

template <class T, class Read>
std::optional<T> optionalClaim(const QJsonObject &object, const QString &key, Read read, const char *expected)
{
    const QJsonValue value = object.value(key);
    // A missing or null claim is not an error: it just stays empty.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    std::optional<T> claim = read(value);
    if (!claim)
        throw DecodeFailure{
            QStringLiteral("type mismatch for key \"%1\": expected %2").arg(key, QLatin1String(expected))};
    return claim;
}

} // namespace

std::optional<JwtPayload> decodeJwtPayload(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON that is not an object, such as "[1]", fails here with the fixed message instead
    // of a parse error.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("the payload is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto readText = [](const QJsonValue &v) -> std::optional<QString> {
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    };
    const auto readNumber = [](const QJsonValue &v) -> std::optional<qint64> {
        // A number given as a string, such as "123" under "exp", is a type mismatch.
        if (!v.isDouble())
            return std::nullopt;
        return readInteger(v);
    };
    // One mismatched claim drops every claim read before it.
    try {
        JwtPayload payload;
        payload.userId = optionalClaim<QString>(object, QStringLiteral("id"), readText, "a string");
        payload.xsrfToken = optionalClaim<QString>(object, QStringLiteral("xsrf_token"), readText, "a string");
        payload.exp = optionalClaim<qint64>(object, QStringLiteral("exp"), readNumber, "an integer");
        return payload;
    } catch (const DecodeFailure &failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

} // namespace tsy
