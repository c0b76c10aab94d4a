/*
 * Holds the service's in-memory state: accounts, password hashes, sessions, verification codes,
 * notes, files, thumbnails and avatars, all guarded by mutex_. handle takes the lock and lets
 * route dispatch a request by path and method while it collects pushes. The pushes go to the push
 * handler only after the lock is released, as in changeAccount. newAccount, setPasswordLocked,
 * openSession, issueCode and bearerUser take no lock themselves, and the shown callers hold mutex_
 * around them. save and load convert the whole state, including the token secret and the password
 * hashes, to and from one JSON object.
 */
#include "Model.h"

#include "Wire.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace tsy::testservice
{

namespace
{

// Each character is drawn uniformly from the 62 letters and digits. bounded(62) matches the
// alphabet's length without its terminating zero.
QString randomAlnum(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]));
    return out;
}

// A small square PNG in a colour of its own, the default avatar of an account.
QByteArray makeAvatar(const QString &seed)
{
    // qHash of the seed supplies the colour bits, and the OR with 0xff000000 sets the alpha byte
    // to full, so the avatar is opaque. The same seed gives the same colour.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(qHash(seed) | 0xff000000u));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// PBKDF2-HMAC-SHA256 with 10000 iterations and a 32-byte output.
QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt)
{
    QByteArray out(32, Qt::Uninitialized);
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), 10000, EVP_sha256(),
                      int(out.size()), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

} // namespace

// The token secret is 32 random bytes from the system generator. load replaces it with a saved
// secret when that secret is not empty.
Model::Model()
{
    QByteArray secret(32, Qt::Uninitialized);
    for (char &c : secret)
        c = char(QRandomGenerator::system()->bounded(256));
    secret_ = secret;
}

// Accounts and sessions ----------------------------------------------------------

Account &Model::newAccount(const QString &email, const QString &password, const QString &name)
{
    // Random 10-character ids are drawn until one is not yet in accounts_, so every account id is
    // unique.
    QString userId;
    do {
        userId = randomAlnum(10);
    } while (accounts_.count(userId));
    Account account;
    account.userId = userId;
    account.email = email;
    // With no name given, the part of the email before the first '@' is used.
    account.name = name.isEmpty() ? email.section(QLatin1Char('@'), 0, 0) : name;
    account.ava = userId + QStringLiteral(".png");
    // The avatar is stored under the account's ava name, which is the path tail that route serves
    // under /static/avas/.
    avatars_[account.ava] = makeAvatar(userId);
    setPasswordLocked(account, password);
    // Returns a reference to the copy stored in the map, not to the local account.
    return accounts_[userId] = account;
}

// Passwords are kept only as a salted PBKDF2 hash, also in the saved state.
void Model::setPasswordLocked(Account &account, const QString &password)
{
    // An empty password marks the account as having none and removes its hash, so passwordMatches
    // is false for every input.
    account.hasPassword = !password.isEmpty();
    if (!account.hasPassword) {
        passwordHashes_.erase(account.userId);
        return;
    }
    QByteArray salt(16, Qt::Uninitialized);
    for (char &c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    // The stored value is the 16 salt bytes followed by the 32 hash bytes, 48 bytes in all.
    passwordHashes_[account.userId] = salt + pbkdf2(password.toUtf8(), salt);
}

bool Model::passwordMatches(const Account &account, const QString &password) const
{
    const auto it = passwordHashes_.find(account.userId);
    if (!account.hasPassword || it == passwordHashes_.end())
        return false;
    const QByteArray salt = it->second.left(16);
    const QByteArray hash = pbkdf2(password.toUtf8(), salt);
    // CRYPTO_memcmp takes the same time wherever the bytes differ. The size check also requires
    // the stored value to be exactly one salt plus one hash.
    return CRYPTO_memcmp(hash.constData(), it->second.constData() + 16, size_t(hash.size())) == 0 &&
           it->second.size() == 16 + hash.size();
}

Account Model::createAccount(const QString &email, const QString &password, const QString &name)
{
    std::lock_guard lock(mutex_);
    return newAccount(email, password, name);
}

std::optional<Account> Model::account(const QString &userId) const
{
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(userId);
    if (it == accounts_.end())
        return std::nullopt;
    return it->second;
}

std::optional<Account> Model::accountByEmail(const QString &email) const
{
    std::lock_guard lock(mutex_);
    for (const auto &[id, account] : accounts_)
        if (account.email.compare(email, Qt::CaseInsensitive) == 0)
            return account;
    return std::nullopt;
}

// change runs under the lock, and the userId is written back afterwards, so change cannot move the
// account to another key. The handler is copied under the lock and called after it is released, so
// the push runs outside mutex_. An unknown userId does nothing and sends no push.
void Model::changeAccount(const QString &userId, const std::function<void(Account &)> &change)
{
    std::function<void(const QString &, const QString &, const QString &)> push;
    {
        std::lock_guard lock(mutex_);
        const auto it = accounts_.find(userId);
        if (it == accounts_.end())
            return;
        change(it->second);
        it->second.userId = userId;
        push = push_;
    }
    if (push)
        push(userId, QString(), QStringLiteral("sync_profile"));
}

QString Model::openSession(const QString &userId)
{
    // Writes sessions_ without locking; signIn holds mutex_ around this call, and route runs under
    // the lock taken by handle.
    const QString token = testservice::mintToken(userId, TokenShape::Valid, secret_);
    sessions_[token] = userId;
    return token;
}

QString Model::signIn(const QString &userId)
{
    std::lock_guard lock(mutex_);
    return openSession(userId);
}

QString Model::sessionUser(const QString &token) const
{
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(token);
    return it == sessions_.end() ? QString() : it->second;
}

void Model::endSessions(const QString &userId)
{
    std::lock_guard lock(mutex_);
    // Removes every session of this user and leaves other users' sessions in place.
    std::erase_if(sessions_, [&](const auto &s) { return s.second == userId; });
}

QString Model::mintToken(const QString &userId, TokenShape shape) const
{
    return testservice::mintToken(userId, shape, secret_);
}

// The request must carry exactly one Authorization header that starts with "Bearer " (7
// characters). Two such headers, another scheme or an unknown token all give an empty id, which
// callers treat as unauthorized.
QString Model::bearerUser(const RecordedRequest &request) const
{
    const QList<QByteArray> values = request.headerValues("Authorization");
    if (values.size() != 1 || !values.first().startsWith("Bearer "))
        return {};
    const auto it = sessions_.find(QString::fromUtf8(values.first().mid(7)));
    return it == sessions_.end() ? QString() : it->second;
}

QString Model::authorize(const RecordedRequest &request) const
{
    std::lock_guard lock(mutex_);
    return bearerUser(request);
}

// Verification codes ------------------------------------------------------------

qint64 Model::issueCode(const QString &email, const QString &userId)
{
    Code code;
    // bounded(1000000) gives 0 to 999999. Codes are keyed by the lower-cased email, so lookups
    // ignore case, and a new code replaces the previous one for that address.
    code.code = QRandomGenerator::global()->bounded(1000000);
    code.issuedMs = QDateTime::currentMSecsSinceEpoch();
    code.userId = userId;
    codes_[email.toLower()] = code;
    return code.code;
}

qint64 Model::verificationCode(const QString &email) const
{
    std::lock_guard lock(mutex_);
    const auto it = codes_.find(email.toLower());
    return it == codes_.end() ? 0 : it->second.code;
}

void Model::expireVerificationCode(const QString &email)
{
    std::lock_guard lock(mutex_);
    const auto it = codes_.find(email.toLower());
    // Setting issuedMs to 0 dates the code to the start of the epoch; the code value itself stays
    // the same.
    if (it != codes_.end())
        it->second.issuedMs = 0;
}

void Model::setMailHandler(std::function<void(const QString &, qint64)> h)
{
    std::lock_guard lock(mutex_);
    mail_ = std::move(h);
}

void Model::setPushHandler(std::function<void(const QString &, const QString &, const QString &)> h)
{
    std::lock_guard lock(mutex_);
    push_ = std::move(h);
}

QList<QJsonObject> Model::installs() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller's list does not change with later
    // requests.
    return installs_;
}

// Routing ------------------------------------------------------------------------

Answer Model::handle(const RecordedRequest &request)
{
    // route runs under the lock and only collects pushes. They are sent with the copied handler
    // once the lock is gone.
    QList<Push> pushes;
    Answer answer;
    std::function<void(const QString &, const QString &, const QString &)> push;
    {
        std::lock_guard lock(mutex_);
        answer = route(request, pushes);
        push = push_;
    }
    if (push)
        for (const Push &p : pushes)
            push(p.userId, p.exceptToken, p.text);
    return answer;
}

Answer Model::route(const RecordedRequest &request, QList<Push> &pushes)
{
    const QString &path = request.path;
    const QByteArray &method = request.method;

    struct Endpoint {
        const char *path;
        const char *method;
        bool bearer;
        bool jsonBody;
    };
    // Each entry gives a path, its one method, whether a bearer session is needed and whether the
    // body must be a JSON object. A path that is neither in this table nor handled above gets 404.
    static const Endpoint endpoints[] = {
        {"/auth/email/pre-signin", "POST", false, true},
        {"/auth/email/signin", "POST", false, true},
        {"/auth/email/set-password", "POST", false, true},
        {"/auth/email/restore-password", "POST", false, true},
        {"/auth/email/change-password", "POST", true, true},
        {"/auth/email/change-email", "POST", true, true},
        {"/auth/email/set-email", "POST", true, true},
        {"/auth/gd_signin", "POST", false, true},
        {"/auth/signout", "GET", false, false},
        {"/auth/account", "DELETE", true, false},
        {"/api/install/init", "POST", false, true},
        {"/api/install/authorized", "POST", true, false},
        {"/api/set_ts_rate_asked", "POST", true, true},
        {"/api/get_profile", "GET", true, false},
        {"/api/files/space_usage", "GET", true, false},
        {"/api/sync_notes", "POST", true, true},
        {"/api/files/thumbnail", "GET", true, false},
        {"/o/oauth2/auth", "GET", false, false},
    };

    // Files: one path, three methods.
    if (path == QLatin1String("/api/files/file")) {
        // The method is checked before the token, so a wrong method gives 405 even without a
        // session.
        if (method != "POST" && method != "GET" && method != "DELETE")
            return errorAnswer(405, codes::invalidInput, QStringLiteral("method not allowed"));
        const QString userId = bearerUser(request);
        if (userId.isEmpty())
            return unauthorizedAnswer();
        if (method == "POST")
            return uploadFile(userId, request);
        if (method == "GET")
            return downloadFile(userId, request);
        return deleteFile(userId, request);
    }
    if (path.startsWith(QLatin1String("/static/avas/")) && method == "GET") {
        // mid(13) strips "/static/avas/". An empty name, a name with a slash or an unknown name
        // gives 404, and no session is needed.
        const QString name = path.mid(13);
        const auto it = avatars_.find(name);
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || it == avatars_.end())
            return errorAnswer(404, codes::invalidInput, QStringLiteral("not found"));
        return Answer::bytes(200, it->second, "image/png");
    }
    if (path.startsWith(QLatin1String("/storage/")) && method == "GET") {
        // mid(9) strips "/storage/". The link id leads to a file id, and a missing link or a
        // missing file gives 404. These downloads need no bearer token.
        const auto link = storageLinks_.find(path.mid(9));
        const auto file = link == storageLinks_.end() ? files_.end() : files_.find(link->second);
        if (file == files_.end())
            return errorAnswer(404, codes::invalidInput, QStringLiteral("not found"));
        return Answer::bytes(200, file->second.bytes, "application/octet-stream");
    }

    const Endpoint *endpoint = nullptr;
    // The loop keeps the last match; the paths in the table differ, so at most one entry matches.
    for (const Endpoint &e : endpoints)
        if (path == QLatin1String(e.path))
            endpoint = &e;
    if (!endpoint)
        return errorAnswer(404, codes::invalidInput, QStringLiteral("not found"));
    // A known path with the wrong method gives 405 before any authorization check.
    if (method != endpoint->method)
        return errorAnswer(405, codes::invalidInput, QStringLiteral("method not allowed"));

    QString userId;
    QString token;
    if (endpoint->bearer) {
        userId = bearerUser(request);
        if (userId.isEmpty())
            return unauthorizedAnswer();
        // The caller's own token follows the 7-character "Bearer " prefix and is handed on as the
        // push's exceptToken.
        token = QString::fromUtf8(request.header("Authorization").mid(7));
    }
    QJsonObject body;
    if (endpoint->jsonBody) {
        QString error;
        // A body that does not parse as a JSON object gives 400 with the parser's error text.
        if (!parseObject(request.body, body, &error))
            return errorAnswer(400, codes::invalidInput, error);
    }

    if (path == QLatin1String("/auth/email/pre-signin"))
        return preSignIn(body);
    if (path == QLatin1String("/auth/email/signin"))
        return signInWithPassword(body);
    if (path == QLatin1String("/auth/email/set-password"))
        return setPassword(body);
    if (path == QLatin1String("/auth/email/restore-password"))
        return restorePassword(body);
    if (path == QLatin1String("/auth/email/change-password"))
        return changePassword(userId, body);
    if (path == QLatin1String("/auth/email/change-email"))
        return changeEmail(userId, body);
    if (path == QLatin1String("/auth/email/set-email"))
        return setEmail(userId, body, pushes, token);
    if (path == QLatin1String("/auth/gd_signin"))
        return googleSignIn(body);
    if (path == QLatin1String("/o/oauth2/auth"))
        return googleAuthorize(request);
    if (path == QLatin1String("/api/get_profile"))
        return profile(userId);
    if (path == QLatin1String("/api/files/space_usage"))
        return spaceUsage(userId);
    if (path == QLatin1String("/api/sync_notes"))
        return syncNotes(userId, token, body, pushes);
    if (path == QLatin1String("/api/files/thumbnail"))
        return thumbnail(userId, request);

    // Sign-out needs no bearer token. It removes the session named by the token query item, and an
    // unknown token still gets an ok answer.
    if (path == QLatin1String("/auth/signout")) {
        if (!request.hasQueryItem(QStringLiteral("token")))
            return errorAnswer(400, codes::invalidInput, QStringLiteral("\"token\" is missing"));
        sessions_.erase(request.queryValue(QStringLiteral("token")));
        return okAnswer();
    }
    if (path == QLatin1String("/auth/account")) {
        // Deleting an account removes its sessions, notes and files first, then the account
        // itself.
        std::erase_if(sessions_, [&](const auto &s) { return s.second == userId; });
        std::erase_if(notes_, [&](const auto &n) { return n.second.ownerId == userId; });
        std::erase_if(files_, [&](const auto &f) { return f.second.ownerId == userId; });
        accounts_.erase(userId);
        return okAnswer();
    }
    if (path == QLatin1String("/api/install/init")) {
        JsonReader r(body);
        QString installId, model, appVersion;
        if (!r.string("install_id", installId) || !r.string("model", model) || !r.string("app_version", appVersion))
            return errorAnswer(400, codes::invalidInput, r.error());
        installs_.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("init")},
                                     {QStringLiteral("install_id"), installId},
                                     {QStringLiteral("model"), model},
                                     {QStringLiteral("app_version"), appVersion}});
        return okAnswer();
    }
    if (path == QLatin1String("/api/install/authorized")) {
        bool ok = false;
        // is_new must parse as an integer, so "1" passes and "yes" gives 400, as does a missing
        // id.
        const qint64 isNew = request.queryValue(QStringLiteral("is_new")).toLongLong(&ok);
        if (!request.hasQueryItem(QStringLiteral("id")) || !ok)
            return errorAnswer(400, codes::invalidInput,
                               QStringLiteral("\"id\" and a numeric \"is_new\" are required"));
        installs_.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("authorized")},
                                     {QStringLiteral("install_id"), request.queryValue(QStringLiteral("id"))},
                                     {QStringLiteral("is_new"), isNew},
                                     {QStringLiteral("user_id"), userId}});
        return okAnswer();
    }
    if (path == QLatin1String("/api/set_ts_rate_asked")) {
        JsonReader r(body);
        QString installId, appVersion, event;
        if (!r.string("install_id", installId) || !r.string("app_version", appVersion) || !r.string("event", event))
            return errorAnswer(400, codes::invalidInput, r.error());
        // Records the current time in milliseconds and queues a sync_profile push for the user,
        // carrying the caller's token as exceptToken.
        accounts_[userId].tsRateAsked = QDateTime::currentMSecsSinceEpoch();
        pushes.append({userId, token, QStringLiteral("sync_profile")});
        return okAnswer();
    }
    return errorAnswer(404, codes::invalidInput, QStringLiteral("not found"));
}

// Saving the state ---------------------------------------------------------------

namespace
{
// Bytes are stored as base64 strings, because JSON has no type for raw bytes.
QJsonObject bytesMap(const std::map<QString, QByteArray> &map)
{
    QJsonObject out;
    for (const auto &[key, bytes] : map)
        out.insert(key, QString::fromLatin1(bytes.toBase64()));
    return out;
}

std::map<QString, QByteArray> readBytesMap(const QJsonObject &in)
{
    std::map<QString, QByteArray> out;
    // A value that is not a string decodes to an empty byte array.
    for (auto it = in.begin(); it != in.end(); ++it)
        out[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    return out;
}
} // namespace

QJsonObject Model::save() const
{
    std::lock_guard lock(mutex_);
    QJsonArray accounts;
    for (const auto &[id, a] : accounts_)
        accounts.append(QJsonObject{
            {QStringLiteral("user_id"), a.userId},
            {QStringLiteral("email"), a.email},
            {QStringLiteral("password_hash"),
             QString::fromLatin1(passwordHashes_.count(id) ? passwordHashes_.at(id).toBase64() : QByteArray())},
            {QStringLiteral("name"), a.name},
            {QStringLiteral("ava"), a.ava},
            {QStringLiteral("email_is_confirmed"), a.emailIsConfirmed},
            {QStringLiteral("is_notify_news"), a.isNotifyNews},
            {QStringLiteral("ts_rate_asked"), a.tsRateAsked},
            {QStringLiteral("storage_limit"), a.storageLimit}});
    QJsonObject sessions;
    for (const auto &[token, userId] : sessions_)
        sessions.insert(token, userId);
    QJsonArray notes;
    // Notes are saved as an array, and load keys them again by the record's id_post.
    for (const auto &[id, n] : notes_)
        notes.append(QJsonObject{{QStringLiteral("owner"), n.ownerId},
                                 {QStringLiteral("record"), n.record},
                                 {QStringLiteral("storage_position"), n.storagePosition},
                                 {QStringLiteral("deleted"), n.deleted},
                                 {QStringLiteral("version"), n.version},
                                 {QStringLiteral("position_version"), n.positionVersion},
                                 {QStringLiteral("deleted_version"), n.deletedVersion}});
    QJsonArray files;
    for (const auto &[id, f] : files_)
        files.append(QJsonObject{{QStringLiteral("id_file"), f.fileId},
                                 {QStringLiteral("id_post"), f.postId},
                                 {QStringLiteral("owner"), f.ownerId},
                                 {QStringLiteral("file_name"), f.fileName},
                                 {QStringLiteral("mime"), QString::fromLatin1(f.mimeType)},
                                 {QStringLiteral("ts_created"), f.tsCreated},
                                 {QStringLiteral("bytes"), QString::fromLatin1(f.bytes.toBase64())}});
    return QJsonObject{{QStringLiteral("accounts"), accounts},
                       {QStringLiteral("sessions"), sessions},
                       {QStringLiteral("notes"), notes},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("thumbnails"), bytesMap(thumbnails_)},
                       {QStringLiteral("avatars"), bytesMap(avatars_)},
                       {QStringLiteral("last_sync_time"), lastSyncTime_},
                       {QStringLiteral("secret"), QString::fromLatin1(secret_.toBase64())}};
}

void Model::load(const QJsonObject &state)
{
    std::lock_guard lock(mutex_);
    // load merges accounts, sessions, notes and files into the existing maps and overwrites equal
    // keys, while thumbnails_ and avatars_ are replaced whole. A missing section adds nothing.
    for (const QJsonValue &v : state.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = v.toObject();
        Account a;
        a.userId = o.value(QStringLiteral("user_id")).toString();
        a.email = o.value(QStringLiteral("email")).toString();
        const QByteArray hash = QByteArray::fromBase64(o.value(QStringLiteral("password_hash")).toString().toLatin1());
        a.hasPassword = !hash.isEmpty();
        if (a.hasPassword)
            passwordHashes_[a.userId] = hash;
        a.name = o.value(QStringLiteral("name")).toString();
        a.ava = o.value(QStringLiteral("ava")).toString();
        // A missing field reads as 0.
        a.emailIsConfirmed = o.value(QStringLiteral("email_is_confirmed")).toInteger();
        a.isNotifyNews = o.value(QStringLiteral("is_notify_news")).toInteger();
        a.tsRateAsked = o.value(QStringLiteral("ts_rate_asked")).toInteger();
        // A missing storage_limit keeps the Account's default value.
        a.storageLimit = o.value(QStringLiteral("storage_limit")).toInteger(a.storageLimit);
        accounts_[a.userId] = a;
    }
    const QJsonObject sessions = state.value(QStringLiteral("sessions")).toObject();
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        sessions_[it.key()] = it.value().toString();
    for (const QJsonValue &v : state.value(QStringLiteral("notes")).toArray()) {
        const QJsonObject o = v.toObject();
        StoredNote n;
        n.ownerId = o.value(QStringLiteral("owner")).toString();
        n.record = o.value(QStringLiteral("record")).toObject();
        n.storagePosition = o.value(QStringLiteral("storage_position")).toInteger();
        n.deleted = o.value(QStringLiteral("deleted")).toBool();
        n.version = o.value(QStringLiteral("version")).toInteger();
        n.positionVersion = o.value(QStringLiteral("position_version")).toInteger();
        n.deletedVersion = o.value(QStringLiteral("deleted_version")).toInteger();
        notes_[n.record.value(QStringLiteral("id_post")).toString()] = n;
    }
    for (const QJsonValue &v : state.value(QStringLiteral("files")).toArray()) {
        const QJsonObject o = v.toObject();
        StoredFile f;
        f.fileId = o.value(QStringLiteral("id_file")).toString();
        f.postId = o.value(QStringLiteral("id_post")).toString();
        f.ownerId = o.value(QStringLiteral("owner")).toString();
        f.fileName = o.value(QStringLiteral("file_name")).toString();
        f.mimeType = o.value(QStringLiteral("mime")).toString().toLatin1();
        f.tsCreated = o.value(QStringLiteral("ts_created")).toInteger();
        f.bytes = QByteArray::fromBase64(o.value(QStringLiteral("bytes")).toString().toLatin1());
        files_[f.fileId] = f;
    }
    thumbnails_ = readBytesMap(state.value(QStringLiteral("thumbnails")).toObject());
    avatars_ = readBytesMap(state.value(QStringLiteral("avatars")).toObject());
    lastSyncTime_ = state.value(QStringLiteral("last_sync_time")).toInteger();
    const QByteArray secret = QByteArray::fromBase64(state.value(QStringLiteral("secret")).toString().toLatin1());
    // A missing or empty saved secret keeps the one the constructor made.
    if (!secret.isEmpty())
        secret_ = secret;
}

} // namespace tsy::testservice
