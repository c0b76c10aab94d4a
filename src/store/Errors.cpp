/*
 * Gives error cases their names and packs an optional error into a PackedResult number and back.
 * Reported errors go to the log and the crash reporter with the same description and context.
 */
#include "Errors.h"

#include "platform/CrashReporter.h"
#include "platform/Log.h"

#include <QCoreApplication>

namespace tsy
{

QString tsyErrorName(TsyError error)
{
    // The lookup indexes by the enum's value, so the entry at position n names the case whose
    // value is n.
    static const char *const names[tsyErrorCaseCount] = {
        "badUrl",
        "undefined",
        "unauthorized",
        "s3NotEnoughSpace",
        "hasUnUploadedFiles",
        "noInternet",
        "manuallyCanceled",
        "emailInUse",
        "invalidInputData",
        "emailHasWrongFormat",
        "emailOrPassIsWrong",
        "emailVerificationCodeIsWrong",
        "emailVerificationCodeRateLimit",
        "emailVerificationCodeTooOld",
        "emailPassIsWrong",
        "emailEmailIsWrong",
        "emailEmailIsNotSignInMethod",
        "emailEmailIsNotConfirmed",
        "emailEmailIsUsed",
        "emailEmailOrCodeIsWrong",
        "emailEmailIsCurrent",
        "emailEmailLimitExceeded",
        "emailEmailPassCurrentIsWrong",
        "deviceStorageFull",
    };
    const int value = int(error);
    // A value at or beyond the count gives "".
    return value < tsyErrorCaseCount ? QString::fromLatin1(names[value]) : QString();
}

PackedResult packResult(std::optional<TsyError> failure)
{
    // Bit 0x100 marks a failure and the low byte holds the case, e.g. a case of value 5 packs to
    // 0x105.
    return failure ? PackedResult(0x100 | quint8(*failure)) : packedSuccess;
}

PackedResult packResult(const Status &status)
{
    return status.ok() ? packedSuccess : packResult(std::optional<TsyError>(status.error()));
}

std::optional<TsyError> unpackResult(PackedResult packed)
{
    // Any number without bit 0x100 reads as success.
    if (!(packed & 0x100))
        return std::nullopt;
    const int value = packed & 0xff;
    // A low byte outside the known cases, e.g. 0x1FF, reads as undefined.
    if (value >= tsyErrorCaseCount)
        return TsyError::undefined;
    return TsyError(value);
}

void reportError(const QString &errorDescription, const QString &context)
{
    qCCritical(lcMain, "%s, %s", qUtf8Printable(errorDescription), qUtf8Printable(context));
    CrashReporter::shared().recordError(errorDescription, context);
}

QString AppErrors::localizedDescription() const
{
    // The message is the source text in context "AppErrors"; when no translation exists, the
    // message itself is returned.
    return QCoreApplication::translate("AppErrors", message.toUtf8().constData(), "crashlyticsError");
}

void reportError(const AppErrors &error, const QString &context)
{
    reportError(error.localizedDescription(), context);
}

void reportError(TsyError error, const QString &context)
{
    // For example "TsyError.noInternet"; an out-of-range case gives just "TsyError.".
    reportError(QStringLiteral("TsyError.") + tsyErrorName(error), context);
}

void setCrashReportInstallId(const QString &installId)
{
    // The install id serves both as a custom value and as the crash reports' user id.
    CrashReporter::shared().setCustomValue(QStringLiteral("install_id"), installId);
    CrashReporter::shared().setUserId(installId);
}

} // namespace tsy
