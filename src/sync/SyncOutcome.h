#pragma once

#include "store/Errors.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace tsy
{

// The outcome of this process's latest synchronisation run, whoever asked
// for it (a save, the gateway, the settings), so that a screen never calls
// the notes synced after a run that failed. Kept in memory: the first run
// after a start tells again.
class SyncOutcome : public QObject
{
    Q_OBJECT
  public:
    static SyncOutcome &shared();

    // Nothing before the first run has ended.
    std::optional<PackedResult> last() const;
    // The latest run ended with a failure of any kind.
    bool lastRunFailed() const;
    // ... because this computer's disk had no room for the service's notes;
    // every screen that shows the sync's state says so until a run succeeds.
    bool lastRunFoundDiskFull() const;
    // Any thread; changed() follows on the main thread.
    void record(PackedResult result);

    // How long a run nobody asked for (the gateway's "sync_notes", which
    // every run's own changes bring back) waits after the latest run: not at
    // all after a success or a first failure; after a run that found the disk
    // full, or failed as the run before it did, a wait that doubles with each
    // such run (from 1 s up to a minute), over at once when the disk has room
    // again. A run the user asks for never waits.
    std::chrono::milliseconds waitBeforeUnaskedRun() const;

    // How often the disk's room is looked at while the latest run found it
    // full.
    static constexpr std::chrono::milliseconds roomWatchInterval{5000};
    // Tests stand in for the free bytes of the store's disk; {} restores it.
    void setFreeBytesProbe(std::function<qint64()> probe);

  Q_SIGNALS:
    void changed();
    // The latest run found the disk full, and it has room again: a run now
    // would store the service's answer (and the screens stop telling of a
    // full disk once it did), also when nothing waits to be sent.
    void roomRegained();

  private:
    SyncOutcome();
    qint64 freeBytes() const;
    bool hasRoomSince(qint64 freeWhenFull) const;
    void watchRoom();
    mutable QMutex m_mutex;
    std::optional<PackedResult> m_last;
    int m_failuresInARow = 0; // of the latest run's kind
    std::chrono::steady_clock::time_point m_lastEnded;
    qint64 m_freeBytesWhenFull = -1; // on the store's disk, after a run that found it full
    std::function<qint64()> m_freeBytesProbe;
    QTimer m_roomWatch; // main thread: active while the latest run found the disk full
};

// What a screen says while the latest run found the disk full: "Last sync
// failed: the disk is full".
QString diskFullSyncStatusText();

} // namespace tsy
