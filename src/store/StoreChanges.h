#pragma once

#include "StoreChangeSet.h"

#include <QMutex>
#include <QObject>

namespace tsy
{

// Whose write a save commits: the user's own (a list shows it at once, even
// while a sync answer is stored) or the program's (a sync answer, a download).
enum class SavedBy { program, user };

// The store's change feed. After every committed save it tells the main
// thread what changed, by entity and key. Saves committed in one turn of the
// event loop, on any context and any thread, arrive as one changed() notice,
// which names the user's own saves among them apart too (usersOwn()).
// It also says when the sync engine is applying a service answer, so that
// lists may hold their refreshes until the answer is in.
class StoreChanges : public QObject
{
    Q_OBJECT
  public:
    // The feed of the shared store (PersistenceController::shared()).
    static StoreChanges &shared();

    // Lives on the thread of the application object (the main thread).
    StoreChanges();

    // Any thread.
    void notify(const StoreChangeSet &changes, SavedBy by = SavedBy::program);
    // Any thread: the sync engine begins or ends applying an answer. Nested
    // calls count; the main thread hears of the first begin and the last end.
    void beginApplying();
    void endApplying();

    // Main thread: whether an answer is being applied, as last announced.
    bool isApplying() const { return m_applyingSeen; }

  Q_SIGNALS:
    // Main thread.
    void changed(const tsy::StoreChangeSet &changes);
    void applyingChanged(bool applying);

  private:
    void flush();
    void announceApplying(bool applying);

    QMutex m_mutex;
    StoreChangeSet m_pending;
    StoreChangeSet m_pendingUsersOwn; // the part of it the user's saves made
    bool m_flushScheduled = false;
    int m_applying = 0;          // guarded by m_mutex
    bool m_applyingSeen = false; // main thread
};

// Marks the lifetime of a sync step that writes a service answer.
class ApplyingChanges
{
  public:
    explicit ApplyingChanges(StoreChanges &feed) : m_feed(feed) { m_feed.beginApplying(); }
    ~ApplyingChanges() { m_feed.endApplying(); }
    ApplyingChanges(const ApplyingChanges &) = delete;
    ApplyingChanges &operator=(const ApplyingChanges &) = delete;

  private:
    StoreChanges &m_feed;
};

} // namespace tsy
