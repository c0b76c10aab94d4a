#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>

namespace tsy
{

// An append-only file of JSON objects, one per line, readable only by the
// user. The analytics client and the crash reporter keep their records in
// such files; tests read them back with readAll().
class JsonLinesFile
{
  public:
    explicit JsonLinesFile(QString fileName);

    void append(const QJsonObject &record);
    QList<QJsonObject> readAll() const;
    QString path() const;

  private:
    QString m_fileName;
    mutable QMutex m_mutex;
};

} // namespace tsy
