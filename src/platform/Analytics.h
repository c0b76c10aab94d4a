#pragma once

#include "JsonLinesFile.h"

#include <QVariantMap>

namespace tsy
{

// Stand-in for the analytics client: each event (name, parameters and the
// current user id) is appended as one JSON line to "analytics.jsonl" in the
// application's data folder.
class Analytics
{
  public:
    static Analytics &shared();

    void configure();
    void logEvent(const QString &name, const QVariantMap &parameters = {});
    void setUserId(const QString &userId);
    QString userId() const;

    // Every event logged so far, oldest first: {"event", "parameters", "userId"}.
    QList<QJsonObject> loggedEvents() const;

  private:
    Analytics();
    JsonLinesFile m_file;
    mutable QMutex m_mutex;
    QString m_userId;
};

} // namespace tsy
