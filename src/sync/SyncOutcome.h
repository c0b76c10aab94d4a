#pragma once

#include "store/Errors.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <chrono>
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

  Q_SIGNALS:
    void changed();

  private:
    SyncOutcome();
    mutable QMutex m_mutex;
    std::optional<PackedResult> m_last;
    int m_failuresInARow = 0; // of the latest run's kind
    std::chrono::steady_clock::time_point m_lastEnded;
    qint64 m_freeBytesWhenFull = -1; // on the store's disk, after a run that found it full
};

// What a screen says while the latest run found the disk full: "Last sync
// failed: the disk is full".
QString diskFullSyncStatusText();

} // namespace tsy
