/*
 * Sorts the outcome of a download request into usable, failed, unauthorized or
 * unsupportedMediaType, reporting every non-usable case with the caller's signature. The checks
 * run in a fixed order: transport error, missing response, 401, then 415 when asked for, any other
 * non-2xx status, and finally a missing or invalid payload. Only an outcome that passes all of
 * them is usable.
 */
#include "DownloadAnswer.h"

#include "SyncSupport.h"

namespace tsy
{

DownloadAnswer checkDownloadAnswer(const DownloadOutcome &outcome, const char *signature, const QString &subject,
                                   bool unsupportedIsOwnCase)
{
    // Prefixes the subject with a comma for the reports that add it; the 401 report leaves the
    // subject out.
    const QString separated = QLatin1Char(',') + subject;
    if (outcome.error) {
        reportMessage(QStringLiteral("ошибка: ") + outcome.error->fullDescription() + QStringLiteral(". ") +
                      reportPlace(signature, __LINE__) + separated);
        return DownloadAnswer::failed;
    }
    if (!outcome.response) {
        reportMessage(QStringLiteral("неверный response. ") + reportPlace(signature, __LINE__) + separated);
        return DownloadAnswer::failed;
    }
    const int status = outcome.response->statusCode;
    if (status == 401) {
        reportMessage(QStringLiteral("пользователь не авторизован. ") + reportPlace(signature, __LINE__));
        return DownloadAnswer::unauthorized;
    }
    // When unsupportedIsOwnCase is false, a 415 falls through to the non-2xx check and comes back
    // as failed.
    if (unsupportedIsOwnCase && status == 415) {
        reportMessage(QStringLiteral("Unsupported Media Type при загрузке картинки. ") +
                      reportPlace(signature, __LINE__) + separated);
        return DownloadAnswer::unsupportedMediaType;
    }
    if (status < 200 || status > 299) {
        reportMessage(QStringLiteral("неверный статус код: ") + QString::number(status) + QStringLiteral(". ") +
                      reportPlace(signature, __LINE__) + separated);
        return DownloadAnswer::failed;
    }
    if (!outcome.payload || !outcome.payload->isValid()) {
        reportMessage(QStringLiteral("неверный ответ. ") + reportPlace(signature, __LINE__) + subject);
        return DownloadAnswer::failed;
    }
    return DownloadAnswer::usable;
}

} // namespace tsy
