#include "SyncOutcome.h"

#include <QCoreApplication>
#include <QThread>

namespace tsy
{

SyncOutcome::SyncOutcome()
{
    // Signals are delivered on the main thread, whichever thread ran the first sync.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

SyncOutcome &SyncOutcome::shared()
{
    static SyncOutcome instance;
    return instance;
}

std::optional<PackedResult> SyncOutcome::last() const
{
    QMutexLocker lock(&m_mutex);
    return m_last;
}

bool SyncOutcome::lastRunFailed() const
{
    const std::optional<PackedResult> outcome = last();
    return outcome && *outcome != packedSuccess;
}

bool SyncOutcome::lastRunFoundDiskFull() const
{
    const std::optional<PackedResult> outcome = last();
    return outcome && unpackResult(*outcome) == TsyError::deviceStorageFull;
}

void SyncOutcome::record(PackedResult result)
{
    {
        QMutexLocker lock(&m_mutex);
        m_last = result;
    }
    if (QThread::currentThread() == thread())
        Q_EMIT changed();
    else
        QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
}

QString diskFullSyncStatusText()
{
    return QStringLiteral("Last sync failed: the disk is full");
}

} // namespace tsy
