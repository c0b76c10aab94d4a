// Sign-in, account and profile endpoints of the model.
#include "Model.h"
#include "Wire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tsy::testservice
{

namespace
{

constexpr qint64 kCodeLifetimeMs = 15 * 60 * 1000;
constexpr int kCodeAttempts = 5;
constexpr int kEmailChangesAllowed = 5;

bool emailFormatOk(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern.match(email).hasMatch();
}

Answer badEmail()
{
    return errorAnswer(400, codes::emailWrongFormat, QStringLiteral("e-mail has a wrong format"));
}

// Loopback redirect URIs only: the authorization endpoint hands a code to it.
bool loopbackRedirect(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost") ||
            url.host() == QLatin1String("::1"));
}

} // namespace

// Every successful sign-in goes through here, for new and existing accounts alike, so each one
// opens a session through openSession and returns its token together with the account name and
// whether the account was just created.
Answer Model::signInAnswer(const Account &account, bool isNew)
{
    const QString token = openSession(account.userId);
    return jsonAnswer(200, QJsonObject{{QStringLiteral("name"), account.name},
                                       {QStringLiteral("is_new"), isNew},
                                       {QStringLiteral("access_token"), token}});
}

// Returns nothing when the code is accepted and a refusal otherwise, in this order: no code
// pending for the lower-cased address or the wrong owner, too many wrong attempts, too old, then
// mismatch. Only a mismatch counts as a wrong attempt. After five of them even the right code is
// refused. A code issued with an empty user id (sign-up or restore) cannot serve an e-mail change,
// and the reverse holds too. The code is erased only on success.
std::optional<Answer> Model::checkCode(const QString &email, qint64 code, const QString &userId)
{
    const auto it = codes_.find(email.toLower());
    if (it == codes_.end() || it->second.userId != userId)
        return errorAnswer(400, codes::codeWrong, QStringLiteral("verification code is wrong"));
    Code &pending = it->second;
    if (pending.wrongAttempts >= kCodeAttempts)
        return errorAnswer(400, codes::codeRateLimit, QStringLiteral("too many attempts"));
    // Example: a code issued at 1000 ms is still usable at 901000 ms and is too old from 901001 ms
    // on.
    if (QDateTime::currentMSecsSinceEpoch() - pending.issuedMs > kCodeLifetimeMs)
        return errorAnswer(400, codes::codeTooOld, QStringLiteral("verification code is too old"));
    if (pending.code != code) {
        ++pending.wrongAttempts;
        return errorAnswer(400, codes::codeWrong, QStringLiteral("verification code is wrong"));
    }
    codes_.erase(it);
    return std::nullopt;
}

Account *Model::findByEmailLocked(const QString &email)
{
    for (auto &[id, account] : accounts_)
        if (account.email.compare(email, Qt::CaseInsensitive) == 0)
            return &account;
    return nullptr;
}

// issueCode records the pending code, so the code can be checked even when no mail handler is set.
void Model::sendCodeLocked(const QString &email, const QString &userId)
{
    const qint64 code = issueCode(email, userId);
    if (mail_)
        mail_(email, code);
}

// Decides the client's next step. A known password account gets "signin" and no code. A
// Google-only account is refused. An unknown address gets a code and "signup".
Answer Model::preSignIn(const QJsonObject &body)
{
    JsonReader r(body);
    QString email;
    if (!r.string("email", email))
        return errorAnswer(400, codes::invalidInput, r.error());
    if (!emailFormatOk(email))
        return badEmail();
    if (const Account *account = findByEmailLocked(email)) {
        if (!account->hasPassword)
            return errorAnswer(400, codes::emailInUse, QStringLiteral("e-mail is used by a Google account"));
        return jsonAnswer(200, QJsonObject{{QStringLiteral("action"), QStringLiteral("signin")}});
    }
    sendCodeLocked(email, QString());
    return jsonAnswer(200, QJsonObject{{QStringLiteral("action"), QStringLiteral("signup")}});
}

Answer Model::signInWithPassword(const QJsonObject &body)
{
    JsonReader r(body);
    QString email, pass;
    if (!r.string("email", email) || !r.string("pass", pass))
        return errorAnswer(400, codes::invalidInput, r.error());
    if (!emailFormatOk(email))
        return badEmail();
    const Account *account = findByEmailLocked(email);
    if (!account || !account->hasPassword)
        return errorAnswer(400, codes::emailOrPassWrong, QStringLiteral("e-mail or password is wrong"));
    if (!passwordMatches(*account, pass))
        return errorAnswer(400, codes::passWrong, QStringLiteral("password is wrong"));
    return signInAnswer(*account, false);
}

// Serves both sign-up and password restore. The code must have been issued with an empty user id.
// An unknown address creates the account with the given password. A known one gets its password
// replaced. Either way the e-mail counts as confirmed.
Answer Model::setPassword(const QJsonObject &body)
{
    JsonReader r(body);
    QString email, pass;
    qint64 code = 0;
    if (!r.string("email", email) || !r.string("pass", pass) || !r.integer("code", code))
        return errorAnswer(400, codes::invalidInput, r.error());
    if (!emailFormatOk(email))
        return badEmail();
    if (pass.isEmpty())
        return errorAnswer(400, codes::invalidInput, QStringLiteral("password is empty"));
    // The lookup happens before checkCode, but checkCode changes only codes_, so the pointer still
    // reflects the account set.
    Account *account = findByEmailLocked(email);
    if (const auto refusal = checkCode(email, code, QString()))
        return *refusal;
    const bool isNew = account == nullptr;
    if (isNew)
        account = &newAccount(email, pass, QString());
    else
        setPasswordLocked(*account, pass);
    account->emailIsConfirmed = 1;
    return signInAnswer(*account, isNew);
}

// Sends a code only for an existing account that has a password. That code is then redeemed
// through setPassword.
Answer Model::restorePassword(const QJsonObject &body)
{
    JsonReader r(body);
    QString email;
    if (!r.string("email", email))
        return errorAnswer(400, codes::invalidInput, r.error());
    if (!emailFormatOk(email))
        return badEmail();
    const Account *account = findByEmailLocked(email);
    if (!account)
        return errorAnswer(400, codes::emailUnknown, QStringLiteral("no account with this e-mail"));
    if (!account->hasPassword)
        return errorAnswer(400, codes::notSignInMethod, QStringLiteral("the account signs in with Google"));
    sendCodeLocked(email, QString());
    return okAnswer();
}

// The checks run in order: Google-only account, unconfirmed e-mail, wrong current password, empty
// new password. So a wrong current password is reported before an empty new one.
Answer Model::changePassword(const QString &userId, const QJsonObject &body)
{
    JsonReader r(body);
    QString passOld, passNew;
    if (!r.string("pass_old", passOld) || !r.string("pass_new", passNew))
        return errorAnswer(400, codes::invalidInput, r.error());
    Account &account = accounts_[userId];
    if (!account.hasPassword)
        return errorAnswer(400, codes::notSignInMethod, QStringLiteral("the account signs in with Google"));
    if (!account.emailIsConfirmed)
        return errorAnswer(400, codes::emailNotConfirmed, QStringLiteral("e-mail is not confirmed"));
    if (!passwordMatches(account, passOld))
        return errorAnswer(400, codes::currentPassWrong, QStringLiteral("current password is wrong"));
    if (passNew.isEmpty())
        return errorAnswer(400, codes::invalidInput, QStringLiteral("new password is empty"));
    setPasswordLocked(account, passNew);
    return okAnswer();
}

// A request counts toward the limit only after the format, current-address and address-in-use
// checks pass. The count also grows on refused requests, so the sixth and every later request are
// refused.
Answer Model::changeEmail(const QString &userId, const QJsonObject &body)
{
    JsonReader r(body);
    QString email;
    if (!r.string("email", email))
        return errorAnswer(400, codes::invalidInput, r.error());
    if (!emailFormatOk(email))
        return badEmail();
    const Account &account = accounts_[userId];
    if (account.email.compare(email, Qt::CaseInsensitive) == 0)
        return errorAnswer(400, codes::emailIsCurrent, QStringLiteral("this is the current e-mail"));
    if (findByEmailLocked(email))
        return errorAnswer(400, codes::emailUsed, QStringLiteral("e-mail is used"));
    if (++emailChangeRequests_[userId] > kEmailChangesAllowed)
        return errorAnswer(400, codes::emailLimitExceeded, QStringLiteral("too many e-mail changes"));
    sendCodeLocked(email, userId);
    return okAnswer();
}

// The explicit pending-code check answers emailOrCodeWrong when no code is pending for this
// account, before checkCode could answer codeWrong. The address is tested again for use because
// another account may have taken it since the code was sent.
Answer Model::setEmail(const QString &userId, const QJsonObject &body, QList<Push> &pushes, const QString &token)
{
    JsonReader r(body);
    QString email;
    qint64 code = 0;
    if (!r.string("email", email) || !r.integer("code", code))
        return errorAnswer(400, codes::invalidInput, r.error());
    if (!emailFormatOk(email))
        return badEmail();
    if (findByEmailLocked(email))
        return errorAnswer(400, codes::emailUsed, QStringLiteral("e-mail is used"));
    const auto pending = codes_.find(email.toLower());
    if (pending == codes_.end() || pending->second.userId != userId)
        return errorAnswer(400, codes::emailOrCodeWrong, QStringLiteral("e-mail or code is wrong"));
    if (const auto refusal = checkCode(email, code, userId))
        return *refusal;
    Account &account = accounts_[userId];
    account.email = email;
    account.emailIsConfirmed = 1;
    // The caller's own token is excluded, so only the account's other gateway connections are told
    // to refresh the profile.
    pushes.append({userId, token, QStringLiteral("sync_profile")});
    return okAnswer();
}

// Google sign-in ----------------------------------------------------------------

void Model::setGoogleIdentity(const QString &email, const QString &name)
{
    std::lock_guard lock(mutex_);
    googleEmail_ = email;
    googleName_ = name;
}

void Model::setGoogleConsent(bool granted)
{
    std::lock_guard lock(mutex_);
    googleConsent_ = granted;
}

QString Model::issueGoogleCode(const QString &email, const QString &name)
{
    std::lock_guard lock(mutex_);
    // The code is "4/" followed by a random 64-bit number in base 36. It carries no challenge and
    // no redirect URI, so googleSignIn skips both of those checks for it.
    const QString code =
        QStringLiteral("4/") + QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 36));
    googleCodes_[code] = GoogleCode{email, name, {}, {}, {}};
    return code;
}

// The authorization endpoint the sign-in flow opens in a browser: it "signs
// in" the configured Google identity at once and redirects to the loopback
// redirect URI with a code and the state (or, without consent, with
// "error=access_denied" and the state).
Answer Model::googleAuthorize(const RecordedRequest &request)
{
    // The query is validated in order: loopback redirect, client id, response type, challenge
    // method. The first failure answers 400 with plain text.
    const QString redirectUri = request.queryValue(QStringLiteral("redirect_uri"));
    if (!loopbackRedirect(redirectUri))
        return Answer::bytes(400, "redirect_uri must be a loopback http URI", "text/plain");
    if (request.queryValue(QStringLiteral("client_id")).isEmpty())
        return Answer::bytes(400, "client_id is missing", "text/plain");
    if (request.queryValue(QStringLiteral("response_type")) != QLatin1String("code"))
        return Answer::bytes(400, "response_type must be code", "text/plain");
    const QString method = request.queryValue(QStringLiteral("code_challenge_method"));
    if (!method.isEmpty() && method != QLatin1String("S256") && method != QLatin1String("plain"))
        return Answer::bytes(400, "unsupported code_challenge_method", "text/plain");

    QUrl target(redirectUri);
    QUrlQuery query(target);
    // A code is stored only when consent is granted. A refusal leaves googleCodes_ untouched. An
    // empty challenge method is stored as "plain".
    if (googleConsent_) {
        const QString code = QStringLiteral("4/") +
                             QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 36));
        googleCodes_[code] = GoogleCode{googleEmail_, googleName_, request.queryValue(QStringLiteral("code_challenge")),
                                        method.isEmpty() ? QStringLiteral("plain") : method, redirectUri};
        // The code contains "/", so it is percent-encoded before going into the query.
        query.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    } else {
        query.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    }
    // The state is echoed only when present, including a present but empty value.
    if (request.hasQueryItem(QStringLiteral("state")))
        query.addQueryItem(QStringLiteral("state"),
                           QString::fromLatin1(QUrl::toPercentEncoding(request.queryValue(QStringLiteral("state")))));
    target.setQuery(query);
    Answer a = Answer::empty(302);
    a.headers.emplaceBack("Location", target.toEncoded());
    return a;
}

Answer Model::googleSignIn(const QJsonObject &body)
{
    JsonReader r(body);
    QString code, verifier, redirectUri;
    if (!r.string("code", code) || !r.optionalString("code_verifier", verifier) ||
        !r.optionalString("redirect_uri", redirectUri))
        return errorAnswer(400, codes::invalidInput, r.error());
    const auto it = googleCodes_.find(code);
    if (it == googleCodes_.end())
        return errorAnswer(400, codes::badGoogleCode, QStringLiteral("invalid code"));
    const GoogleCode grant = it->second;
    // Because the code is erased before verification, a wrong verifier or redirect URI still uses
    // it up, and a retry answers "invalid code".
    googleCodes_.erase(it); // a code is redeemed once, right or wrong
    // For S256, the verifier's SHA-256 digest in unpadded base64url must equal the challenge. For
    // plain, the verifier itself must. An empty verifier fails whenever a challenge was stored.
    if (!grant.challenge.isEmpty()) {
        const QString expected =
            grant.challengeMethod == QLatin1String("S256")
                ? QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                : verifier;
        if (verifier.isEmpty() || expected != grant.challenge)
            return errorAnswer(400, codes::badGoogleCode, QStringLiteral("code_verifier does not match"));
    }
    if (!grant.redirectUri.isEmpty() && redirectUri != grant.redirectUri)
        return errorAnswer(400, codes::badGoogleCode, QStringLiteral("redirect_uri does not match"));

    // An existing account with this e-mail, password accounts included, is signed in with isNew
    // false. Otherwise a new account with no password and the Google name is created.
    Account *account = findByEmailLocked(grant.email);
    const bool isNew = account == nullptr;
    if (isNew)
        account = &newAccount(grant.email, QString(), grant.name);
    return signInAnswer(*account, isNew);
}

// Profile and storage ------------------------------------------------------------

Answer Model::profile(const QString &userId) const
{
    // at() throws std::out_of_range for an unknown user id instead of inserting one.
    const Account &a = accounts_.at(userId);
    return jsonAnswer(200, QJsonObject{{QStringLiteral("name"), a.name},
                                       {QStringLiteral("ava"), a.ava},
                                       {QStringLiteral("email_value"), a.email},
                                       {QStringLiteral("email_is_confirmed"), a.emailIsConfirmed},
                                       {QStringLiteral("is_notify_news"), a.isNotifyNews},
                                       {QStringLiteral("ts_rate_asked"), a.tsRateAsked}});
}

Answer Model::spaceUsage(const QString &userId) const
{
    // The usage comes from usageLocked, which takes no lock here, while the limit is read from the
    // account.
    return jsonAnswer(200, QJsonObject{{QStringLiteral("storage_limit"), accounts_.at(userId).storageLimit},
                                       {QStringLiteral("storage_usage"), usageLocked(userId)}});
}

} // namespace tsy::testservice
