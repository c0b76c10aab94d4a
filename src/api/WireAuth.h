#pragma once

#include "JsonWriter.h"

#include <QString>
#include <optional>

namespace tsy
{

// Request and response records of sign-in, account changes, profile,
// storage usage, the install and rating notifications and a refused upload.
// Requests are only written, responses only read (strictly, see JsonReader).

struct ReqAuthEmailPreSignIn {
    QString email;
    void writeJson(JsonWriter &w) const;
};

struct ReqAuthEmailSignIn {
    QString email;
    QString pass;
    void writeJson(JsonWriter &w) const;
};

struct ReqAuthEmailSetPassword {
    QString email;
    QString pass;
    qint64 code = 0;
    void writeJson(JsonWriter &w) const;
};

struct ReqAuthEmailRestorePassword {
    QString email;
    void writeJson(JsonWriter &w) const;
};

// The service redeems the Google authorization code itself; with the PKCE
// flow it also needs the verifier and the redirect URI the code was issued for.
struct ReqAuthGoogle {
    QString code;
    std::optional<QString> codeVerifier;
    std::optional<QString> redirectUri;
    void writeJson(JsonWriter &w) const;
};

struct ReqAuthEmailChangePassword {
    QString passOld;
    QString passNew;
    void writeJson(JsonWriter &w) const;
};

struct ReqAuthEmailChangeEmail {
    QString email;
    void writeJson(JsonWriter &w) const;
};

struct ReqAuthEmailSetEmail {
    QString email;
    qint64 code = 0;
    void writeJson(JsonWriter &w) const;
};

struct ReqInstallInit {
    QString installId;
    QString model;
    QString appVersion;
    void writeJson(JsonWriter &w) const;
    QString describe() const; // field names and values, for failure reports
};

struct ReqRate {
    QString installId;
    QString appVersion;
    QString event;
    void writeJson(JsonWriter &w) const;
    QString describe() const;
};

struct RespAuthEmailPreSignIn {
    std::optional<qint64> errorCode;
    std::optional<QString> errorMessage;
    std::optional<QString> action;
    static RespAuthEmailPreSignIn readJson(JsonReader &r);
};

// The answer of a sign-in: e-mail sign-in and set-password (RespAuthEmailSignIn)
// and Google (RespAuthSignIn) carry the same fields.
struct RespAuthSignIn {
    std::optional<qint64> errorCode;
    std::optional<QString> errorMessage;
    std::optional<QString> name;
    std::optional<bool> isNew;
    std::optional<QString> accessToken;
    static RespAuthSignIn readJson(JsonReader &r);
};
using RespAuthEmailSignIn = RespAuthSignIn;

// The answers that carry only a result code and its text.
struct RespAuthEmailError {
    std::optional<qint64> errorCode;
    std::optional<QString> errorMessage;
    static RespAuthEmailError readJson(JsonReader &r);
};
using RespAuthEmailRestorePasswordError = RespAuthEmailError;
using RespAuthEmailChangePasswordError = RespAuthEmailError;
using RespAuthEmailChangeEmailError = RespAuthEmailError;
using RespAuthEmailSetEmailError = RespAuthEmailError;

struct RespProfileData {
    std::optional<qint64> errorCode;
    std::optional<QString> errorMessage;
    std::optional<QString> name;
    std::optional<QString> ava;
    std::optional<QString> emailValue;
    std::optional<qint64> emailIsConfirmed;
    std::optional<qint64> isNotifyNews;
    std::optional<qint64> tsRateAsked;
    static RespProfileData readJson(JsonReader &r);
};

struct RespUserSpace {
    std::optional<qint64> errorCode;
    std::optional<QString> errorMessage;
    std::optional<qint64> storageLimit;
    std::optional<qint64> storageUsage;
    static RespUserSpace readJson(JsonReader &r);
};

// The body of a refused upload (status 400); both fields required.
struct RespError {
    qint64 errorCode = 0;
    QString errorMessage;
    static RespError readJson(JsonReader &r);
};

} // namespace tsy
