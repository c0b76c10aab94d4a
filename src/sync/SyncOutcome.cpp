#include "SyncOutcome.h"

#include "store/PersistenceController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStorageInfo>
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

namespace
{

// Room the disk must have gained since it was found full, at least, and
// twice what it had then, before an unasked run goes ahead of its wait (the
// other programs' files come and go meanwhile).
constexpr qint64 roomRegained = 16 * 1024 * 1024;
constexpr std::chrono::milliseconds firstWait{1000};
constexpr std::chrono::milliseconds longestWait{60000};

qint64 freeBytesOfStoreDisk()
{
    const QString store = PersistenceController::defaultStorePath();
    return store.isEmpty() ? -1 : QStorageInfo(QFileInfo(store).absolutePath()).bytesAvailable();
}

} // namespace

void SyncOutcome::record(PackedResult result)
{
    const bool diskFull = unpackResult(result) == TsyError::deviceStorageFull;
    const qint64 freeBytes = diskFull ? freeBytesOfStoreDisk() : -1;
    {
        QMutexLocker lock(&m_mutex);
        const bool sameFailure = result != packedSuccess && m_last == result;
        m_failuresInARow = result == packedSuccess ? 0 : sameFailure ? m_failuresInARow + 1 : 1;
        m_last = result;
        m_lastEnded = std::chrono::steady_clock::now();
        m_freeBytesWhenFull = freeBytes;
    }
    if (QThread::currentThread() == thread())
        Q_EMIT changed();
    else
        QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
}

std::chrono::milliseconds SyncOutcome::waitBeforeUnaskedRun() const
{
    int paced = 0; // failures that each double the wait
    std::chrono::steady_clock::time_point ended;
    qint64 freeWhenFull = -1;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_last || *m_last == packedSuccess)
            return {};
        const bool diskFull = unpackResult(*m_last) == TsyError::deviceStorageFull;
        paced = diskFull ? m_failuresInARow : m_failuresInARow - 1;
        ended = m_lastEnded;
        freeWhenFull = m_freeBytesWhenFull;
    }
    if (paced <= 0)
        return {};
    if (freeWhenFull >= 0) {
        const qint64 freeNow = freeBytesOfStoreDisk();
        if (freeNow >= freeWhenFull + roomRegained && freeNow >= 2 * freeWhenFull)
            return {};
    }
    const std::chrono::milliseconds doubled{firstWait.count() << std::min(paced - 1, 16)};
    const std::chrono::milliseconds wait = std::min(doubled, longestWait);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended);
    return waited >= wait ? std::chrono::milliseconds{} : wait - waited;
}

QString diskFullSyncStatusText()
{
    return QStringLiteral("Last sync failed: the disk is full");
}

} // namespace tsy
