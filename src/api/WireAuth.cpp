/*
 * Maps the auth, profile, storage, install and rating records to and from their JSON wire form,
 * each field under a snake_case key. Requests write their fields through JsonWriter, leaving out
 * unset optionals. Responses read each key through JsonReader, all as optionals except RespError,
 * whose two fields are read as required. describe() renders a request's fields for failure
 * reports.
 */
#include "WireAuth.h"

namespace tsy
{

void ReqAuthEmailPreSignIn::writeJson(JsonWriter &w) const
{
    w.add("email", email);
}

void ReqAuthEmailSignIn::writeJson(JsonWriter &w) const
{
    w.add("email", email);
    w.add("pass", pass);
}

void ReqAuthEmailSetPassword::writeJson(JsonWriter &w) const
{
    w.add("email", email);
    w.add("pass", pass);
    w.add("code", code);
}

void ReqAuthEmailRestorePassword::writeJson(JsonWriter &w) const
{
    w.add("email", email);
}

void ReqAuthGoogle::writeJson(JsonWriter &w) const
{
    w.add("code", code);
    // An unset verifier or redirect URI is left out of the object entirely rather than written as
    // null, so a request without PKCE sends only the code.
    if (codeVerifier)
        w.add("code_verifier", *codeVerifier);
    if (redirectUri)
        w.add("redirect_uri", *redirectUri);
}

void ReqAuthEmailChangePassword::writeJson(JsonWriter &w) const
{
    w.add("pass_old", passOld);
    w.add("pass_new", passNew);
}

void ReqAuthEmailChangeEmail::writeJson(JsonWriter &w) const
{
    w.add("email", email);
}

void ReqAuthEmailSetEmail::writeJson(JsonWriter &w) const
{
    w.add("email", email);
    w.add("code", code);
}

void ReqInstallInit::writeJson(JsonWriter &w) const
{
    w.add("install_id", installId);
    w.add("model", model);
    w.add("app_version", appVersion);
}

QString ReqInstallInit::describe() const
{
    // The three-argument arg() fills %1 to %3 in one pass, so a value that itself contains "%2" is
    // not substituted again.
    return QStringLiteral("ReqInstallInit(installId: \"%1\", model: \"%2\", appVersion: \"%3\")")
        .arg(installId, model, appVersion);
}

void ReqRate::writeJson(JsonWriter &w) const
{
    w.add("install_id", installId);
    w.add("app_version", appVersion);
    w.add("event", event);
}

QString ReqRate::describe() const
{
    return QStringLiteral("ReqRate(installId: \"%1\", appVersion: \"%2\", event: \"%3\")")
        .arg(installId, appVersion, event);
}

RespAuthEmailPreSignIn RespAuthEmailPreSignIn::readJson(JsonReader &r)
{
    RespAuthEmailPreSignIn v;
    // Every key is read as optional: a body carrying only error_code and error_message still
    // reads, leaving the other fields empty.
    v.errorCode = r.optionalInt64("error_code");
    v.errorMessage = r.optionalString("error_message");
    v.action = r.optionalString("action");
    return v;
}

RespAuthSignIn RespAuthSignIn::readJson(JsonReader &r)
{
    RespAuthSignIn v;
    v.errorCode = r.optionalInt64("error_code");
    v.errorMessage = r.optionalString("error_message");
    v.name = r.optionalString("name");
    v.isNew = r.optionalBool("is_new");
    v.accessToken = r.optionalString("access_token");
    return v;
}

RespAuthEmailError RespAuthEmailError::readJson(JsonReader &r)
{
    RespAuthEmailError v;
    v.errorCode = r.optionalInt64("error_code");
    v.errorMessage = r.optionalString("error_message");
    return v;
}

RespProfileData RespProfileData::readJson(JsonReader &r)
{
    RespProfileData v;
    v.errorCode = r.optionalInt64("error_code");
    v.errorMessage = r.optionalString("error_message");
    v.name = r.optionalString("name");
    v.ava = r.optionalString("ava");
    v.emailValue = r.optionalString("email_value");
    // The confirmation and notification flags are read as integers, not booleans, unlike is_new in
    // RespAuthSignIn.
    v.emailIsConfirmed = r.optionalInt64("email_is_confirmed");
    v.isNotifyNews = r.optionalInt64("is_notify_news");
    v.tsRateAsked = r.optionalInt64("ts_rate_asked");
    return v;
}

RespUserSpace RespUserSpace::readJson(JsonReader &r)
{
    RespUserSpace v;
    v.errorCode = r.optionalInt64("error_code");
    v.errorMessage = r.optionalString("error_message");
    v.storageLimit = r.optionalInt64("storage_limit");
    v.storageUsage = r.optionalInt64("storage_usage");
    return v;
}

RespError RespError::readJson(JsonReader &r)
{
    RespError v;
    // Both readers are the required kind, unlike every other response here, matching the rule that
    // a refused upload's body carries both fields.
    v.errorCode = r.requiredInt64("error_code");
    v.errorMessage = r.requiredString("error_message");
    return v;
}

} // namespace tsy
