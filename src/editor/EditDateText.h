#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The date and time texts the editor inserts at the cursor.
namespace tsy
{

// The pattern with every unquoted "Y" (week-based year) read as "y" (calendar
// year): in the last days of December the week-based year is already the next
// one, which is never what a note's date means. Quoted literal text stays.
QString calendarYearPattern(const QString &pattern);

// `when` formatted with a date pattern (UTS #35) in the locale; "" when the
// pattern cannot be used.
QString formatEditDate(const QString &pattern, const QDateTime &when, const QLocale &locale = QLocale());
// `when` in the locale's short time style.
QString formatEditTime(const QDateTime &when, const QLocale &locale = QLocale());

} // namespace tsy
