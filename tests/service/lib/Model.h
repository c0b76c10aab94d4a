#pragma once

#include "Answer.h"
#include "Recording.h"
#include "Tokens.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace tsy::testservice
{

// One account of the service.
struct Account {
    QString userId; // 10 characters from a-z, A-Z, 0-9
    QString email;
    bool hasPassword = false; // false for an account made by Google sign-in alone
    QString name;
    QString ava; // avatar file name under "/static/avas/"
    qint64 emailIsConfirmed = 1;
    qint64 isNotifyNews = 0;
    qint64 tsRateAsked = 0;
    qint64 storageLimit = 1073741824;
};

// One file in the service's file storage.
struct StoredFile {
    QString fileId;
    QString postId;
    QString ownerId;
    QString fileName;    // the multipart part's file name
    QByteArray mimeType; // the multipart part's Content-Type
    QByteArray bytes;
    qint64 tsCreated = 0;
};

// What the service stores of a note besides its wire record.
struct StoredNote {
    QString ownerId;
    QJsonObject record; // the note as "notes_updated" carries it, links and files included
    qint64 storagePosition = 0;
    bool deleted = false;
    qint64 version = 0;         // sync time of the last change of the record
    qint64 positionVersion = 0; // sync time of the last change of the position
    qint64 deletedVersion = 0;
};

// The service's state and the behaviour of every endpoint when nothing is
// scripted. Every public member is safe to call from any thread; the test
// calls them to set up or inspect the state while the server thread serves.
class Model
{
  public:
    Model();

    // Accounts and sessions --------------------------------------------
    // Creates an account with a confirmed e-mail; an empty password makes an
    // account that can sign in with Google only.
    Account createAccount(const QString &email, const QString &password, const QString &name = {});
    std::optional<Account> account(const QString &userId) const;
    std::optional<Account> accountByEmail(const QString &email) const;
    // Changes an account; a change of what the profile shows pushes
    // "sync_profile" to every gateway connection of the account.
    void changeAccount(const QString &userId, const std::function<void(Account &)> &change);
    // Signs the account in as a client would: mints a valid token and opens a session.
    QString signIn(const QString &userId);
    // The account of a token's open session, empty when there is none.
    QString sessionUser(const QString &token) const;
    void endSessions(const QString &userId);
    // Tokens of the shape the service uses; not a session of their own.
    QString mintToken(const QString &userId, TokenShape shape = TokenShape::Valid) const;

    // E-mail verification codes ("sent" by e-mail). The latest code for an
    // address, 0 when none is pending.
    qint64 verificationCode(const QString &email) const;
    // Makes the pending code of an address too old to be used.
    void expireVerificationCode(const QString &email);

    // Google sign-in ------------------------------------------------------
    // The Google account that the authorization endpoint signs in.
    void setGoogleIdentity(const QString &email, const QString &name);
    // Whether the user grants the sign-in at the authorization endpoint (on by
    // default); refused, the endpoint redirects with "error=access_denied".
    void setGoogleConsent(bool granted);
    // A server auth code that "/auth/gd_signin" redeems once for that account.
    QString issueGoogleCode(const QString &email, const QString &name = {});

    // Notes -----------------------------------------------------------------
    // The user's notes that are not deleted, in postId order, as wire records.
    QList<QJsonObject> notes(const QString &userId) const;
    std::optional<StoredNote> note(const QString &postId) const;
    // Stores a note as if another client of the user had synced it: it gets a
    // new sync time and every gateway connection of the user gets "sync_notes".
    // False when the record is not a valid note record.
    bool putNote(const QString &userId, const QJsonObject &record);
    // Many notes stored at once, as one sync of another device stores them:
    // one push for all of them.
    bool putNotes(const QString &userId, const QList<QJsonObject> &records);
    // Deletes a note or sets its pin position as another client would, likewise.
    void deleteNote(const QString &postId);
    void setStoragePosition(const QString &postId, qint64 position);
    // The latest sync time handed out (0 before any).
    qint64 syncTime() const;

    // Files, thumbnails, avatars ---------------------------------------------
    QList<StoredFile> files(const QString &userId) const;
    std::optional<StoredFile> file(const QString &fileId) const;
    void putFile(const StoredFile &file);
    // A thumbnail for a file; without one the service scales the image itself.
    void setThumbnail(const QString &fileId, const QByteArray &bytes);
    // The thumbnail set or already made for a file.
    std::optional<QByteArray> thumbnail(const QString &fileId) const;
    void setAvatar(const QString &name, const QByteArray &bytes);
    std::optional<QByteArray> avatar(const QString &name) const;
    qint64 storageUsage(const QString &userId) const;
    void setStorageLimit(const QString &userId, qint64 bytes);
    // Largest file the upload accepts (default 104857600 bytes); larger gives code 14.
    void setMaxFileSize(qint64 bytes);
    // When on, GET "/api/files/file" answers 302 to a one-off storage URL on this
    // server instead of the bytes.
    void setFileDownloadRedirects(bool on);
    // When on, a sync that changes notes sends "sync_notes" to the sender's
    // gateway connections too, as it does to the user's other ones.
    void setSyncPushesToSender(bool on);

    // Install notifications received ("/api/install/init" bodies and
    // "/api/install/authorized" query items), in order.
    QList<QJsonObject> installs() const;

    // For the server ------------------------------------------------------------
    // Answers one request from the state. Runs on the server thread.
    Answer handle(const RecordedRequest &request);
    // Called with (userId, exceptToken, text) to push a gateway text message to
    // the user's connections whose token differs from exceptToken.
    void setPushHandler(std::function<void(const QString &, const QString &, const QString &)> h);
    // Whether an upgrade's bearer token opens a session; its user id or empty.
    QString authorize(const RecordedRequest &request) const;
    // Called with every verification code the service "sends" (address, code).
    void setMailHandler(std::function<void(const QString &, qint64)> h);

    // The whole state as JSON and back (the program keeps it in its data folder).
    QJsonObject save() const;
    void load(const QJsonObject &state);

  private:
    struct Code {
        qint64 code = 0;
        qint64 issuedMs = 0;
        int wrongAttempts = 0;
        QString userId; // for an e-mail change: the account changing its address
    };
    struct GoogleCode {
        QString email;
        QString name;
        QString challenge;
        QString challengeMethod;
        QString redirectUri;
    };
    struct Push {
        QString userId;
        QString exceptToken;
        QString text;
    };

    Answer route(const RecordedRequest &request, QList<Push> &pushes);
    QString bearerUser(const RecordedRequest &request) const;
    Account &newAccount(const QString &email, const QString &password, const QString &name);
    void setPasswordLocked(Account &account, const QString &password);
    bool passwordMatches(const Account &account, const QString &password) const;
    QString openSession(const QString &userId);
    qint64 issueCode(const QString &email, const QString &userId);
    std::optional<Answer> checkCode(const QString &email, qint64 code, const QString &userId);
    Account *findByEmailLocked(const QString &email);
    void sendCodeLocked(const QString &email, const QString &userId);
    qint64 nextSyncTime();
    qint64 usageLocked(const QString &userId) const;
    void notifyNotesLocked(const QString &userId, const QString &exceptToken, QList<Push> &pushes);

    Answer preSignIn(const QJsonObject &body);
    Answer signInWithPassword(const QJsonObject &body);
    Answer setPassword(const QJsonObject &body);
    Answer restorePassword(const QJsonObject &body);
    Answer changePassword(const QString &userId, const QJsonObject &body);
    Answer changeEmail(const QString &userId, const QJsonObject &body);
    Answer setEmail(const QString &userId, const QJsonObject &body, QList<Push> &pushes, const QString &token);
    Answer googleAuthorize(const RecordedRequest &request);
    Answer googleSignIn(const QJsonObject &body);
    Answer profile(const QString &userId) const;
    Answer spaceUsage(const QString &userId) const;
    Answer syncNotes(const QString &userId, const QString &token, const QJsonObject &body, QList<Push> &pushes);
    Answer uploadFile(const QString &userId, const RecordedRequest &request);
    Answer downloadFile(const QString &userId, const RecordedRequest &request);
    Answer thumbnail(const QString &userId, const RecordedRequest &request);
    Answer deleteFile(const QString &userId, const RecordedRequest &request);
    Answer signInAnswer(const Account &account, bool isNew);

    mutable std::mutex mutex_;
    QByteArray secret_;
    std::map<QString, Account> accounts_;          // by user id
    std::map<QString, QByteArray> passwordHashes_; // user id -> salt and PBKDF2 hash
    std::map<QString, QString> sessions_;          // token -> user id
    std::map<QString, Code> codes_;                // lower-case e-mail -> pending code
    std::map<QString, GoogleCode> googleCodes_;    // code -> identity
    QString googleEmail_ = QStringLiteral("google.user@example.com");
    QString googleName_ = QStringLiteral("Google User");
    bool googleConsent_ = true;
    std::map<QString, StoredNote> notes_;        // by post id
    std::map<QString, StoredFile> files_;        // by file id
    std::map<QString, QByteArray> thumbnails_;   // by file id
    std::map<QString, QByteArray> avatars_;      // by file name
    std::map<QString, QString> storageLinks_;    // one-off download key -> file id
    std::map<QString, int> emailChangeRequests_; // user id -> count
    QList<QJsonObject> installs_;
    qint64 lastSyncTime_ = 0;
    qint64 maxFileSize_ = 104857600;
    bool redirects_ = false;
    bool pushesToSender_ = false;
    std::function<void(const QString &, const QString &, const QString &)> push_;
    std::function<void(const QString &, qint64)> mail_;
};

} // namespace tsy::testservice
