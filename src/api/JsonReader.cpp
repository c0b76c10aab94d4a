/*
 * Implements the strict reader: every typed getter goes through member(), which returns nothing
 * once a failure is recorded, and records a failure for a required member that is missing or null.
 * The failure sits in a State shared with the nested readers of object arrays, so the first error
 * anywhere in the document wins and carries a dotted path such as "items[2].name". The required
 * getters check presence with member(key, true), then reuse the optional getter for the kind check
 * and fall back to an empty string, zero, false or an empty list. parseJsonObject() supplies the
 * top-level object.
 */
#include "JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>
#include <limits>

namespace tsy
{

// A top-level reader starts with a fresh failure state and an empty path, so its member paths are
// the bare keys.
JsonReader::JsonReader(QJsonObject object) : JsonReader(std::move(object), std::make_shared<State>(), QString()) {}

JsonReader::JsonReader(QJsonObject object, std::shared_ptr<State> state, QString path)
    : m_object(std::move(object)), m_state(std::move(state)), m_path(std::move(path))
{
}

// Example: with m_path "notes[0]" and key "title" the path is "notes[0].title"; at the top level
// it is just "title".
QString JsonReader::pathOf(const char *key) const
{
    const QString name = QString::fromLatin1(key);
    return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
}

void JsonReader::fail(const char *key, const QString &what)
{
    // Keeps only the first failure; later failures, often caused by the first one, are dropped.
    if (!m_state->failure)
        m_state->failure = QStringLiteral("\"%1\": %2").arg(pathOf(key), what);
}

std::optional<QJsonValue> JsonReader::member(const char *key, bool required)
{
    if (failed())
        return std::nullopt;
    const QJsonValue value = m_object.value(QLatin1String(key));
    // Null counts as missing, so an optional null reads as absent and a required null fails with
    // its own message.
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(key,
                 value.isNull() ? QStringLiteral("required value is null") : QStringLiteral("required key is missing"));
        return std::nullopt;
    }
    return value;
}

std::optional<QJsonArray> JsonReader::arrayMember(const char *key, bool required)
{
    const auto value = member(key, required);
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        fail(key, QStringLiteral("expected an array"));
        return std::nullopt;
    }
    return value->toArray();
}

// Example: 42 passes, while 4.5, "42" and true all give nullopt.
std::optional<qint64> JsonReader::wholeNumber(const QJsonValue &value)
{
    // The parser keeps whole numbers that fit 64 bits as integers; fractions
    // and numbers beyond 64 bits stay doubles.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toInteger();
}

std::optional<QString> JsonReader::optionalString(const char *key)
{
    const auto value = member(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        fail(key, QStringLiteral("expected a string"));
        return std::nullopt;
    }
    return value->toString();
}

std::optional<qint64> JsonReader::optionalInt64(const char *key)
{
    const auto value = member(key, false);
    if (!value)
        return std::nullopt;
    const auto number = wholeNumber(*value);
    if (!number)
        fail(key, QStringLiteral("expected a whole number within 64 bits"));
    return number;
}

std::optional<qint16> JsonReader::optionalInt16(const char *key)
{
    const auto value = member(key, false);
    if (!value)
        return std::nullopt;
    const auto number = wholeNumber(*value);
    // The range check comes after the 64-bit read: 40000 is a whole number but fails here, while
    // -32768 passes.
    if (!number || *number < std::numeric_limits<qint16>::min() || *number > std::numeric_limits<qint16>::max()) {
        fail(key, QStringLiteral("expected a whole number within 16 bits"));
        return std::nullopt;
    }
    return qint16(*number);
}

std::optional<bool> JsonReader::optionalBool(const char *key)
{
    const auto value = member(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        fail(key, QStringLiteral("expected true or false"));
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<QList<QString>> JsonReader::optionalStringArray(const char *key)
{
    const auto array = arrayMember(key, false);
    if (!array)
        return std::nullopt;
    QList<QString> list;
    // One element of the wrong kind fails the whole array; it is not skipped.
    for (const QJsonValue element : *array) {
        if (!element.isString()) {
            fail(key, QStringLiteral("expected an array of strings"));
            return std::nullopt;
        }
        list.append(element.toString());
    }
    return list;
}

std::optional<QList<qint64>> JsonReader::optionalInt64Array(const char *key)
{
    const auto array = arrayMember(key, false);
    if (!array)
        return std::nullopt;
    QList<qint64> list;
    for (const QJsonValue element : *array) {
        const auto number = wholeNumber(element);
        if (!number) {
            fail(key, QStringLiteral("expected an array of whole numbers within 64 bits"));
            return std::nullopt;
        }
        list.append(*number);
    }
    return list;
}

QString JsonReader::requiredString(const char *key)
{
    // Presence is checked first so that a missing or null member fails as required; the optional
    // getter then adds the kind check, and the value_or default is only used once a failure has
    // been recorded.
    if (!member(key, true))
        return {};
    return optionalString(key).value_or(QString());
}

qint64 JsonReader::requiredInt64(const char *key)
{
    if (!member(key, true))
        return 0;
    return optionalInt64(key).value_or(0);
}

qint16 JsonReader::requiredInt16(const char *key)
{
    if (!member(key, true))
        return 0;
    return optionalInt16(key).value_or(0);
}

bool JsonReader::requiredBool(const char *key)
{
    if (!member(key, true))
        return false;
    return optionalBool(key).value_or(false);
}

QList<QString> JsonReader::requiredStringArray(const char *key)
{
    if (!member(key, true))
        return {};
    return optionalStringArray(key).value_or(QList<QString>());
}

QList<qint64> JsonReader::requiredInt64Array(const char *key)
{
    if (!member(key, true))
        return {};
    return optionalInt64Array(key).value_or(QList<qint64>());
}

JsonResult<QJsonObject> parseJsonObject(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // The error reports the parser's message and the offset where it stopped.
    if (parseError.error != QJsonParseError::NoError) {
        return {std::nullopt, NetError::decoding(QStringLiteral("not valid JSON: %1 at offset %2")
                                                     .arg(parseError.errorString())
                                                     .arg(parseError.offset))};
    }
    // Valid JSON whose top level is an array or a scalar is still rejected.
    if (!document.isObject())
        return {std::nullopt, NetError::decoding(QStringLiteral("expected a JSON object at the top level"))};
    return {document.object(), std::nullopt};
}

} // namespace tsy
