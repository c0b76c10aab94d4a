#pragma once

#include <QString>

namespace tsy
{

// Keeps small secrets (the sign-in token) out of the plain settings file.
// They go to the desktop's secret service through libsecret; where none is
// reachable (headless machines, CI), or when TSY_SECRET_BACKEND=file, to a
// file of their own, mode 0600, in the folder "secrets" (mode 0700) of the
// application's data folder. TSY_SECRET_BACKEND=libsecret forces the secret
// service. The backend is chosen once per process. Safe from any thread.
class SecretStore
{
  public:
    enum class Backend { SecretService, File };

    // The stored secret, or "" when there is none (or it cannot be read).
    static QString read(const QString &key);
    // Stores the secret; an empty value removes it. False when it could not
    // be stored (the failure is logged, never the value).
    static bool write(const QString &key, const QString &value);
    static bool remove(const QString &key);

    static Backend backend();
    // The folder of the file backend.
    static QString fileFolder();
};

} // namespace tsy
