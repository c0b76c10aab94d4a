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

} // namespace tsy
