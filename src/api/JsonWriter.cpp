#include "JsonWriter.h"

#include <QJsonDocument>

namespace tsy
{

bool JsonWriter::checkText(const char *key, const QString &value)
{
    if (QStringView(value).isValidUtf16())
        return true;
    if (!m_failure)
        m_failure = QStringLiteral("\"%1\": text is not valid Unicode").arg(QString::fromLatin1(key));
    return false;
}

void JsonWriter::add(const char *key, const QString &value)
{
    checkText(key, value);
    m_object.insert(QLatin1String(key), value);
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
        checkText(key, value);
        array.append(value);
    }
    m_object.insert(QLatin1String(key), array);
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace tsy
