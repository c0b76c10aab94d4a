#include "PersistenceController.h"

#include "Entities.h"
#include "Errors.h"
#include "Queues.h"
#include "SearchIndexer.h"
#include "SqliteHandle.h"
#include "StoreSchema.h"
#include "StorageUser.h"
#include "StoreScrub.h"
#include "platform/Log.h"
#include "platform/PrivateFolder.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <sys/xattr.h>

namespace tsy
{

namespace
{

// Set while the calling thread runs a block of a background context.
thread_local bool insideBackgroundBlock = false;

PersistenceController *sharedInstance = nullptr;

// Saves `context`; a failure is reported under `where` and handed back
// through `failure`, a save that changed something is logged as
// `successLine` and announced as saved `by` the user or the program. A
// context without changes is still saved, which ends a transaction that
// changed nothing, silently.
struct SaveDone {
    bool saved = true;             // committed, or nothing to commit
    bool indexableChanged = false; // the save committed changes of notes or links
};
SaveDone saveAndNotify(StoreContext &context, StoreChanges &feed, SavedBy by, const QString &where,
                       const char *successLine, StoreError *failure)
{
    // (a write that failed before it changed a row, its transaction not
    // begun, is a failure to report all the same)
    if (!context.hasChanges() && !context.pendingFailure()) {
        context.save();
        return {};
    }
    const StoreContext::SaveOutcome outcome = context.save();
    if (outcome.error) {
        reportError(outcome.error->description, where);
        qCCritical(lcMain, "Unresolved error saving context: %s, %s", qUtf8Printable(outcome.error->description),
                   qUtf8Printable(outcome.error->details));
        if (failure)
            *failure = *outcome.error;
        return {false, false};
    }
    qCDebug(lcMain, "%s", successLine);
    feed.notify(outcome.changes, by);
    return {true, outcome.changedEntities.contains(QLatin1String(Notes::entityName)) ||
                      outcome.changedEntities.contains(QLatin1String(Links::entityName))};
}

void shutdownShared()
{
    // The application object is going away. Work still queued or running (an
    // avatar download that the last sync started) reaches the store: it ends
    // first, as at the program's own exit. Then the background thread stops
    // and both connections close while Qt is still whole.
    if (!drainBackgroundWork(std::chrono::seconds(30))) {
        // Left open for the jobs still running; the process ends around them.
        qCWarning(lcMain, "background work still running as the application object goes; the store stays open");
        return;
    }
    delete sharedInstance;
    sharedInstance = nullptr;
}

QString nextConnectionName(const char *role)
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("tsy.store.%1.%2").arg(QLatin1String(role)).arg(counter.fetchAndAddRelaxed(1));
}

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The store holds the user's notes: create its file readable by the user
// only; SQLite gives its WAL and shared-memory files the same permissions.
void createPrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// A store made anew holds nothing of the service yet: the sync times saved
// for the store before it would have the next sync ask only for what changed
// since, and the notes of the account would never come back.
void forgetSyncTimes()
{
    StorageUser settings;
    if (settings.tsLastSyncNotes() == 0 && settings.tsLastSyncStoragePosition() == 0)
        return;
    qCWarning(lcMain, "a new store: the next sync starts from the beginning");
    settings.setTsLastSyncNotes(0);
    settings.setTsLastSyncStoragePosition(0);
}

// Keeps the store out of backups (the freedesktop "robots" convention).
void excludeFromBackup(const QString &path)
{
    if (path.isEmpty()) {
        reportError(TsyError::badUrl, TSY_CONTEXT("init()"));
        return;
    }
    static const char name[] = "user.xdg.robots.backup";
    static const char value[] = "true";
    if (::setxattr(QFile::encodeName(path).constData(), name, value, sizeof(value) - 1, 0) != 0) {
        const int code = errno;
        reportError(QString::fromLocal8Bit(std::strerror(code)), TSY_CONTEXT("init()"));
    }
}

} // namespace

// ---- PersistenceController ----

class PersistenceController::Worker : public QObject
{
};

PersistenceController &PersistenceController::shared()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sharedInstance = new PersistenceController(defaultStorePath());
        qAddPostRoutine(shutdownShared);
    });
    if (!sharedInstance)
        qFatal("PersistenceController::shared() used after the application object was destroyed");
    return *sharedInstance;
}

QString PersistenceController::defaultStorePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/TSY.sqlite");
}

PersistenceController::PersistenceController(const QString &storePath)
    : m_storePath(storePath), m_changes(std::make_unique<StoreChanges>())
{
    if (m_storePath.isEmpty())
        openFailed({QStringLiteral("no location for the store"), QStringLiteral("{AppDataLocation: \"\"}")});
    makePrivateFolder(QFileInfo(m_storePath).absolutePath());
    const bool madeAnew = !QFileInfo::exists(m_storePath);
    createPrivateFile(m_storePath);
    if (madeAnew)
        forgetSyncTimes();

    m_worker = new Worker;
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("app.tessary.store.background"));
    m_thread.start();

    m_background = std::make_unique<StoreContext>(nextConnectionName("background"), m_storePath);
    StoreError error;
    bool opened = false;
    postAndWait([&](StoreContext &context) {
        opened = context.open(&error) && createStoreSchema(context.connectionName(), &error);
    });
    if (!opened)
        openFailed(error);
    excludeFromBackup(m_storePath);
    perform([](StoreContext &context) {
        StoreError error;
        if (!createIndexesBehind(context, &error))
            reportError(error.description, TSY_CONTEXT("init()"));
    });
    // Notes and links left waiting for the search index by an earlier run.
    scheduleSearchIndexing();
}

PersistenceController::~PersistenceController()
{
    shutdown();
}

void PersistenceController::shutdown()
{
    if (m_thread.isRunning()) {
        postAndWait([](StoreContext &context) { context.close(); });
        m_thread.quit();
        m_thread.wait();
    }
    m_view.reset();
    delete m_worker;
    m_worker = nullptr;
}

void PersistenceController::openFailed(const StoreError &error)
{
    qFatal("Unresolved error %s, %s", qUtf8Printable(error.description), qUtf8Printable(error.details));
}

namespace
{
void leaveCheckpointsToBackground(PersistenceController &store, const StoreContext &view)
{
    // A save of the view context never copies the log into the store on the
    // main thread (SQLite's automatic checkpoint runs on the connection that
    // commits, and after a giant note the log holds tens of megabytes). Past
    // the automatic checkpoint's size the background context copies it,
    // without blocking readers. The hook replaces that checkpoint on this
    // connection only.
    sqlite3 *connection = sqliteHandleOf(view.connectionName());
    if (!connection)
        return;
    sqlite3_wal_hook(
        connection,
        [](void *self, sqlite3 *, const char *, int pages) {
            constexpr int automaticCheckpointPages = 1000; // SQLite's own
            if (pages >= automaticCheckpointPages)
                static_cast<PersistenceController *>(self)->perform([](StoreContext &context) {
                    if (context.isOpen())
                        context.select(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), {}, [](const QSqlQuery &) {});
                });
            return SQLITE_OK;
        },
        &store);
}
} // namespace

StoreContext &PersistenceController::viewContext()
{
    Q_ASSERT_X(!QCoreApplication::instance() || isMainThread(), "viewContext()",
               "the view context belongs to the main thread");
    // A store replaced by a new one (startOverWithNewStore()) is opened
    // anew, its unsaved changes dropped with the old file.
    const bool replaced = m_view && m_viewStale.testAndSetOrdered(1, 0);
    if (replaced)
        m_view->close();
    if (!m_view || replaced) {
        m_viewOpened.storeRelease(1);
        if (!m_view)
            m_view = std::make_unique<StoreContext>(nextConnectionName("view"), m_storePath);
        StoreError error;
        if (!m_view->open(&error))
            openFailed(error);
        leaveCheckpointsToBackground(*this, *m_view);
    }
    return *m_view;
}

bool PersistenceController::makeNewStoreFile(StoreError *error)
{
    createPrivateFile(m_storePath);
    StoreContext maker(nextConnectionName("new"), m_storePath);
    const bool made =
        maker.open(error) && createStoreSchema(maker.connectionName(), error) && createIndexesBehind(maker, error);
    maker.close();
    if (!made)
        removeStoreFiles(m_storePath, nullptr);
    return made;
}

bool PersistenceController::startOverWithNewStore(StoreError *error, const std::function<void()> &removed)
{
    StoreContext &context = contextBackground();
    // Removed from under the open connections, which keep reading them.
    if (!removeStoreFiles(m_storePath, error))
        return false;
    if (removed)
        removed();
    qCWarning(lcMain, "the store's files were removed");
    // The view context keeps the removed files, and their room, until the
    // main thread next reaches it: a new store is made beside them first,
    // and while there is no room for it both contexts go on with the
    // removed files, which no session may use (hasStoreFile()): a later
    // call, or the next start, makes it.
    StoreError newError;
    if (m_viewOpened.loadAcquire() && !makeNewStoreFile(&newError)) {
        qCWarning(lcMain, "no new store could be made: %s", qUtf8Printable(newError.description));
        m_storeFileMissing.storeRelease(1);
        if (error)
            *error = newError;
        return false;
    }
    context.close();
    if (!m_viewOpened.loadAcquire() && !makeNewStoreFile(&newError))
        openFailed(newError);
    if (!context.open(&newError))
        openFailed(newError);
    excludeFromBackup(m_storePath);
    m_storeFileMissing.storeRelease(0);
    forgetSyncTimes();
    // The screens read everything again, from the new store.
    m_viewStale.storeRelease(1);
    // The view is opened anew on the main thread before the notice reaches
    // the lists there, which read through the context they hold.
    QMetaObject::invokeMethod(
        m_changes.get(), [this] { viewContext(); }, Qt::QueuedConnection);
    StoreChangeSet everything;
    for (const QString &entity : allEntityNames())
        everything.recordAnyRow(entity);
    m_changes->notify(everything);
    return true;
}

StoreContext &PersistenceController::contextBackground()
{
    Q_ASSERT_X(QThread::currentThread() == &m_thread, "contextBackground()",
               "the background context is used only inside blocks performed on it");
    return *m_background;
}

void PersistenceController::perform(std::function<void(StoreContext &)> block)
{
    QMetaObject::invokeMethod(
        m_worker, [this, block = std::move(block)] { runBlock(block); }, Qt::QueuedConnection);
}

void PersistenceController::performUserWrite(std::function<void(StoreContext &)> block)
{
    m_userWritesWaiting.ref();
    perform([this, block = std::move(block)](StoreContext &context) {
        // Counted down however the block ends, after its save.
        struct Ran {
            QAtomicInteger<int> &waiting;
            ~Ran() { waiting.deref(); }
        } ran{m_userWritesWaiting};
        block(context);
    });
}

void PersistenceController::runBlock(const std::function<void(StoreContext &)> &block)
{
    insideBackgroundBlock = true;
    try {
        block(*m_background);
    } catch (...) {
        discardAfterThrow(*m_background, std::current_exception());
    }
    insideBackgroundBlock = false;
}

void PersistenceController::postAndWait(const std::function<void(StoreContext &)> &block)
{
    QSemaphore done;
    perform([&](StoreContext &context) {
        // Released however the block ends.
        struct Release {
            QSemaphore &semaphore;
            ~Release() { semaphore.release(); }
        } release{done};
        block(context);
    });
    done.acquire();
}

WaitCheck PersistenceController::checkWait()
{
    if (insideBackgroundBlock)
        return WaitCheck::insideBackgroundBlock;
    if (isMainThread())
        return WaitCheck::mainThread;
    return WaitCheck::allowed;
}

bool PersistenceController::verifyWaitAllowed() const
{
    const WaitCheck verdict = checkWait();
    if (verdict == WaitCheck::allowed)
        return true;
    const char *where = verdict == WaitCheck::insideBackgroundBlock ? "from inside a block of the background context"
                                                                    : "on the main thread";
#ifdef QT_NO_DEBUG
    qCCritical(lcMain, "performAndWait() called %s", where);
    // Waiting inside a block would wait for itself: run the block inline.
    return verdict != WaitCheck::insideBackgroundBlock;
#else
    qFatal("performAndWait() called %s: a wait for the background context must come from a work queue", where);
#endif
}

void PersistenceController::discardAfterThrow(StoreContext &context, std::exception_ptr error)
{
    context.rollback();
    QString what = QStringLiteral("unknown exception");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        what = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    reportError(AppErrors::crashlyticsError(
        TSY_MESSAGE(QStringLiteral("a block of the background context threw: ") + what, "perform(_:)")));
}

bool PersistenceController::saveContextUi(StoreError *failure)
{
    // (every write of the view context is one the user made)
    const SaveDone done = saveAndNotify(viewContext(), *m_changes, SavedBy::user, TSY_CONTEXT("saveContextUi()"),
                                        "SaveContextUi SUCCESS", failure);
    if (done.indexableChanged)
        scheduleSearchIndexing();
    return done.saved;
}

bool PersistenceController::saveContextBackground(StoreError *failure, SavedBy by)
{
    const SaveDone done = saveAndNotify(contextBackground(), *m_changes, by, TSY_CONTEXT("saveContextBackground()"),
                                        "SaveContextBackground SUCCESS", failure);
    if (done.indexableChanged)
        scheduleSearchIndexing();
    return done.saved;
}

void PersistenceController::scheduleSearchIndexing()
{
    if (m_indexingPaused.loadRelaxed() || m_indexingHeld.loadRelaxed() > 0 ||
        !m_indexingScheduled.testAndSetOrdered(0, 1))
        return;
    perform([this](StoreContext &context) { indexSearchBatch(context); });
}

void PersistenceController::pauseSearchIndexing(bool paused)
{
    m_indexingPaused.storeRelease(paused ? 1 : 0);
    if (!paused) {
        scheduleSearchIndexing();
        return;
    }
    // (a batch that looked before the pause reads and indexes the notes
    // marked meanwhile: it ends first)
    const QMutexLocker batch(&m_indexingBatch);
}

void PersistenceController::holdSearchIndexing()
{
    m_indexingHeld.ref();
}

void PersistenceController::releaseSearchIndexing()
{
    if (!m_indexingHeld.deref())
        scheduleSearchIndexing();
}

namespace
{
enum class Upkeep { caughtUp, moreLeft, failed };

// One step of the indexes' upkeep (SearchIndexer.h), saved.
Upkeep upkeepStep(StoreContext &context)
{
    // The write lock first (waiting for it, on this thread): what the step
    // reads (whether a merge is due, the free pages) stays what the store
    // holds until its save. Read before the lock, a commit in between made
    // SQLite refuse the step's write at once.
    context.beginWriteNow();
    const StoreResult<bool> due = context.pendingFailure() ? StoreResult<bool>(*context.pendingFailure())
                                                           : searchIndexCompactionDue(context);
    int done = 0;
    if (due && due.value())
        done = compactSearchIndexes(context, searchIndexMergePages);
    else if (due)
        done = releaseFreePages(context, freePagesPerStep);
    const StoreContext::SaveOutcome outcome = context.save();
    if (!due || done < 0 || outcome.error) {
        qCWarning(lcMain, "search index upkeep failed: %s",
                  qUtf8Printable(outcome.error ? outcome.error->description
                                 : !due       ? due.error().description
                                              : QStringLiteral("write failed")));
        return Upkeep::failed;
    }
    // A compaction that found nothing left to merge ends with a reset of its
    // count: the free pages it left come next.
    return done > 0 || (due.value() && done == 0) ? Upkeep::moreLeft : Upkeep::caughtUp;
}
} // namespace

void PersistenceController::retrySearchIndexingLater()
{
    // Soon, then less often; past the last try the next save tries again.
    constexpr int maxRetries = 8;
    constexpr int firstDelayMs = 100;
    constexpr int longestDelayMs = 10000;
    if (++m_indexingFailures > maxRetries) {
        m_indexingFailures = 0;
        qCWarning(lcMain, "search index: tried %d times, the next save tries again", maxRetries);
        return;
    }
    const int delayMs = std::min(firstDelayMs << (m_indexingFailures - 1), longestDelayMs);
    QTimer::singleShot(delayMs, m_worker, [this] { scheduleSearchIndexing(); });
}

void PersistenceController::indexSearchBatch(StoreContext &context)
{
    // Cleared first: a save from now on schedules another batch.
    m_indexingScheduled.storeRelease(0);
    const QMutexLocker batch(&m_indexingBatch);
    if (!context.isOpen() || m_indexingPaused.loadAcquire() || m_indexingHeld.loadAcquire() > 0)
        return;
    QDeadlineTimer deadline(searchIndexBatchMs);
    const int indexed = indexPendingNotes(context, searchIndexBatch, deadline);
    const int indexedLinks = indexed < 0 ? -1 : indexPendingLinks(context, linkSearchIndexBatch);
    // Saved without a notice: the index is not something the screens show.
    const StoreContext::SaveOutcome outcome = context.save();
    if (indexed < 0 || indexedLinks < 0 || outcome.error) {
        // The notes stay marked (and found by scanning) and the batch is
        // tried again later, without waiting for a save.
        qCWarning(lcMain, "search index batch failed: %s",
                  qUtf8Printable(outcome.error ? outcome.error->description : QStringLiteral("write failed")));
        retrySearchIndexingLater();
        return;
    }
    m_indexingFailures = 0;
    if (indexed == searchIndexBatch || (indexed > 0 && deadline.hasExpired()) ||
        indexedLinks == linkSearchIndexBatch) {
        scheduleSearchIndexing();
        return;
    }
    // Caught up: what deleted and changed notes left in the indexes, then
    // the pages that frees, go back a step per block, so that a save of the
    // screens never waits long for the write lock.
    const Upkeep upkeep = upkeepStep(context);
    if (upkeep == Upkeep::failed) {
        retrySearchIndexingLater();
        return;
    }
    if (upkeep == Upkeep::moreLeft) {
        scheduleSearchIndexing();
        return;
    }
    // Caught up: the pages this context cached for the index (and for the
    // writes before it) go back, so the process keeps one page cache, the
    // view context's, at its size.
    context.releaseCachedPages();
}

} // namespace tsy
