#pragma once

#include <QList>
#include <QString>

namespace tsy
{

// The texts of the settings list, worked out from the stored values.

// 1 "Light Mode", 2 "Dark Mode", anything else "System Mode".
QString colorSchemeName(qint64 scheme);

// "Up to date" when the last sync is at most a minute old, else
// "Last sync <duration> ago" (days, hours and minutes, short units).
QString syncStatusText(qint64 tsLastSyncNotes, qint64 nowMs);
// The sync row as it tells the truth: "Last sync failed" after a failed
// run; "Up to date" only when nothing waits to be sent; otherwise the time
// since the last sync.
QString syncStatusText(qint64 tsLastSyncNotes, qint64 nowMs, bool lastRunFailed, qint64 unsentNotes);
// The sync row while the service cannot be reached: "Cannot reach the service, retrying".
QString unreachableSyncStatusText();
// "1 note waits to be sent", "3 notes wait to be sent"; "" for none.
QString unsentNotesText(qint64 unsentNotes);

// A duration in days, hours and minutes with the locale's short unit names;
// zero units are left out ("0 min" when all are zero).
QString briefDuration(qint64 seconds);

// A byte count in 1024-based units with the locale's unit names.
QString binaryByteCountText(qint64 bytes);

// "using <usage> of <limit> storage"
QString storageUsageText(qint64 usage, qint64 limit);

// One choice of the date format menu: its title is today's date in `shownAs`;
// choosing it stores `stored` (the two differ in the first choice).
struct DateFormatChoice {
    QString shownAs;
    QString stored;
};
const QList<DateFormatChoice> &dateFormatChoices();

// Where the "Ask developer" row writes to.
inline const QString supportEmail = QStringLiteral("support@tessary.app");

} // namespace tsy
