#pragma once

#include "JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tsy
{

// Writes one record as a JSON object, one member per field. Writing fails
// only for text that is not valid Unicode (an unpaired surrogate, as from a
// broken paste): such text has no faithful JSON form, so the whole record is
// refused rather than sent altered.
class JsonWriter
{
  public:
    void add(const char *key, const QString &value);
    void add(const char *key, qint64 value);
    void add(const char *key, int value) { add(key, qint64(value)); }
    void add(const char *key, bool value);
    void add(const char *key, const char *value) = delete; // would silently pick the bool overload
    void add(const char *key, const QList<QString> &values);
    // An array of objects, each written with Record::writeJson(JsonWriter &) const.
    template <class Record> void addObjects(const char *key, const QList<Record> &records);

    bool failed() const { return m_failure.has_value(); }
    std::optional<QString> failure() const { return m_failure; }
    QJsonObject object() const { return m_object; }

  private:
    bool checkText(const char *key, const QString &value);

    QJsonObject m_object;
    std::optional<QString> m_failure;
};

// The record as compact JSON text, or an encoding error.
template <class Record> JsonResult<QByteArray> encodeJson(const Record &record);

QByteArray compactJson(const QJsonObject &object);

// ---- implementation ----

template <class Record> void JsonWriter::addObjects(const char *key, const QList<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records) {
        JsonWriter nested;
        record.writeJson(nested);
        if (nested.failed() && !m_failure)
            m_failure = QString::fromLatin1(key) + QLatin1Char('.') + *nested.m_failure;
        array.append(nested.m_object);
    }
    m_object.insert(QLatin1String(key), array);
}

template <class Record> JsonResult<QByteArray> encodeJson(const Record &record)
{
    JsonWriter writer;
    record.writeJson(writer);
    if (const auto failure = writer.failure())
        return {std::nullopt, NetError::encoding(*failure)};
    return {compactJson(writer.object()), std::nullopt};
}

} // namespace tsy
