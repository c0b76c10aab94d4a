#pragma once

#include "JsonLinesFile.h"

namespace tsy
{

// Stand-in for the crash and error reporting client: non-fatal reports,
// custom keys and the user id are appended as JSON lines to
// "crash-reports.jsonl" in the application's data folder.
class CrashReporter
{
  public:
    static CrashReporter &shared();

    void configure();
    // {"kind":"error","description":..., "context":..., "userId":..., "keys":{...}}
    void recordError(const QString &description, const QString &context = {});
    void setCustomValue(const QString &key, const QString &value);
    void setUserId(const QString &userId);

    QString userId() const;
    QString customValue(const QString &key) const;
    QList<QJsonObject> recordedErrors() const;

  private:
    CrashReporter();
    JsonLinesFile m_file;
    mutable QMutex m_mutex;
    QString m_userId;
    QJsonObject m_keys;
};

} // namespace tsy
