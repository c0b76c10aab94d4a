/*
 * Settings are read and written by key: the token through SecretStore, and every other key through
 * QSettings, whose file is created owner-only before its first write and set to owner-only again
 * after each sync. A typed read accepts a stored value only of the expected type, or its exact
 * text form, and otherwise gives the default. Each write then emits SettingsNotifier::changed on
 * the notifier's thread, queued when the writer is on another thread. StorageUser's accessors are
 * one such read or write each.
 */
#include "StorageUser.h"

#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QThread>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

namespace tsy
{

namespace
{

constexpr QFile::Permissions ownerReadWrite = QFile::ReadOwner | QFile::WriteOwner;

// Used when ICU has no short-date pattern for the locale.
const QString fallbackDateFormat = QStringLiteral("MM/dd/yyyy");

// Creates the settings file empty and private before the first write, so
// that it is never readable by others, even for a moment.
void preparePrivateFile(const QString &path)
{
    // An existing file is left alone here; writeSetting sets its permissions after every write.
    if (QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening WriteOnly creates the file empty with owner read and write only; the QFile closes it
    // when it goes out of scope.
    file.open(QIODevice::WriteOnly, ownerReadWrite);
}

void notifyChanged(const QString &key)
{
    SettingsNotifier &notifier = SettingsNotifier::shared();
    // On the notifier's thread the signal goes out at once. From any other thread a queued call,
    // holding a copy of the key, emits it on the notifier's thread.
    if (QThread::currentThread() == notifier.thread()) {
        Q_EMIT notifier.changed(key);
        return;
    }
    QMetaObject::invokeMethod(
        &notifier, [key] { Q_EMIT SettingsNotifier::shared().changed(key); }, Qt::QueuedConnection);
}

} // namespace

// --- reads and writes by key ---------------------------------------------

QVariant readSetting(const QString &key)
{
    // An empty token reads as an invalid QVariant, like an unset key, so readDefaultString gives
    // its default.
    if (key == keyAppToken) {
        const QString token = SecretStore::read(key);
        return token.isEmpty() ? QVariant() : QVariant(token);
    }
    return QSettings().value(key);
}

// The settings file keeps no types: a number written in an earlier run reads
// back as its text. So a stored text counts as a number or a Boolean only
// when it is exactly the text form of one; anything else is the wrong type.
QString readDefaultString(const QString &key, const QString &defaultValue)
{
    const QVariant value = readSetting(key);
    return value.typeId() == QMetaType::QString ? value.toString() : defaultValue;
}

qint64 readDefaultInt(const QString &key, qint64 defaultValue)
{
    const QVariant value = readSetting(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // A stored unsigned value above the qint64 maximum, such as 2^63, would turn negative in
        // the cast, so it gives the default instead.
        return unsignedValue <= qulonglong(std::numeric_limits<qint64>::max()) ? qint64(unsignedValue) : defaultValue;
    }
    case QMetaType::QString: {
        bool ok = false;
        const QString text = value.toString();
        const qint64 parsed = text.toLongLong(&ok);
        // The trimmed comparison makes a text with surrounding spaces, such as " 42", give the
        // default even when it parses, while "42" gives 42. A text such as "4.2" or "" fails to
        // parse and gives the default.
        return ok && text.trimmed() == text ? parsed : defaultValue;
    }
    default:
        return defaultValue;
    }
}

bool readDefaultBool(const QString &key, bool defaultValue)
{
    const QVariant value = readSetting(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // Only the exact texts "true" and "false" count; "1" or "True" give the default.
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return defaultValue;
}

void writeSetting(const QString &key, const QVariant &value)
{
    if (key == keyAppToken) {
        SecretStore::write(key, value.toString());
    } else {
        QSettings settings;
        // The file is prepared before setValue and sync, so the first write goes into a file that
        // is already owner-only.
        preparePrivateFile(settings.fileName());
        settings.setValue(key, value);
        settings.sync();
        QFile::setPermissions(settings.fileName(), ownerReadWrite);
    }
    // The token's writes are announced too, not only the settings file's.
    notifyChanged(key);
}

// --- StorageUser ---------------------------------------------------------

StorageUser::StorageUser() = default;

QString StorageUser::appToken() const
{
    return readDefaultString(keyAppToken, QString());
}
void StorageUser::setAppToken(const QString &value)
{
    writeSetting(keyAppToken, value);
}

QString StorageUser::uid() const
{
    return readDefaultString(keyUid, QStringLiteral("0000000000"));
}
void StorageUser::setUid(const QString &value)
{
    writeSetting(keyUid, value);
}

qint64 StorageUser::signInMethod() const
{
    return readDefaultInt(keySignInMethod, 0);
}
void StorageUser::setSignInMethod(qint64 value)
{
    writeSetting(keySignInMethod, value);
}

qint64 StorageUser::tsLastSyncNotes() const
{
    return readDefaultInt(keyTsLastSyncNotes, 0);
}
void StorageUser::setTsLastSyncNotes(qint64 value)
{
    writeSetting(keyTsLastSyncNotes, value);
}

qint64 StorageUser::tsLastSyncStoragePosition() const
{
    return readDefaultInt(keyTsLastSyncStoragePosition, 0);
}
void StorageUser::setTsLastSyncStoragePosition(qint64 value)
{
    writeSetting(keyTsLastSyncStoragePosition, value);
}

qint64 StorageUser::lastSyncNotesError() const
{
    // Unlike the other numbers, this one reads 1, not 0, while nothing is stored.
    return readDefaultInt(keyLastSyncNotesError, 1);
}
void StorageUser::setLastSyncNotesError(qint64 value)
{
    writeSetting(keyLastSyncNotesError, value);
}

qint64 StorageUser::tsRateAsked() const
{
    return readDefaultInt(keyTsRateAsked, 0);
}
void StorageUser::setTsRateAsked(qint64 value)
{
    writeSetting(keyTsRateAsked, value);
}

QString StorageUser::userEmail() const
{
    return readDefaultString(keyUserEmail, QString());
}
void StorageUser::setUserEmail(const QString &value)
{
    writeSetting(keyUserEmail, value);
}

qint64 StorageUser::emailIsConfirmed() const
{
    return readDefaultInt(keyEmailIsConfirmed, 0);
}
void StorageUser::setEmailIsConfirmed(qint64 value)
{
    writeSetting(keyEmailIsConfirmed, value);
}

bool StorageUser::userExceededFilesLimit() const
{
    return readDefaultBool(keyUserExceededFilesLimit, false);
}
void StorageUser::setUserExceededFilesLimit(bool value)
{
    writeSetting(keyUserExceededFilesLimit, value);
}

qint64 StorageUser::storageLimit() const
{
    return readDefaultInt(keyStorageLimit, 0);
}
void StorageUser::setStorageLimit(qint64 value)
{
    writeSetting(keyStorageLimit, value);
}

qint64 StorageUser::storageUsage() const
{
    return readDefaultInt(keyStorageUsage, 0);
}
void StorageUser::setStorageUsage(qint64 value)
{
    writeSetting(keyStorageUsage, value);
}

QString StorageUser::editDateFormatCustom() const
{
    // The locale's pattern is worked out only while nothing is stored.
    const QVariant value = readSetting(keyEditDateFormatCustom);
    // An empty stored text counts as a choice and is returned as it is. Only a missing value or a
    // non-text value falls back to the locale's pattern, which is worked out again on each such
    // read.
    return value.typeId() == QMetaType::QString ? value.toString() : defaultEditDateFormat();
}
void StorageUser::setEditDateFormatCustom(const QString &value)
{
    writeSetting(keyEditDateFormatCustom, value);
}

void StorageUser::reset()
{
    // The account and sync keys are overwritten. signInMethod, lastSyncNotesError, tsRateAsked and
    // editDateFormatCustom keep their values.
    setUid(QString());
    setTsLastSyncNotes(0);
    setUserEmail(QString());
    setEmailIsConfirmed(0);
    setUserExceededFilesLimit(false);
    setStorageLimit(0);
    setStorageUsage(0);
    setTsLastSyncStoragePosition(0);
    // The token last: while it is there, a start finds the sign-out unfinished.
    setAppToken(QString());
}

QString StorageUser::defaultEditDateFormat()
{
    UErrorCode status = U_ZERO_ERROR;
    // The Qt locale's BCP 47 tag picks the ICU locale; a tag ICU fails on gives the fallback.
    const icu::Locale locale = icu::Locale::forLanguageTag(QLocale().bcp47Name().toStdString(), status);
    if (U_FAILURE(status))
        return fallbackDateFormat;
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    // A null format, or one that is not a SimpleDateFormat, casts to null, and both give the
    // fallback.
    const auto *simple = dynamic_cast<const icu::SimpleDateFormat *>(format.get());
    if (!simple)
        return fallbackDateFormat;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    if (pattern.isEmpty())
        return fallbackDateFormat;
    return QString(reinterpret_cast<const QChar *>(pattern.getBuffer()), pattern.length());
}

// --- SettingsNotifier ----------------------------------------------------

SettingsNotifier::SettingsNotifier()
{
    // Signals are delivered on the main thread, whichever thread made the first write.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

SettingsNotifier &SettingsNotifier::shared()
{
    // A function-local static, built once on first use. Its constructor moves it to the
    // application's thread when an application exists.
    static SettingsNotifier instance;
    return instance;
}

} // namespace tsy
