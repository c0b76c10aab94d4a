#pragma once

#include "store/StorageUser.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace tsy::bench
{

// A window benchmark's process: its data and settings in `data` (a new,
// empty profile), no service to reach, windows offscreen unless the caller
// chose a platform. Called before the application is made.
inline void useBenchProfile(const QTemporaryDir &data)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(data.path()));
    qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9"); // nothing listens there
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Signed in as the benchmarks' user (the notes' ids are made for it).
inline void signInForBenchmarks()
{
    StorageUser user;
    user.setAppToken(QStringLiteral("token-for-benchmarks"));
    user.setUid(QStringLiteral("u1abcdefgh"));
}

} // namespace tsy::bench
