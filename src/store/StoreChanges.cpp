/*
 * Collects notices from any thread under a mutex and delivers them on the main thread as one
 * changed() per event-loop turn, with the user's part attached through setUsersOwn(). Applying
 * begins and ends are counted under the same mutex and announced through queued calls. Waiting
 * user writes are kept by increasing number. m_waitingShown holds each row's combined view, and
 * the rows of a write that ends are rebuilt from the writes still waiting.
 */
#include "StoreChanges.h"

#include "PersistenceController.h"

#include <QCoreApplication>

namespace tsy
{

StoreChanges &StoreChanges::shared()
{
    return PersistenceController::shared().changes();
}

StoreChanges::StoreChanges()
{
    if (const QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

void StoreChanges::notify(const StoreChangeSet &changes, SavedBy by)
{
    if (changes.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_pending.merge(changes);
    if (by == SavedBy::user)
        m_pendingUsersOwn.merge(changes);
    // Only one flush is queued per turn; notices arriving before it runs merge into m_pending.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void StoreChanges::flush()
{
    StoreChangeSet changes;
    {
        QMutexLocker lock(&m_mutex);
        changes = std::exchange(m_pending, {});
        // Both parts are taken under one lock, so the user's part always belongs to the changes it
        // is sent with.
        changes.setUsersOwn(std::exchange(m_pendingUsersOwn, {}));
        m_flushScheduled = false;
    }
    if (!changes.isEmpty())
        Q_EMIT changed(changes);
}

void StoreChanges::beginApplying()
{
    QMutexLocker lock(&m_mutex);
    if (m_applying++ == 0)
        QMetaObject::invokeMethod(
            this, [this] { announceApplying(true); }, Qt::QueuedConnection);
}

void StoreChanges::endApplying()
{
    QMutexLocker lock(&m_mutex);
    if (--m_applying == 0)
        QMetaObject::invokeMethod(
            this, [this] { announceApplying(false); }, Qt::QueuedConnection);
}

// Transitions arrive in the order they happened, each once.
void StoreChanges::announceApplying(bool applying)
{
    if (applying == m_applyingSeen)
        return;
    m_applyingSeen = applying;
    Q_EMIT applyingChanged(applying);
}

namespace
{

// `changes` shown over `shown` (of the rows of `only`, when given).
void showOver(WaitingChanges &shown, const WaitingChanges &changes, const WaitingChanges *only = nullptr)
{
    for (auto row = changes.cbegin(); row != changes.cend(); ++row) {
        if (only && !only->contains(row.key()))
            continue;
        // QHash::insert of a whole hash replaces attributes already present, so a later write's
        // values win, while leaves only accumulates.
        WaitingChange &over = shown[row.key()];
        over.values.insert(row->values);
        over.leaves = over.leaves || row->leaves;
    }
}

} // namespace

quint64 StoreChanges::showWaiting(const WaitingChanges &changes)
{
    // The number advances even for an empty write, so every call gets its own number to pass to
    // endWaiting().
    const quint64 write = ++m_lastWaiting;
    if (changes.isEmpty())
        return write;
    m_waiting.insert(write, changes);
    showOver(m_waitingShown, changes);
    const QList<QString> keys = changes.keys();
    Q_EMIT waitingChanged(QSet<QString>(keys.cbegin(), keys.cend()));
    return write;
}

void StoreChanges::endWaiting(quint64 write)
{
    // (queued also from the main thread: after the notice of the save)
    QMetaObject::invokeMethod(
        this, [this, write] { endWaitingNow(write); }, Qt::QueuedConnection);
}

void StoreChanges::endWaitingNow(quint64 write)
{
    const WaitingChanges ended = m_waiting.take(write);
    // Empty writes and numbers not in m_waiting end here without a signal.
    if (ended.isEmpty())
        return;
    // What the writes still waiting make of those rows, in their order.
    for (auto row = ended.cbegin(); row != ended.cend(); ++row)
        m_waitingShown.remove(row.key());
    for (const WaitingChanges &changes : std::as_const(m_waiting))
        showOver(m_waitingShown, changes, &ended);
    const QList<QString> keys = ended.keys();
    Q_EMIT waitingChanged(QSet<QString>(keys.cbegin(), keys.cend()));
}

std::optional<WaitingChange> StoreChanges::waitingFor(const QString &key) const
{
    const auto found = m_waitingShown.constFind(key);
    if (found == m_waitingShown.cend())
        return std::nullopt;
    return *found;
}

QSet<QString> StoreChanges::leavingKeys() const
{
    QSet<QString> keys;
    for (auto row = m_waitingShown.cbegin(); row != m_waitingShown.cend(); ++row)
        if (row->leaves)
            keys.insert(row.key());
    return keys;
}

} // namespace tsy
