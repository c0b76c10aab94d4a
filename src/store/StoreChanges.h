#pragma once

#include "StoreChangeSet.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QVariant>
#include <optional>

namespace tsy
{

// Whose write a save commits: the user's own (a list shows it at once, even
// while a sync answer is stored) or the program's (a sync answer, a download).
enum class SavedBy { program, user };

// What a write of the user that waits (on the background context, behind the
// sync's slice) will make of one row, shown meanwhile: the attributes it
// sets, and whether the row leaves the lists (deleted).
struct WaitingChange {
    QHash<QString, QVariant> values;
    bool leaves = false;
};
// By the row's key (a note's postId).
using WaitingChanges = QHash<QString, WaitingChange>;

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

    // The user's writes that wait, as the screens show them until each is
    // over (committed, when its notice came first, or refused: then the rows
    // show the store again). Main thread: a write that waits is shown; any
    // thread: it is over (heard on the main thread after the notices its
    // save sent). Later writes of the same row show over earlier ones.
    quint64 showWaiting(const WaitingChanges &changes);
    void endWaiting(quint64 write);
    // Main thread: what the waiting writes make of the row `key`, if any.
    std::optional<WaitingChange> waitingFor(const QString &key) const;
    // The rows a waiting write takes out of the lists.
    QSet<QString> leavingKeys() const;

  Q_SIGNALS:
    // Main thread.
    void changed(const tsy::StoreChangeSet &changes);
    void applyingChanged(bool applying);
    // A write of these rows began or ended waiting (showWaiting()).
    void waitingChanged(const QSet<QString> &keys);

  private:
    void flush();
    void announceApplying(bool applying);

    QMutex m_mutex;
    StoreChangeSet m_pending;
    StoreChangeSet m_pendingUsersOwn; // the part of it the user's saves made
    bool m_flushScheduled = false;
    int m_applying = 0;          // guarded by m_mutex
    bool m_applyingSeen = false; // main thread
    QMap<quint64, WaitingChanges> m_waiting; // main thread, in the order written
    WaitingChanges m_waitingShown;           // and what they make of each row
    quint64 m_lastWaiting = 0;
    void endWaitingNow(quint64 write);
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
