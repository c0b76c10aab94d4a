/*
 * Turns a report kind into its text and into the message that is reported as a non-fatal error.
 * rowOf finds the kind's row in a fixed table, and filled puts the details into its pattern.
 * serviceReportMessage appends the caller's signature and line, and reportService hands the result
 * to reportError. storedTokenOrReport reads the stored token and reports when it is empty.
 */
#include "ServiceReports.h"

#include "store/Errors.h"
#include "store/StorageUser.h"

#include <array>

namespace tsy
{

namespace
{

// Every enum value needs a row here, because rowOf has no fallback.
struct ReportRow {
    ServiceReport report;
    const char16_t *text;
    bool spaceBeforePlace; // " <signature>: <line>" instead of ". <signature>: <line>"
};

// clang-format off
constexpr std::array reportTable{
    ReportRow{ServiceReport::noStatus, u"неверный статус код", false},
    ReportRow{ServiceReport::badStatusCode, u"неверный статус код: %1", false},
    ReportRow{ServiceReport::badAnswer, u"неверный ответ", false},
    ReportRow{ServiceReport::badResponse, u"неверный response", false},
    ReportRow{ServiceReport::failure, u"ошибка: %1", false},
    ReportRow{ServiceReport::tokenNotFound, u"токен не найден", false},
    ReportRow{ServiceReport::installIdNotFound, u"installId не найден", false},
    ReportRow{ServiceReport::userAlreadySignedOut, u"пользователь уже разлогинен: %1", false},
    ReportRow{ServiceReport::wrongCode, u"неверный код", true},
    ReportRow{ServiceReport::serviceMessage, u"%1", true},
    ReportRow{ServiceReport::documentsFolderNotFound, u"Documents folder not found", false},
    ReportRow{ServiceReport::fileNotFound, u"файл не найден %1", false},
    ReportRow{ServiceReport::fileOverSizeLimit, u"пользователь пытается выгрузить файл больше разрешенного размера %1", false},
    ReportRow{ServiceReport::storageFull, u"у пользователя закончилось место в хранилище. Пользователь пытается выгрузить файл %1", false},
    ReportRow{ServiceReport::uploadRefused, u"пользователь пытается выгрузить файл но получил код ошибки %1 для %2", false},
    ReportRow{ServiceReport::imageNotDownloaded, u"не скачалась картинка %1 (ну или не скопировалась)", false},
};
// clang-format on

const ReportRow &rowOf(ServiceReport report)
{
    // A linear scan is enough for a table this small; the first row with a matching kind is used.
    for (const ReportRow &row : reportTable)
        if (row.report == report)
            return row;
    Q_UNREACHABLE();
}

// `%1`... replaced in one pass, so a detail that itself holds "%2" stays as it is.
QString filled(const QString &pattern, const QStringList &details)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Only one digit after '%' is read, so "%10" is read as "%1" followed by "0". A '%' at the
        // end of the pattern, or before a non-digit, is copied as it is.
        if (c == u'%' && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const qsizetype index = pattern.at(i + 1).digitValue() - 1;
            // "%0" gives index -1 and is dropped. A marker beyond the details is dropped too:
            // pattern "x %2 y" with details {"a"} gives "x  y".
            if (index >= 0 && index < details.size())
                out += details.at(index);
            // Skips the digit so it is not copied after the inserted detail.
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

QString serviceReportText(ServiceReport report, const QStringList &details)
{
    return filled(QString::fromUtf16(rowOf(report).text), details);
}

QString serviceReportMessage(ServiceReport report, const QStringList &details, const char *signature, int line)
{
    // Rows marked spaceBeforePlace (wrongCode and serviceMessage) join their text to the signature
    // with a single space; all other rows use ". ".
    const QString separator = rowOf(report).spaceBeforePlace ? QStringLiteral(" ") : QStringLiteral(". ");
    return serviceReportText(report, details) + separator + QString::fromLatin1(signature) + QStringLiteral(": ") +
           QString::number(line);
}

void reportService(const char *signature, ServiceReport report, const QStringList &details, std::source_location where)
{
    // The line is the caller's, because the default source_location argument is evaluated at the
    // call site.
    reportError(AppErrors::crashlyticsError(serviceReportMessage(report, details, signature, int(where.line()))));
}

void reportServiceMessage(const char *signature, const std::optional<QString> &message, std::source_location where)
{
    // An absent message becomes the empty text, so the report reads " <signature>: <line>".
    reportService(signature, ServiceReport::serviceMessage, {message.value_or(QString())}, where);
}

QString storedTokenOrReport(const char *signature, std::source_location where)
{
    const QString token = StorageUser().appToken();
    // The empty token is still returned, and the caller must check it before sending.
    if (token.isEmpty())
        reportService(signature, ServiceReport::tokenNotFound, {}, where);
    return token;
}

} // namespace tsy
