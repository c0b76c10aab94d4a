/*
 * Formats the editor's dates and times with ICU, bridging Qt strings and locales to ICU's.
 * formatEditDate takes a pattern in ICU's syntax, first turning the week-based year letter into
 * the calendar year; formatEditTime uses the locale's short time style. Both return an empty
 * string when ICU cannot build the formatter.
 */
#include "EditDateText.h"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace tsy
{

namespace
{

icu::UnicodeString toIcu(const QString &text)
{
    // Both bridges copy UTF-16 code units as they are; the two string types share that encoding.
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    // A locale ICU rejects falls back to the root locale.
    return U_FAILURE(status) ? icu::Locale::getRoot() : result;
}

UDate toUDate(const QDateTime &when)
{
    // ICU's UDate is milliseconds since the epoch, held as a double.
    return static_cast<UDate>(when.toMSecsSinceEpoch());
}

} // namespace

QString calendarYearPattern(const QString &pattern)
{
    QString result = pattern;
    bool quoted = false;
    // 'Y' is the week-based year, which near New Year can be the next or the previous year; each Y
    // outside quotes becomes y, so "'Y' Y" becomes "'Y' y".
    for (QChar &c : result) {
        if (c == QLatin1Char('\''))
            quoted = !quoted; // "''" toggles twice: a literal quote
        else if (!quoted && c == QLatin1Char('Y'))
            c = QLatin1Char('y');
    }
    return result;
}

QString formatEditDate(const QString &pattern, const QDateTime &when, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toIcu(calendarYearPattern(pattern)), icuLocale(locale), status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    format.format(toUDate(when), text);
    return fromIcu(text);
}

QString formatEditTime(const QDateTime &when, const QLocale &locale)
{
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale(locale)));
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(toUDate(when), text);
    return fromIcu(text);
}

} // namespace tsy
