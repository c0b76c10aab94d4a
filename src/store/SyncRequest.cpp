/*
 * Keeps one process-wide sync runner and a hold flag behind a single mutex. syncNotesAsync copies
 * both under the lock and then calls out after releasing it, so a runner that installs another
 * runner or changes the hold does not block on the same mutex. A held request completes with
 * unauthorized, even when a runner is installed. A request with no runner completes with
 * undefined. The context overload wraps the completion with completeOn() and then takes the same
 * path.
 */
#include "SyncRequest.h"

#include "platform/Log.h"

#include <QMutex>

namespace tsy
{

namespace
{
QMutex runnerMutex;
SyncRunner &installedRunner()
{
    // Built on first use, so every setter and reader sees the same runner.
    static SyncRunner runner;
    return runner;
}
bool held = false; // guarded by runnerMutex
} // namespace

void setSyncRunner(SyncRunner runner)
{
    QMutexLocker lock(&runnerMutex);
    installedRunner() = std::move(runner);
}

void setSyncRequestsHeld(bool value)
{
    QMutexLocker lock(&runnerMutex);
    held = value;
}

bool syncRequestsHeld()
{
    QMutexLocker lock(&runnerMutex);
    return held;
}

void syncNotesAsync(const QString &actionTag, SyncCompletion completion)
{
    SyncRunner runner;
    bool isHeld = false;
    {
        QMutexLocker lock(&runnerMutex);
        runner = installedRunner();
        isHeld = held;
    }
    // The hold is checked before the runner.
    if (isHeld) {
        qCWarning(lcMain, "sync requested (%s) while requests are held", qUtf8Printable(actionTag));
        if (completion)
            completion(packResult(TsyError::unauthorized));
        return;
    }
    if (runner) {
        runner(actionTag, std::move(completion));
        return;
    }
    qCWarning(lcMain, "sync requested (%s) before the sync engine started", qUtf8Printable(actionTag));
    if (completion)
        completion(packResult(TsyError::undefined));
}

void syncNotesAsync(const QString &actionTag, QObject *context, SyncCompletion completion)
{
    syncNotesAsync(actionTag, completeOn<PackedResult>(context, std::move(completion)));
}

} // namespace tsy
