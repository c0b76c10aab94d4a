/*
 * Keeps one temporary root per process and points each user-folder variable, HOME included, at its
 * own subfolder of that root.
 */
#include "TestEnv.h"

#include "store/Queues.h"

#include <QDir>
#include <QTemporaryDir>

namespace tsy::test
{

namespace
{
QTemporaryDir &root()
{
    // Static, so every caller shares the folder created on first use. It is removed when the
    // program exits.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tsy-test-XXXXXX"));
    return dir;
}
} // namespace

void isolateUserFolders()
{
    const QString base = root().path();
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {{"XDG_DATA_HOME", "data"},      {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
                   {"XDG_RUNTIME_DIR", "runtime"}, {"XDG_STATE_HOME", "state"},   {"HOME", "home"}};
    for (const auto &f : folders) {
        const QString path = base + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(path);
        // Owner-only access, which the XDG rules require of the runtime folder.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(f.variable, QFile::encodeName(path));
    }
    // No desktop secret service in tests: secrets go to the private file store.
    qputenv("TSY_SECRET_BACKEND", "file");
}

QString isolatedRoot()
{
    return root().path();
}

void drainBackgroundWorkBeforeExit()
{
    // At most 30 seconds. A timeout only warns and leaves the test result unchanged.
    if (!drainBackgroundWork(std::chrono::seconds(30)))
        qWarning("background work still running at the end of the test");
}

} // namespace tsy::test
