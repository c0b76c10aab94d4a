/*
 * Writes a service's start and done log lines and maps a transport error to an app error case. It
 * also maps a service error code through a table the caller gives, reporting the outcome either
 * way.
 */
#include "ServiceSupport.h"

#include "platform/Log.h"

namespace tsy
{

void logServiceStart(const QString &logName)
{
    qCDebug(lcMain, "%s", qUtf8Printable(QStringLiteral("event: ") + logName + QStringLiteral(". START")));
}

void logServiceDone(const QString &logName)
{
    qCDebug(lcMain, "%s", qUtf8Printable(QStringLiteral("event: ") + logName + QStringLiteral(". DONE")));
}

TsyError errorCaseOf(const NetError &error)
{
    // A full disk takes precedence over a missing connection when both apply.
    if (error.diskFull)
        return TsyError::deviceStorageFull;
    return error.isNotConnectedToInternet() ? TsyError::noInternet : TsyError::undefined;
}

TsyError mapServiceErrorCode(bool hasAnswer, std::optional<qint64> code, const std::optional<QString> &message,
                             int status, std::initializer_list<ErrorCodeCase> table, const char *signature)
{
    // The table is searched only when there is a decoded answer with a code. The first matching
    // entry wins, so a repeated code resolves to the earlier entry.
    if (hasAnswer && code) {
        for (const ErrorCodeCase &entry : table) {
            if (entry.code == *code) {
                reportServiceMessage(signature, message);
                return entry.error;
            }
        }
    }
    // Reached for no answer, no code or an unlisted code, with the HTTP status as the detail.
    reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
    return TsyError::undefined;
}

} // namespace tsy
