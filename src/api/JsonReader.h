#pragma once

#include "UrlTypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tsy
{

// Reads the members of one JSON object strictly, the one way every response
// record is read:
//  - members are matched by exact key, in any order; other members are ignored;
//  - an optional member that is missing or null is absent;
//  - a required member that is missing or null fails the whole document;
//  - a value of the wrong kind fails the whole document, for optional
//    members too: a string field takes only a string, a boolean field only
//    true or false, an integer field only a whole number within 64 bits.
// The first failure is kept (readers of nested objects share it); reads after
// it return empty values, and the decode then reports it.
class JsonReader
{
  public:
    explicit JsonReader(QJsonObject object);

    std::optional<QString> optionalString(const char *key);
    std::optional<qint64> optionalInt64(const char *key);
    std::optional<qint16> optionalInt16(const char *key);
    std::optional<bool> optionalBool(const char *key);
    std::optional<QList<QString>> optionalStringArray(const char *key);
    std::optional<QList<qint64>> optionalInt64Array(const char *key);
    // An array of objects, each read with Record::readJson(JsonReader &).
    template <class Record> std::optional<QList<Record>> optionalObjectArray(const char *key);

    QString requiredString(const char *key);
    qint64 requiredInt64(const char *key);
    qint16 requiredInt16(const char *key);
    bool requiredBool(const char *key);
    QList<QString> requiredStringArray(const char *key);
    QList<qint64> requiredInt64Array(const char *key);
    template <class Record> QList<Record> requiredObjectArray(const char *key);

    bool failed() const { return m_state->failure.has_value(); }
    std::optional<QString> failure() const { return m_state->failure; }

  private:
    struct State {
        std::optional<QString> failure;
    };
    JsonReader(QJsonObject object, std::shared_ptr<State> state, QString path);

    // The member's value; nullopt when missing or null (a failure when required).
    std::optional<QJsonValue> member(const char *key, bool required);
    // The member's array, as member() has it; any other kind fails.
    std::optional<QJsonArray> arrayMember(const char *key, bool required);
    void fail(const char *key, const QString &what);
    QString pathOf(const char *key) const;
    static std::optional<qint64> wholeNumber(const QJsonValue &value);
    template <class Record> std::optional<QList<Record>> objectArray(const char *key, bool required);

    QJsonObject m_object;
    std::shared_ptr<State> m_state;
    QString m_path;
};

// The outcome of reading or writing one record.
template <class T> struct JsonResult {
    std::optional<T> value;
    std::optional<NetError> error;
};

// Parses `bytes` as one JSON object and reads it with Record::readJson; any
// failure (not JSON, not an object, a member as above) gives no record and a
// decoding error.
template <class Record> JsonResult<Record> decodeJson(const QByteArray &bytes);

// The JSON object of a parsed document, or the decoding failure.
JsonResult<QJsonObject> parseJsonObject(const QByteArray &bytes);

// ---- implementation ----

template <class Record> std::optional<QList<Record>> JsonReader::objectArray(const char *key, bool required)
{
    const auto array = arrayMember(key, required);
    if (!array)
        return std::nullopt;
    QList<Record> records;
    records.reserve(array->size());
    for (qsizetype i = 0; i < array->size() && !failed(); ++i) {
        const QJsonValue element = array->at(i);
        const QString elementPath = pathOf(key) + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        if (!element.isObject()) {
            m_state->failure = elementPath + QStringLiteral(": expected an object");
            break;
        }
        JsonReader nested(element.toObject(), m_state, elementPath);
        Record record = Record::readJson(nested);
        records.append(std::move(record));
    }
    if (failed())
        return std::nullopt;
    return records;
}

template <class Record> std::optional<QList<Record>> JsonReader::optionalObjectArray(const char *key)
{
    return objectArray<Record>(key, false);
}

template <class Record> QList<Record> JsonReader::requiredObjectArray(const char *key)
{
    return objectArray<Record>(key, true).value_or(QList<Record>());
}

template <class Record> JsonResult<Record> decodeJson(const QByteArray &bytes)
{
    JsonResult<QJsonObject> parsed = parseJsonObject(bytes);
    if (!parsed.value)
        return {std::nullopt, parsed.error};
    JsonReader reader(std::move(*parsed.value));
    Record record = Record::readJson(reader);
    if (const auto failure = reader.failure())
        return {std::nullopt, NetError::decoding(*failure)};
    return {std::move(record), std::nullopt};
}

} // namespace tsy
