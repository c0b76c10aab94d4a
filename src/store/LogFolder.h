#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace tsy
{

// Folds a store's write-ahead log into the store file on a thread and a
// connection of its own while another connection writes, so that the writer
// never stops to copy pages: after every `foldPages` pages the writer's
// commits add to the log, the fold starts beside it (a fold that lets the
// writer go on, SQLite's PASSIVE checkpoint). A log folded this way starts
// over only when a fold has caught up before the writer's next transaction,
// so it may grow meanwhile: once it holds `capPages`, the writer finishes
// the fold itself after its commit, and the log starts over.
class LogFolder
{
  public:
    LogFolder(const char *storePath, int foldPages, int capPages);
    ~LogFolder(); // waits for a fold under way
    LogFolder(const LogFolder &) = delete;
    LogFolder &operator=(const LogFolder &) = delete;

    // Follows the commits of `writer` (replacing its automatic checkpoint)
    // until detached; false when the folding connection did not open.
    bool attach(sqlite3 *writer);
    void detach();

  private:
    static int committed(void *self, sqlite3 *writer, const char *database, int pages);
    void requestFold();
    void waitIdle();
    void run();

    sqlite3 *m_connection = nullptr;
    sqlite3 *m_writer = nullptr;
    const int m_foldPages, m_capPages;
    int m_nextFoldAt; // log pages; touched only by the writer's commits
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false, m_folding = false, m_stopping = false;
    std::thread m_thread;
};

} // namespace tsy
