#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <source_location>

namespace tsy
{

// The failure reports of the services and the sync engine's exchanges. Each
// text lives once, in the table of ServiceReports.cpp; `%1`, `%2` take the
// details a report gives.
enum class ServiceReport {
    noStatus,             // "неверный статус код" (no HTTP answer)
    badStatusCode,        // "неверный статус код: %1" (the status)
    badAnswer,            // "неверный ответ"
    badResponse,          // "неверный response" (no HTTP answer)
    failure,              // "ошибка: %1" (what failed)
    tokenNotFound,        // "токен не найден"
    installIdNotFound,    // "installId не найден"
    userAlreadySignedOut, // "пользователь уже разлогинен: %1" (the status)
    wrongCode,            // "неверный код"
    serviceMessage,       // "%1", the service's own error message
    documentsFolderNotFound,
    fileNotFound,       // "файл не найден %1" (the file's names)
    fileOverSizeLimit,  // (the file's names)
    storageFull,        // (the file's names)
    uploadRefused,      // (the service's code, the file's names)
    imageNotDownloaded, // (the file id)
};

// The report's text with its details filled in, e.g.
// serviceReportText(ServiceReport::badStatusCode, {"500"}) -> "неверный статус код: 500".
QString serviceReportText(ServiceReport report, const QStringList &details = {});

// The whole message of a report from `signature`, e.g.
// "неверный статус код: 500. ServiceSignOut(_:): 198"; the service's message
// and "неверный код" are followed by a space instead of ". ".
QString serviceReportMessage(ServiceReport report, const QStringList &details, const char *signature, int line);

// Reports it as a non-fatal failure (see reportError); the line is the caller's.
void reportService(const char *signature, ServiceReport report, const QStringList &details = {},
                   std::source_location where = std::source_location::current());

// The service's own message (an absent one counts as the empty text).
void reportServiceMessage(const char *signature, const std::optional<QString> &message,
                          std::source_location where = std::source_location::current());

// The stored sign-in token; when none is stored, reports tokenNotFound and
// gives the empty text.
QString storedTokenOrReport(const char *signature, std::source_location where = std::source_location::current());

} // namespace tsy
