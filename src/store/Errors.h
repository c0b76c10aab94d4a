#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace tsy
{

// The error of every service call. Values are fixed: they travel in packed results.
enum class TsyError : quint8 {
    badUrl = 0,
    undefined = 1,
    unauthorized = 2,
    s3NotEnoughSpace = 3,
    hasUnUploadedFiles = 4,
    noInternet = 5,
    manuallyCanceled = 6,
    emailInUse = 7,
    invalidInputData = 8,
    emailHasWrongFormat = 9,
    emailOrPassIsWrong = 10,
    emailVerificationCodeIsWrong = 11,
    emailVerificationCodeRateLimit = 12,
    emailVerificationCodeTooOld = 13,
    emailPassIsWrong = 14,
    emailEmailIsWrong = 15,
    emailEmailIsNotSignInMethod = 16,
    emailEmailIsNotConfirmed = 17,
    emailEmailIsUsed = 18,
    emailEmailOrCodeIsWrong = 19,
    emailEmailIsCurrent = 20,
    emailEmailLimitExceeded = 21,
    emailEmailPassCurrentIsWrong = 22,
    // This computer's disk had no room for what had to be stored locally.
    deviceStorageFull = 23,
};
inline constexpr int tsyErrorCaseCount = 24;

// The case name, e.g. "unauthorized".
QString tsyErrorName(TsyError error);

// Outcome of a service without a value of its own: 0 is success, 0x100 plus
// the case value a failure.
using PackedResult = quint16;
inline constexpr PackedResult packedSuccess = 0;
PackedResult packResult(std::optional<TsyError> failure);
// The failure a packed result carries; nothing for success (or a value
// without the failure bit).
std::optional<TsyError> unpackResult(PackedResult packed);

// Success carrying a value, or exactly one TsyError case.
template <class T> class Result
{
  public:
    Result(T value) : m_state(std::move(value)) {}
    Result(TsyError error) : m_state(error) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<T>(m_state); }
    T &value() { return std::get<T>(m_state); }
    TsyError error() const { return std::get<TsyError>(m_state); }

  private:
    std::variant<T, TsyError> m_state;
};

// Success without a value, or one TsyError case.
struct Done {
};
using Status = Result<Done>;
inline Status success()
{
    return Done{};
}
PackedResult packResult(const Status &status);
inline PackedResult packResult(TsyError failure)
{
    return packResult(std::optional<TsyError>(failure));
}

// The message of a non-fatal failure that has no underlying error value.
struct AppErrors {
    QString message;
    static AppErrors crashlyticsError(QString message) { return {std::move(message)}; }
    // The message looked up in the application's translations; the message
    // itself when there is no entry for it.
    QString localizedDescription() const;
};

// A local file that should be there is missing; the message names it and its folder.
struct FileError {
    QString message;
    static FileError fileNotFound(QString message) { return {std::move(message)}; }
};

enum class FileDownloadStatus { none, progress, downloaded };
enum class ItemNoteType { storage, note_main, note_attached, bin, search };

// Reports one non-fatal failure: an error-level line "<description>, <context>"
// through the application's logger, and a non-fatal report to the crash reporter.
void reportError(const QString &errorDescription, const QString &context);
void reportError(const AppErrors &error, const QString &context = {});
void reportError(TsyError error, const QString &context);

// Hands the installation id to the crash reporter: custom key "install_id" and user id.
void setCrashReportInstallId(const QString &installId);

} // namespace tsy

// "<signature>: <line>", the context of a failure report; e.g.
// TSY_CONTEXT("saveContextUi()") -> "saveContextUi(): 42".
#define TSY_CONTEXT(signature) (QStringLiteral(signature ": ") + QString::number(__LINE__))
// "<message>. <signature>: <line>", the message of a report without an underlying error.
#define TSY_MESSAGE(text, signature) ((text) + QStringLiteral(". " signature ": ") + QString::number(__LINE__))
