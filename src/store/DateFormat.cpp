/*
 * Formats a moment with an ICU SimpleDateFormat built from the Qt pattern and the default QLocale.
 * Text passes between Qt and ICU as UTF-16 in both directions.
 */
#include "DateFormat.h"

#include <QLocale>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

namespace tsy
{

QString formatDate(const QString &pattern, const QDateTime &moment)
{
    if (pattern.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing when given a status that already failed, so after falling back to ICU's
    // default locale the status is reset.
    icu::Locale locale = icu::Locale::forLanguageTag(QLocale().bcp47Name().toStdString(), status);
    if (U_FAILURE(status)) {
        locale = icu::Locale::getDefault();
        status = U_ZERO_ERROR;
    }
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
    icu::SimpleDateFormat format(icuPattern, locale, status);
    if (U_FAILURE(status))
        return pattern;
    icu::UnicodeString out;
    // UDate counts milliseconds since 1970; the formatter applies ICU's default time zone.
    format.format(UDate(moment.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString formatCurrentDate(const QString &pattern)
{
    return formatDate(pattern, QDateTime::currentDateTime());
}

} // namespace tsy
