#include "LogFolder.h"

#include <sqlite3.h>

namespace tsy
{

LogFolder::LogFolder(const char *storePath, int foldPages, int capPages)
    : m_foldPages(foldPages), m_capPages(capPages), m_nextFoldAt(foldPages)
{
    // Reading the schema opens the log, which a fold needs; the folds sync
    // the files as the store's own connections do.
    if (sqlite3_open_v2(storePath, &m_connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_connection, "PRAGMA synchronous=NORMAL; SELECT count(*) FROM sqlite_schema", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        sqlite3_close(m_connection);
        m_connection = nullptr;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

LogFolder::~LogFolder()
{
    detach();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    sqlite3_close(m_connection);
}

bool LogFolder::attach(sqlite3 *writer)
{
    if (!m_connection || !writer)
        return false;
    m_writer = writer;
    sqlite3_wal_hook(writer, &LogFolder::committed, this);
    return true;
}

void LogFolder::detach()
{
    if (m_writer)
        sqlite3_wal_hook(m_writer, nullptr, nullptr);
    m_writer = nullptr;
    waitIdle();
}

int LogFolder::committed(void *self, sqlite3 *writer, const char *database, int pages)
{
    auto *folder = static_cast<LogFolder *>(self);
    if (pages < folder->m_nextFoldAt - folder->m_foldPages) // the log started over
        folder->m_nextFoldAt = folder->m_foldPages;
    if (pages >= folder->m_capPages) {
        // What the folds beside left is folded here, so that the writer's
        // next transaction starts the log over.
        folder->waitIdle();
        sqlite3_wal_checkpoint_v2(writer, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        folder->m_nextFoldAt = folder->m_foldPages;
    } else if (pages >= folder->m_nextFoldAt) {
        folder->requestFold();
        folder->m_nextFoldAt = pages + folder->m_foldPages;
    }
    return SQLITE_OK;
}

void LogFolder::requestFold()
{
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_changed.notify_all();
}

void LogFolder::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_requested && !m_folding; });
}

void LogFolder::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping)
            return;
        m_requested = false;
        m_folding = true;
        lock.unlock();
        // Busy (another fold under way) or not, the next request folds again.
        sqlite3_wal_checkpoint_v2(m_connection, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        m_folding = false;
        m_changed.notify_all();
    }
}

} // namespace tsy
