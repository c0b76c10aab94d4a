/*
 * Gives each run of the program its own folder tree, and reads or seeds the files the program uses
 * there. The constructor makes a uniquely named root with owner-only data, config, cache, runtime,
 * state and home folders. environment() points the XDG variables and HOME at them, forces the file
 * secret store, an unreachable service and debug logging, and drops the session bus. The other
 * methods build paths below that root, so they match the program only when it runs with this
 * environment.
 */
#include "ProgramRun.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>

namespace tsy::test
{

// Id128 gives 32 hex digits with no braces or dashes, so each instance gets a plain, fresh folder
// name.
ProgramHome::ProgramHome()
    : m_root(isolatedRoot() + QStringLiteral("/program-") + QUuid::createUuid().toString(QUuid::Id128))
{
    for (const char *folder : {"data", "config", "cache", "runtime", "state", "home"}) {
        const QString path = m_root + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        // Owner-only permissions meet what XDG_RUNTIME_DIR requires of its folder.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

QProcessEnvironment ProgramHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_root + QStringLiteral("/state"));
    env.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
    env.insert(QStringLiteral("TSY_SECRET_BACKEND"), QStringLiteral("file"));
    env.insert(QStringLiteral("TSY_SERVICE_URL"), QStringLiteral("https://127.0.0.1:9")); // nothing listens
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("app.tessary.main.debug=true"));
    // Without the session bus address, the program cannot reach desktop services over D-Bus.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

QString ProgramHome::dataFolder() const
{
    return m_root + QStringLiteral("/data/Tessary/tessary");
}
QString ProgramHome::instanceSocket() const
{
    return m_root + QStringLiteral("/runtime/tessary/instance");
}

QStringList ProgramHome::screenViews() const
{
    QStringList names;
    QFile file(dataFolder() + QStringLiteral("/analytics.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return names;
    while (!file.atEnd()) {
        // Each line holds one JSON event. A line that does not parse yields an empty object and is
        // skipped as not a screen view.
        const QJsonObject event = QJsonDocument::fromJson(file.readLine()).object();
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("screen_view"))
            names
                << event.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("screen_name")).toString();
    }
    return names;
}

void ProgramHome::storeSetting(const QString &key, const QVariant &value) const
{
    QSettings settings(m_root + QStringLiteral("/config/Tessary/tessary.conf"), QSettings::NativeFormat);
    settings.setValue(key, value);
}

QStringList ProgramHome::eventUserIds() const
{
    QStringList ids;
    QFile file(dataFolder() + QStringLiteral("/analytics.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return ids;
    while (!file.atEnd())
        ids << QJsonDocument::fromJson(file.readLine()).object().value(QStringLiteral("userId")).toString();
    return ids;
}

void ProgramHome::storeToken(const QString &token) const
{
    // The file backend of the secret store keeps one file per key.
    const QString folder = dataFolder() + QStringLiteral("/secrets");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Opening WriteOnly truncates any older token. If opening fails, nothing is written and no
    // error is reported.
    QFile file(folder + QStringLiteral("/appToken"));
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(token.toUtf8());
    }
}

} // namespace tsy::test
