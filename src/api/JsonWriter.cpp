/*
 * Each add() overload inserts one member under the given key, replacing an earlier member with the
 * same key; string values and list elements pass through validText() first, and compactJson()
 * serialises the finished object.
 */
#include "JsonWriter.h"

#include "store/ValidText.h"

#include <QJsonDocument>

namespace tsy
{

void JsonWriter::add(const char *key, const QString &value)
{
    m_object.insert(QLatin1String(key), validText(value));
}

void JsonWriter::add(const char *key, qint64 value)
{
    m_object.insert(QLatin1String(key), value);
}

void JsonWriter::add(const char *key, bool value)
{
    m_object.insert(QLatin1String(key), value);
}

void JsonWriter::add(const char *key, const QList<QString> &values)
{
    QJsonArray array;
    for (const QString &value : values) {
        array.append(validText(value));
    }
    m_object.insert(QLatin1String(key), array);
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace tsy
