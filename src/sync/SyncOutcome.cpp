/*
 * Keeps the packed result of the latest sync run in one shared object, with how many identical
 * failures came in a row, and uses that count to pace unasked runs with a doubling wait. When a
 * run found the disk full, it notes the free bytes then. A timer on the main thread polls until
 * enough room has returned and then emits roomRegained. State is read and written under one mutex,
 * and signals go out on the main thread.
 */
#include "SyncOutcome.h"

#include "store/PersistenceController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

namespace tsy
{

// The timer is a child of this object, so moveToThread takes it along to the main thread too.
SyncOutcome::SyncOutcome() : m_roomWatch(this)
{
    // Signals are delivered on the main thread, whichever thread ran the first sync.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    m_roomWatch.setInterval(roomWatchInterval);
    // The snapshot is copied under the lock and the disk is probed outside it. The timer stops
    // once the last run no longer found the disk full, or once room is back, which emits
    // roomRegained one time.
    connect(&m_roomWatch, &QTimer::timeout, this, [this] {
        qint64 freeWhenFull = -1;
        {
            QMutexLocker lock(&m_mutex);
            freeWhenFull = m_freeBytesWhenFull;
        }
        if (!lastRunFoundDiskFull()) {
            m_roomWatch.stop();
        } else if (hasRoomSince(freeWhenFull)) {
            m_roomWatch.stop();
            Q_EMIT roomRegained();
        }
    });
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
constexpr qint64 roomToRegain = 16 * 1024 * 1024;
constexpr std::chrono::milliseconds firstWait{1000};
constexpr std::chrono::milliseconds longestWait{60000};

qint64 freeBytesOfStoreDisk()
{
    // -1 when there is no store path, which hasRoomSince treats as never enough room.
    const QString store = PersistenceController::defaultStorePath();
    return store.isEmpty() ? -1 : QStorageInfo(QFileInfo(store).absolutePath()).bytesAvailable();
}

} // namespace

qint64 SyncOutcome::freeBytes() const
{
    std::function<qint64()> probe;
    {
        QMutexLocker lock(&m_mutex);
        probe = m_freeBytesProbe;
    }
    // The probe is copied under the lock and called outside it, so a slow probe never holds the
    // mutex.
    return probe ? probe() : freeBytesOfStoreDisk();
}

void SyncOutcome::setFreeBytesProbe(std::function<qint64()> probe)
{
    QMutexLocker lock(&m_mutex);
    m_freeBytesProbe = std::move(probe);
}

bool SyncOutcome::hasRoomSince(qint64 freeWhenFull) const
{
    if (freeWhenFull < 0)
        return false;
    const qint64 freeNow = freeBytes();
    // Found full at 10 MB free: needs 26 MB (the 16 MB margin wins). Found full at 100 MB: needs
    // 200 MB (doubling wins).
    return freeNow >= freeWhenFull + roomToRegain && freeNow >= 2 * freeWhenFull;
}

void SyncOutcome::watchRoom()
{
    if (lastRunFoundDiskFull())
        m_roomWatch.start();
    else
        m_roomWatch.stop();
}

void SyncOutcome::record(PackedResult result)
{
    const bool diskFull = unpackResult(result) == TsyError::deviceStorageFull;
    // The probe runs before the lock. Any result other than disk full clears the snapshot to -1.
    const qint64 free = diskFull ? freeBytes() : -1;
    {
        QMutexLocker lock(&m_mutex);
        const bool sameFailure = result != packedSuccess && m_last == result;
        // A success resets the count to 0. The same failure as last time adds one, and a different
        // failure restarts at 1.
        m_failuresInARow = result == packedSuccess ? 0 : sameFailure ? m_failuresInARow + 1 : 1;
        m_last = result;
        m_lastEnded = std::chrono::steady_clock::now();
        m_freeBytesWhenFull = free;
    }
    const auto tell = [this] {
        watchRoom();
        Q_EMIT changed();
    };
    // Called directly on the object's thread, otherwise queued, since the timer may only be
    // started from its own thread.
    if (QThread::currentThread() == thread())
        tell();
    else
        QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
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
        // A full disk paces from its first failure. Other failures let one pass with no wait: two
        // noInternet results in a row give paced 1.
        paced = diskFull ? m_failuresInARow : m_failuresInARow - 1;
        ended = m_lastEnded;
        freeWhenFull = m_freeBytesWhenFull;
    }
    if (paced <= 0 || hasRoomSince(freeWhenFull))
        return {};
    // paced 1 gives 1 s and 2 gives 2 s; at paced 7, 64 s is capped to 60 s. The shift is capped
    // at 16 so it cannot overflow.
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
