#include "JsonLinesFile.h"

#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace tsy
{

JsonLinesFile::JsonLinesFile(QString fileName) : m_fileName(std::move(fileName)) {}

QString JsonLinesFile::path() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + m_fileName;
}

void JsonLinesFile::append(const QJsonObject &record)
{
    QMutexLocker lock(&m_mutex);
    const QString file = path();
    makePrivateFolder(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        return; // a lost usage record must never disturb the caller
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    out.write("\n");
}

QList<QJsonObject> JsonLinesFile::readAll() const
{
    QMutexLocker lock(&m_mutex);
    QList<QJsonObject> records;
    QFile in(path());
    if (!in.open(QIODevice::ReadOnly))
        return records;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine().trimmed();
        if (!line.isEmpty())
            records.append(QJsonDocument::fromJson(line).object());
    }
    return records;
}

} // namespace tsy
