#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace tsy
{

// Typed view over the signed-in user's settings. Holds no state: every read
// and write goes to the settings store at once, so it can be built anywhere,
// on any thread, used and dropped. The token lives in the secret store; every
// other key is in the user's settings file (readable only by the user).
class StorageUser
{
  public:
    StorageUser();

    QString appToken() const; // "" = signed out
    void setAppToken(const QString &value);
    QString uid() const; // default "0000000000"
    void setUid(const QString &value);
    qint64 signInMethod() const; // 0 Google, 2 e-mail and password
    void setSignInMethod(qint64 value);
    qint64 tsLastSyncNotes() const;
    void setTsLastSyncNotes(qint64 value);
    qint64 tsLastSyncStoragePosition() const;
    void setTsLastSyncStoragePosition(qint64 value);
    qint64 lastSyncNotesError() const; // default 1; 13 after a "storage full" run
    void setLastSyncNotesError(qint64 value);
    qint64 tsRateAsked() const;
    void setTsRateAsked(qint64 value);
    QString userEmail() const;
    void setUserEmail(const QString &value);
    qint64 emailIsConfirmed() const;
    void setEmailIsConfirmed(qint64 value);
    bool userExceededFilesLimit() const;
    void setUserExceededFilesLimit(bool value);
    qint64 storageLimit() const;
    void setStorageLimit(qint64 value);
    qint64 storageUsage() const;
    void setStorageUsage(qint64 value);
    QString editDateFormatCustom() const; // default defaultEditDateFormat()
    void setEditDateFormatCustom(const QString &value);

    // The sign-out reset: writes explicit empty values (uid reads "" afterwards).
    void reset();

    // The current locale's short-date pattern (UTS #35), or a fixed fallback.
    static QString defaultEditDateFormat();
};

// Typed reads of a key with a default: nothing stored, or a value of another
// type, gives the default.
QString readDefaultString(const QString &key, const QString &defaultValue);
qint64 readDefaultInt(const QString &key, qint64 defaultValue);
bool readDefaultBool(const QString &key, bool defaultValue);
// Any other read by key: the stored value as it is (invalid when nothing is stored).
QVariant readSetting(const QString &key);
// Stores a value under a key (the settings file stays readable only by the
// user) and announces the change through SettingsNotifier. "appToken" is
// routed to the secret store (and read from it), never to the settings file.
void writeSetting(const QString &key, const QVariant &value);

// The keys of StorageUser's settings, for code that watches one
// (SettingsNotifier::changed) or reads it by key.
inline const QString keyAppToken = QStringLiteral("appToken");
inline const QString keyUid = QStringLiteral("uid");
inline const QString keySignInMethod = QStringLiteral("signInMethod");
inline const QString keyTsLastSyncNotes = QStringLiteral("tsLastSyncNotes");
inline const QString keyTsLastSyncStoragePosition = QStringLiteral("tsLastSyncStoragePosition");
inline const QString keyLastSyncNotesError = QStringLiteral("lastSyncNotesError");
inline const QString keyTsRateAsked = QStringLiteral("tsRateAsked");
inline const QString keyUserEmail = QStringLiteral("userEmail");
inline const QString keyEmailIsConfirmed = QStringLiteral("emailIsConfirmed");
inline const QString keyUserExceededFilesLimit = QStringLiteral("userExceededFilesLimit");
inline const QString keyStorageLimit = QStringLiteral("storageLimit");
inline const QString keyStorageUsage = QStringLiteral("storageUsage");
inline const QString keyEditDateFormatCustom = QStringLiteral("editDateFormatCustom");

// Installation keys, outside StorageUser and never reset.
inline const QString keyInstallId = QStringLiteral("installId");
inline const QString keyDeviceModel = QStringLiteral("deviceModel");
inline const QString keyPreferredColorScheme = QStringLiteral("preferredColorScheme");

// Emits changed(key) on the main thread after any write through this file,
// whichever thread wrote it, for screens that watch a setting.
class SettingsNotifier : public QObject
{
    Q_OBJECT
  public:
    static SettingsNotifier &shared();
  Q_SIGNALS:
    void changed(const QString &key);

  private:
    SettingsNotifier();
};

} // namespace tsy
