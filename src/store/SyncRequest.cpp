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
    static SyncRunner runner;
    return runner;
}
} // namespace

void setSyncRunner(SyncRunner runner)
{
    QMutexLocker lock(&runnerMutex);
    installedRunner() = std::move(runner);
}

void syncNotesAsync(const QString &actionTag, SyncCompletion completion)
{
    SyncRunner runner;
    {
        QMutexLocker lock(&runnerMutex);
        runner = installedRunner();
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
