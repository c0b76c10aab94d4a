/*
 * Reads, writes and removes small secrets by key through one of two backends: libsecret's secret
 * service, or one 0600 file per key in a 0700 folder. backend() picks the backend once. The public
 * calls validate the key, take secretMutex and dispatch to the matching file or service helper, so
 * no two secret operations of the process run at once. Failures are logged with the key and the
 * error text, and read() turns them into an empty string.
 */
#include "SecretStore.h"

#include "Log.h"
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <libsecret/secret.h>

namespace tsy
{

namespace
{

QMutex secretMutex;

const SecretSchema &schema()
{
    // Items are matched by the single string attribute "key". The nullptr entry ends the attribute
    // list, and the remaining members of the schema are left zero.
    static const SecretSchema s = {"app.tessary.Secret",
                                   SECRET_SCHEMA_NONE,
                                   {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return s;
}

// Returns the message of a set GError, or an empty string. The error is freed in both cases and
// reset to null, so the variable can be passed again.
QString takeError(GError *&error)
{
    const QString message = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return message;
}

// Whether a secret service answers on the session bus: opening a session
// fails when there is no bus or nothing provides the service.
bool secretServiceReachable()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        qCInfo(lcMain, "secret service unavailable (%s), using the private file store",
               qUtf8Printable(takeError(error)));
        return false;
    }
    g_object_unref(service);
    return true;
}

SecretStore::Backend chooseBackend()
{
    // Any other value, or none, falls back to probing the service.
    const QByteArray forced = qgetenv("TSY_SECRET_BACKEND");
    if (forced == "file")
        return SecretStore::Backend::File;
    if (forced == "libsecret")
        return SecretStore::Backend::SecretService;
    return secretServiceReachable() ? SecretStore::Backend::SecretService : SecretStore::Backend::File;
}

// Keys are our own constants; anything else never becomes a file name.
bool isValidKey(const QString &key)
{
    // Only letters, digits, "_" and "-" pass, so a key holds no "/" or "." and its file always
    // lies directly in the secrets folder.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(key).hasMatch();
}

constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

bool ensurePrivateFolder(const QString &folder)
{
    // The application data folder is made private as well as its "secrets" child.
    return makePrivateFolder(QFileInfo(folder).absolutePath()) && makePrivateFolder(folder);
}

QString fileRead(const QString &key)
{
    QFile file(SecretStore::fileFolder() + QLatin1Char('/') + key);
    // A missing or unreadable file reads as no secret.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool fileRemove(const QString &key)
{
    const QString path = SecretStore::fileFolder() + QLatin1Char('/') + key;
    // A file already gone counts as removed.
    return !QFile::exists(path) || QFile::remove(path);
}

bool fileWrite(const QString &key, const QString &value)
{
    const QString folder = SecretStore::fileFolder();
    if (!ensurePrivateFolder(folder)) {
        qCWarning(lcMain, "could not prepare the secret folder %s", qUtf8Printable(folder));
        return false;
    }
    const QString path = folder + QLatin1Char('/') + key;
    // QSaveFile writes to a temporary file and renames it over the old one on commit(), so a
    // failed write leaves the previous secret in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcMain, "could not store secret %s: %s", qUtf8Printable(key), qUtf8Printable(file.errorString()));
        return false;
    }
    // Set on the temporary file before the value is written into it; the call after commit()
    // narrows the final path once more.
    file.setPermissions(ownerOnlyFile);
    file.write(value.toUtf8());
    if (!file.commit()) {
        qCWarning(lcMain, "could not store secret %s: %s", qUtf8Printable(key), qUtf8Printable(file.errorString()));
        return false;
    }
    return QFile::setPermissions(path, ownerOnlyFile);
}

QString serviceRead(const QString &key)
{
    GError *error = nullptr;
    // The trailing nullptr ends the attribute list of the variadic call.
    gchar *secret = secret_password_lookup_sync(&schema(), nullptr, &error, "key", key.toUtf8().constData(), nullptr);
    // An error is only logged; a null result then reads as no secret.
    if (error)
        qCWarning(lcMain, "could not read secret %s: %s", qUtf8Printable(key), qUtf8Printable(takeError(error)));
    if (!secret)
        return {};
    const QString value = QString::fromUtf8(secret);
    // The returned string belongs to the caller and is freed with libsecret's own function.
    secret_password_free(secret);
    return value;
}

bool serviceRemove(const QString &key)
{
    GError *error = nullptr;
    secret_password_clear_sync(&schema(), nullptr, &error, "key", key.toUtf8().constData(), nullptr);
    if (error) {
        qCWarning(lcMain, "could not remove secret %s: %s", qUtf8Printable(key), qUtf8Printable(takeError(error)));
        return false;
    }
    return true;
}

bool serviceWrite(const QString &key, const QString &value)
{
    GError *error = nullptr;
    // The label, "Tessary " plus the key, is the item's visible name; the value goes only into the
    // password argument.
    const QByteArray label = QStringLiteral("Tessary %1").arg(key).toUtf8();
    const bool stored =
        secret_password_store_sync(&schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.toUtf8().constData(),
                                   nullptr, &error, "key", key.toUtf8().constData(), nullptr);
    if (!stored) {
        qCWarning(lcMain, "could not store secret %s: %s", qUtf8Printable(key), qUtf8Printable(takeError(error)));
        return false;
    }
    return true;
}

} // namespace

SecretStore::Backend SecretStore::backend()
{
    // A function-local static is initialised once, thread-safely, so the probe of the session bus
    // runs at most once per process.
    static const Backend chosen = chooseBackend();
    return chosen;
}

QString SecretStore::fileFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/secrets");
}

QString SecretStore::read(const QString &key)
{
    // Checked before the lock: an invalid key reads as no secret without touching either backend.
    if (!isValidKey(key))
        return {};
    QMutexLocker lock(&secretMutex);
    return backend() == Backend::File ? fileRead(key) : serviceRead(key);
}

bool SecretStore::write(const QString &key, const QString &value)
{
    // Tested before the key, so remove() does the validation and an empty value with a bad key
    // also returns false.
    if (value.isEmpty())
        return remove(key);
    if (!isValidKey(key))
        return false;
    QMutexLocker lock(&secretMutex);
    return backend() == Backend::File ? fileWrite(key, value) : serviceWrite(key, value);
}

bool SecretStore::remove(const QString &key)
{
    if (!isValidKey(key))
        return false;
    QMutexLocker lock(&secretMutex);
    return backend() == Backend::File ? fileRemove(key) : serviceRemove(key);
}

} // namespace tsy
