#pragma once

#include <QDateTime>
#include <QString>

namespace tsy
{

// A moment formatted with a date pattern (UTS #35, as ICU reads it: "YYYY" is
// the week-based year) in the current locale and the system's time zone. An empty pattern
// gives the empty text; a pattern ICU cannot read gives it back unchanged.
QString formatDate(const QString &pattern, const QDateTime &moment);

// The current date formatted so.
QString formatCurrentDate(const QString &pattern);

} // namespace tsy
