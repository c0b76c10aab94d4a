/*
 * Builds the service's JSON answers and reads request bodies strictly. parseObject turns a body
 * into a QJsonObject; a JsonReader over that object then checks each member's presence and kind.
 * On the first failure it stores a message in error_ and returns false, so calls chain with && and
 * the caller reads error() afterwards.
 */
#include "Wire.h"

#include <QJsonDocument>

namespace tsy::testservice
{

Answer jsonAnswer(int status, const QJsonObject &object)
{
    return Answer::json(status, object);
}

// The body has the form {"error_code": code, "error_message": message}.
Answer errorAnswer(int status, int code, const QString &message)
{
    return jsonAnswer(status,
                      QJsonObject{{QStringLiteral("error_code"), code}, {QStringLiteral("error_message"), message}});
}

Answer okAnswer()
{
    return Answer::json(200, QByteArray("{}"));
}

Answer unauthorizedAnswer()
{
    return errorAnswer(401, codes::unauthorized, QStringLiteral("unauthorized"));
}

// Invalid JSON and valid non-object JSON give the same message unless the body is empty; out is
// left untouched on failure.
bool parseObject(const QByteArray &body, QJsonObject &out, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error =
                body.isEmpty() ? QStringLiteral("the body is empty") : QStringLiteral("the body is not a JSON object");
        return false;
    }
    out = doc.object();
    return true;
}

// Returns false so callers can write return fail(...). With where_ "install" the message reads
// install: "pass" must be a string; with no where_ it reads "pass" must be a string.
bool JsonReader::fail(const char *key, const char *what)
{
    error_ =
        QStringLiteral("%1\"%2\" must be %3")
            .arg(where_.isEmpty() ? QString() : where_ + QStringLiteral(": "), QLatin1String(key), QLatin1String(what));
    return false;
}

bool JsonReader::string(const char *key, QString &out)
{
    const QJsonValue v = object_.value(QLatin1String(key));
    if (!v.isString())
        return fail(key, "a string");
    out = v.toString();
    return true;
}

// A JSON number is a double, so kind, wholeness and range are checked in turn.
bool JsonReader::integer(const char *key, qint64 &out, qint64 min, qint64 max)
{
    const QJsonValue v = object_.value(QLatin1String(key));
    if (!v.isDouble())
        return fail(key, "a number");
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 value = v.toInteger(sentinel);
    if (value == sentinel && v.toDouble() != double(sentinel))
        return fail(key, "a whole number");
    // Both bounds are inclusive; with int16's bounds, 40000 fails while 32767 passes.
    if (value < min || value > max)
        return fail(key, "within its range");
    out = value;
    return true;
}

bool JsonReader::array(const char *key, QJsonArray &out)
{
    const QJsonValue v = object_.value(QLatin1String(key));
    if (!v.isArray())
        return fail(key, "an array");
    out = v.toArray();
    return true;
}

bool JsonReader::optionalString(const char *key, QString &out)
{
    const QJsonValue v = object_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    return string(key, out);
}

// Absent or null sets present to false and succeeds; present but not an array fails.
bool JsonReader::optionalArray(const char *key, QJsonArray &out, bool &present)
{
    const QJsonValue v = object_.value(QLatin1String(key));
    present = !(v.isUndefined() || v.isNull());
    return !present || array(key, out);
}

} // namespace tsy::testservice
