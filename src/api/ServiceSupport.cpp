#include "ServiceSupport.h"

#include "platform/Log.h"
#include "store/StorageUser.h"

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

void reportServiceFailure(const QString &text, const char *signature, int line)
{
    reportError(AppErrors::crashlyticsError(text + QStringLiteral(". ") + QString::fromLatin1(signature) +
                                            QStringLiteral(": ") + QString::number(line)));
}

QString storedTokenOrReport(const char *signature, int line)
{
    const QString token = StorageUser().appToken();
    if (token.isEmpty())
        reportServiceFailure(QStringLiteral("токен не найден"), signature, line);
    return token;
}

void reportServiceMessage(const std::optional<QString> &message, const char *signature, int line)
{
    reportError(AppErrors::crashlyticsError(message.value_or(QString()) + QLatin1Char(' ') +
                                            QString::fromLatin1(signature) + QStringLiteral(": ") +
                                            QString::number(line)));
}

TsyError errorCaseOf(const NetError &error)
{
    return error.isNotConnectedToInternet() ? TsyError::noInternet : TsyError::undefined;
}

QString transportFailureText(const NetError &error)
{
    return QStringLiteral("ошибка: ") + error.fullDescription();
}

TsyError mapServiceErrorCode(bool hasAnswer, std::optional<qint64> code, const std::optional<QString> &message,
                             int status, std::initializer_list<ErrorCodeCase> table, const char *signature)
{
    if (hasAnswer && code) {
        for (const ErrorCodeCase &entry : table) {
            if (entry.code == *code) {
                TSY_REPORT_MESSAGE(message);
                return entry.error;
            }
        }
    }
    TSY_REPORT_FAILURE(QStringLiteral("неверный статус код: ") + QString::number(status));
    return TsyError::undefined;
}

} // namespace tsy
