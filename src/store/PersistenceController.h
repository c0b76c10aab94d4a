#pragma once

#include "StoreChanges.h"
#include "StoreContext.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tsy
{

// Whether the calling thread may wait for a block of the background context.
enum class WaitCheck {
    allowed,               // a work queue thread
    insideBackgroundBlock, // waiting would deadlock: the block waits for itself
    mainThread,            // the screens must never block on the background context
};

// Opens the local store once per process and owns its two contexts: the view
// context (main thread: screens and the FromUi functions) and the background
// context (its own thread: sync, transfers and the retry queue, through
// perform / performAndWait).
class PersistenceController
{
  public:
    // The shared instance, opened at first use, never released. The store is
    // "TSY.sqlite" in the application's data folder.
    static PersistenceController &shared();
    static QString defaultStorePath();

    // Opens (creating when missing) the store at `storePath`; a store that
    // cannot be opened stops the application ("Unresolved error ...").
    explicit PersistenceController(const QString &storePath);
    ~PersistenceController();
    PersistenceController(const PersistenceController &) = delete;
    PersistenceController &operator=(const PersistenceController &) = delete;

    QString storePath() const { return m_storePath; }

    // The change feed of this store: every committed save of either context
    // is announced on it.
    StoreChanges &changes() { return *m_changes; }

    // The view context; main thread only.
    StoreContext &viewContext();
    // The background context; only inside a block performed on it.
    StoreContext &contextBackground();

    // Queues a block on the background context and returns at once. Blocks
    // run one at a time in submission order. A block that throws has the
    // context's unsaved changes discarded and is reported.
    void perform(std::function<void(StoreContext &)> block);
    // perform() for a write the user made. Until it has run (saved or
    // refused), userWritesWaiting() holds, and the user's later writes go to
    // the background context too, behind it: the user's writes land in the
    // order they were made, whichever context runs each.
    void performUserWrite(std::function<void(StoreContext &)> block);
    bool userWritesWaiting() const { return m_userWritesWaiting.loadAcquire() > 0; }

    // Runs a block on the background context and waits for it (no time-out),
    // returning what the block returns. Only from a work-queue thread: waiting
    // from inside a block or from the main thread is a programming error that
    // stops debug builds (release builds run an inner block inline instead of
    // deadlocking). The waiter is released on every path; an exception thrown
    // by the block is rethrown here after the context's unsaved changes were
    // discarded.
    template <class F> std::invoke_result_t<F, StoreContext &> performAndWait(F &&block);

    // Saves the view context when it has changes: on success the debug line
    // "SaveContextUi SUCCESS" and a change notification; on failure a report
    // ("saveContextUi(): <line>"), the error line "Unresolved error saving
    // context: ..." and a rollback of every unsaved change of the context.
    // False when the save failed; `failure` (when given) then holds why.
    // Screens may go on after a failed save; the sync must not. The change
    // notification names the save as the user's own (StoreChangeSet::usersOwn()).
    bool saveContextUi(StoreError *failure = nullptr);
    // The same for the background context, from inside a block: the
    // program's save, or the user's own write (SavedBy::user) that runs
    // there (a giant note's, a deletion for good).
    bool saveContextBackground(StoreError *failure = nullptr, SavedBy by = SavedBy::program);

    // From inside a block: removes the store's files (removeStoreFiles())
    // and makes a new, empty store in their place, which the background
    // context opens at once and the view context when the main thread next
    // reaches it; the change feed then names every entity. For a wipe that
    // a full disk kept from emptying the store in place. While the view
    // context holds the removed files (and their room) and the disk has no
    // room for a new store, both contexts go on with the removed files and
    // the next start makes it. `removed` runs once the old files are gone.
    // False, with the error, when a file of the old store was left, or when
    // no new store could be made (then hasStoreFile() is false until a later
    // call makes it). The sync times saved for the old store go with it.
    bool startOverWithNewStore(StoreError *error, const std::function<void()> &removed = {});
    // False while both contexts go on with removed files, no new store made
    // (startOverWithNewStore()): nothing written then would last.
    bool hasStoreFile() const { return !m_storeFileMissing.loadAcquire(); }

    // May the calling thread wait for a background block now?
    static WaitCheck checkWait();

    // Indexes the notes and links waiting for the search index on the
    // background context, a batch per block, until none waits
    // (SearchIndexer.h). Every save calls it; any thread.
    void scheduleSearchIndexing();
    // While paused, marked notes wait for the index (the search scans them).
    // A pause waits for a batch under way (one that began before it), so
    // that none runs once it returns.
    void pauseSearchIndexing(bool paused);
    // The same for the length of one piece of work (a large sync answer's
    // writes, which would otherwise take turns with index batches), apart
    // from the pause above: holds nest, and the indexing goes on once the
    // last one ends unless paused.
    void holdSearchIndexing();
    void releaseSearchIndexing();

  private:
    class Worker;
    void runBlock(const std::function<void(StoreContext &)> &block);
    void postAndWait(const std::function<void(StoreContext &)> &block); // no checks
    bool verifyWaitAllowed() const;                                     // false: run inline (release fallback)
    static void discardAfterThrow(StoreContext &context, std::exception_ptr error);
    void shutdown();
    static void openFailed(const StoreError &error);
    // A new store at the store's path, made on a connection of its own; none
    // is left when it cannot be made.
    bool makeNewStoreFile(StoreError *error);
    void indexSearchBatch(StoreContext &context);
    // A batch or upkeep step failed (the lock's holder kept it too long, a
    // commit came between): indexing is tried again after a while, a few
    // times, longer each time (background thread).
    void retrySearchIndexingLater();

    QString m_storePath;
    std::unique_ptr<StoreChanges> m_changes;
    std::unique_ptr<StoreContext> m_view;
    std::unique_ptr<StoreContext> m_background;
    QThread m_thread;
    Worker *m_worker = nullptr;
    QAtomicInteger<int> m_indexingScheduled = 0;
    QAtomicInteger<int> m_indexingPaused = 0;
    QMutex m_indexingBatch; // held by a search index batch while it runs
    QAtomicInteger<int> m_indexingHeld = 0;
    QAtomicInteger<int> m_viewOpened = 0;
    QAtomicInteger<int> m_viewStale = 0;
    QAtomicInteger<int> m_storeFileMissing = 0;
    QAtomicInteger<int> m_userWritesWaiting = 0;
    int m_indexingFailures = 0; // in a row (background thread)
};

template <class F> std::invoke_result_t<F, StoreContext &> PersistenceController::performAndWait(F &&block)
{
    using R = std::invoke_result_t<F, StoreContext &>;
    if (!verifyWaitAllowed())
        return block(contextBackground());

    std::exception_ptr thrown;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    postAndWait([&](StoreContext &context) {
        try {
            if constexpr (std::is_void_v<R>)
                block(context);
            else
                result.emplace(block(context));
        } catch (...) {
            thrown = std::current_exception();
            discardAfterThrow(context, thrown);
        }
    });
    if (thrown)
        std::rethrow_exception(thrown);
    if constexpr (!std::is_void_v<R>)
        return std::move(*result);
}

} // namespace tsy
