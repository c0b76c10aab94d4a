#pragma once

#include "Answer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <limits>

namespace tsy::testservice
{

// The service's result codes.
namespace codes
{
constexpr int invalidInput = 8;
constexpr int unauthorized = 2;
constexpr int badGoogleCode = 3;
constexpr int storageFull = 13;
constexpr int fileTooLarge = 14;
constexpr int emailInUse = 15;
constexpr int codeWrong = 16;
constexpr int codeRateLimit = 17;
constexpr int codeTooOld = 18;
constexpr int passWrong = 19;
constexpr int emailOrPassWrong = 20;
constexpr int emailUnknown = 21;
constexpr int notSignInMethod = 22;
constexpr int emailNotConfirmed = 23;
constexpr int currentPassWrong = 24;
constexpr int emailWrongFormat = 25;
constexpr int emailUsed = 26;
constexpr int emailLimitExceeded = 27;
constexpr int emailOrCodeWrong = 28;
constexpr int emailIsCurrent = 29;
} // namespace codes

Answer jsonAnswer(int status, const QJsonObject &object);
// {"error_code": code, "error_message": message}
Answer errorAnswer(int status, int code, const QString &message);
// 200 with the body "{}".
Answer okAnswer();
Answer unauthorizedAnswer();

// Reads a request body that must be one JSON object.
bool parseObject(const QByteArray &body, QJsonObject &out, QString *error);

// Strict reading of request members: a required member must be present, not
// null and of its kind; integers must be whole and fit their width.
class JsonReader
{
  public:
    explicit JsonReader(const QJsonObject &object, QString where = {}) : object_(object), where_(std::move(where)) {}
    bool string(const char *key, QString &out);
    bool integer(const char *key, qint64 &out, qint64 min = std::numeric_limits<qint64>::min(),
                 qint64 max = std::numeric_limits<qint64>::max());
    bool int16(const char *key, qint64 &out) { return integer(key, out, -32768, 32767); }
    bool array(const char *key, QJsonArray &out);
    // Absent or null leaves out unchanged and returns true; another kind fails.
    bool optionalString(const char *key, QString &out);
    bool optionalArray(const char *key, QJsonArray &out, bool &present);
    const QString &error() const { return error_; }

  private:
    bool fail(const char *key, const char *what);
    QJsonObject object_;
    QString where_;
    QString error_;
};

} // namespace tsy::testservice
