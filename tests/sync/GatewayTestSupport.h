#pragma once

// The gateway tests' sync runner: it records every requested sync and lets
// the test finish them later from another thread, as the sync queue would.

#include "store/SyncRequest.h"

#include <QMutex>
#include <QStringList>
#include <thread>

namespace tsy::transfertest
{

class RecordingSyncRunner
{
  public:
    void install()
    {
        setSyncRunner([this](const QString &tag, SyncCompletion completion) {
            QMutexLocker lock(&m_mutex);
            m_tags << tag;
            m_pending << std::move(completion);
        });
    }

    QStringList tags() const
    {
        QMutexLocker lock(&m_mutex);
        return m_tags;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_tags.clear();
        m_pending.clear();
    }

    // Completes every pending sync with `result` on a thread of its own.
    void finishAll(PackedResult result)
    {
        QList<SyncCompletion> pending;
        {
            QMutexLocker lock(&m_mutex);
            pending.swap(m_pending);
        }
        std::thread([pending, result] {
            for (const SyncCompletion &completion : pending)
                if (completion)
                    completion(result);
        }).join();
    }

  private:
    mutable QMutex m_mutex;
    QStringList m_tags;
    QList<SyncCompletion> m_pending;
};

} // namespace tsy::transfertest
