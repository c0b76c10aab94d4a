/*
 * Turns stored settings values into display strings: colour scheme names, sync status lines,
 * unsent-note counts, short durations, byte sizes and the list of date format choices. The
 * four-argument syncStatusText settles failure and pending notes first, then defers to the
 * two-argument form, which formats elapsed time through briefDuration. Durations and byte counts
 * follow the current QLocale, with durations formatted by ICU's measure formatter.
 */
#include "SettingsTexts.h"

#include <QLocale>
#include <algorithm>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <vector>

namespace tsy
{

QString colorSchemeName(qint64 scheme)
{
    // Only 1 and 2 name a fixed scheme; any other value reads as following the system.
    switch (scheme) {
    case 1:
        return QStringLiteral("Light Mode");
    case 2:
        return QStringLiteral("Dark Mode");
    default:
        return QStringLiteral("System Mode");
    }
}

QString syncStatusText(qint64 tsLastSyncNotes, qint64 nowMs)
{
    // A timestamp up to a minute old, or one in the future, counts as current.
    if (nowMs - tsLastSyncNotes <= 60000)
        return QStringLiteral("Up to date");
    // Each value is truncated to whole seconds before subtracting, so now 125500 and last sync 0
    // give 125 seconds, shown as 2 minutes.
    const qint64 seconds = nowMs / 1000 - tsLastSyncNotes / 1000;
    return QStringLiteral("Last sync ") + briefDuration(seconds) + QStringLiteral(" ago");
}

QString syncStatusText(qint64 tsLastSyncNotes, qint64 nowMs, bool lastRunFailed, qint64 unsentNotes)
{
    // A failed run outranks everything else, even a sync moments ago.
    if (lastRunFailed)
        return QStringLiteral("Last sync failed");
    // With notes still waiting, a sync under a minute old shows its age instead of "Up to date",
    // clamped at zero for future timestamps.
    if (unsentNotes > 0 && nowMs - tsLastSyncNotes <= 60000)
        return QStringLiteral("Last sync ") + briefDuration(std::max<qint64>(0, nowMs / 1000 - tsLastSyncNotes / 1000)) +
               QStringLiteral(" ago");
    return syncStatusText(tsLastSyncNotes, nowMs);
}

QString unreachableSyncStatusText()
{
    return QStringLiteral("Cannot reach the service, retrying");
}

QString unsentNotesText(qint64 unsentNotes)
{
    // Zero or negative counts yield an empty string.
    if (unsentNotes <= 0)
        return {};
    return unsentNotes == 1 ? QStringLiteral("1 note waits to be sent")
                            : QString::number(unsentNotes) + QStringLiteral(" notes wait to be sent");
}

// Leftover seconds are dropped, so 90061 becomes 1 day, 1 hour, 1 minute.
QString briefDuration(qint64 seconds)
{
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds % 86400 / 3600;
    const qint64 minutes = seconds % 3600 / 60;

    UErrorCode status = U_ZERO_ERROR;
    // An unparsable locale tag falls back to ICU's default locale, and the status is reset so
    // formatting can go on.
    icu::Locale locale = icu::Locale::forLanguageTag(QLocale().bcp47Name().toStdString(), status);
    if (U_FAILURE(status)) {
        locale = icu::Locale::getDefault();
        status = U_ZERO_ERROR;
    }
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status))
        return QStringLiteral("%1d %2h %3m").arg(days).arg(hours).arg(minutes);

    std::vector<icu::Measure> measures;
    auto add = [&](qint64 value, icu::MeasureUnit *unit) {
        // Measure takes ownership of the unit.
        icu::Measure measure(icu::Formattable(int64_t(value)), unit, status);
        measures.push_back(measure);
    };
    // Zero parts are left out, but minutes are always added when nothing else is, so durations
    // under a minute still show zero minutes.
    if (days != 0)
        add(days, icu::MeasureUnit::createDay(status));
    if (hours != 0)
        add(hours, icu::MeasureUnit::createHour(status));
    if (minutes != 0 || measures.empty())
        add(minutes, icu::MeasureUnit::createMinute(status));
    icu::UnicodeString out;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), int32_t(measures.size()), out, position, status);
    // If ICU fails, the plain day, hour and minute pattern is used instead.
    if (U_FAILURE(status))
        return QStringLiteral("%1d %2h %3m").arg(days).arg(hours).arg(minutes);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString binaryByteCountText(qint64 bytes)
{
    // Traditional format divides by 1024 and shows one decimal.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString storageUsageText(qint64 usage, qint64 limit)
{
    return QStringLiteral("using ") + binaryByteCountText(usage) + QStringLiteral(" of ") + binaryByteCountText(limit) +
           QStringLiteral(" storage");
}

const QList<DateFormatChoice> &dateFormatChoices()
{
    // Built once on first call; every caller shares this one list.
    static const QList<DateFormatChoice> choices = {
        {QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.MM.YYYY")},
        {QStringLiteral("YYYY-MM-dd"), QStringLiteral("YYYY-MM-dd")},
        {QStringLiteral("MM/dd/YYYY"), QStringLiteral("MM/dd/YYYY")},
        {QStringLiteral("dd/MM/YYYY"), QStringLiteral("dd/MM/YYYY")},
        {QStringLiteral("YYYY/MM/dd"), QStringLiteral("YYYY/MM/dd")},
        {QStringLiteral("YYYY.MM.dd"), QStringLiteral("YYYY.MM.dd")},
        {QStringLiteral("MMM d, yyyy"), QStringLiteral("MMM d, yyyy")},
        {QStringLiteral("d MMM yyyy"), QStringLiteral("d MMM yyyy")},
        {QStringLiteral("YYYY年M月d日"), QStringLiteral("YYYY年M月d日")},
    };
    return choices;
}

} // namespace tsy
