#pragma once

#include "JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tsy
{

// Writes one record as a JSON object, one member per field. Text is written
// as valid Unicode: an unpaired surrogate (a broken paste) has no JSON form
// and becomes U+FFFD, as it does in the store, so the service keeps what the
// user sees.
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

    QJsonObject object() const { return m_object; }

  private:
    QJsonObject m_object;
};

// The record as compact JSON text (never an error: any text can be written).
template <class Record> JsonResult<QByteArray> encodeJson(const Record &record);

QByteArray compactJson(const QJsonObject &object);

// ---- implementation ----

template <class Record> void JsonWriter::addObjects(const char *key, const QList<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records) {
        JsonWriter nested;
        record.writeJson(nested);
        array.append(nested.m_object);
    }
    m_object.insert(QLatin1String(key), array);
}

template <class Record> JsonResult<QByteArray> encodeJson(const Record &record)
{
    JsonWriter writer;
    record.writeJson(writer);
    return {compactJson(writer.object()), std::nullopt};
}

} // namespace tsy
