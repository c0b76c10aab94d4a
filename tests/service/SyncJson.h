#pragma once

// Bodies of "/api/sync_notes" as a client sends them.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A note as a client uploads it: active, on the storage screen, title "t",
// without links or files.
QJsonObject syncNoteJson(const QString &id);

// A sync request with the changes since `previous` (the pin positions since
// `positionsPrevious`, or `previous` when negative).
QJsonObject syncRequestJson(qint64 previous, const QString &deleted = {}, const QJsonArray &notes = {},
                            const QJsonArray &positions = {}, qint64 positionsPrevious = -1);
