// Applying a large first-sync answer: 10,000, 50,000 and 100,000 of the shared
// benchmark notes (comments of 1-4 KB) with 2 links and 1 attachment each,
// taking turns with a plain SQLite insert of the same rows.
// - The apply (timed from the answer's file to its last write): reads the
//   answer's JSON bytes slice by slice and writes each slice of 500 notes
//   on the background context in a transaction of its own: the folded and
//   sort-key title columns made, 100 rows per upsert statement, the stored
//   keys of each batch looked up for the change notice, the attachments and
//   links the answer dropped removed, notes and links marked for the search
//   indexer by the store's triggers.
// - The plain insert: the same rows, already made (derived columns included)
//   and turned to UTF-8 before the clock starts, inserted by one prepared
//   statement per table in one transaction, into a store of the same tables,
//   unique keys and indexes (the titles' index included) but no triggers and
//   no search index, on a connection set up as the store's are.
// Both sides start every turn from an empty, compacted store (a first sync
// meets a new store), and the background search indexer is paused while
// they take turns, so neither side is slowed by the other's leftover work.
// Prints, per size, both medians and their ratio (goal: the apply within 3x
// the plain insert), one apply with the indexer not paused (as a first sync
// runs), the storage list's refresh on the view context when the store
// announces the change (goal: under 50 ms), the store's size in use beside
// its text's (goal: at most 2.5x; the free pages the file keeps apart), the
// search indexer's rate once it is let go over the applied notes and links,
// and the store's size beside its text's after a mix of edits and deletions,
// without and with the search indexes' upkeep.

#include "BenchMedian.h"
#include "BenchSyncAnswer.h"
#include "BenchText.h"
#include "api/SyncWire.h"
#include "api/SyncWireAnswer.h"
#include "browser/NoteRowLayout.h"
#include "store/Entities.h"
#include "store/LiveListModel.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/StoreSchema.h"
#include "sync/ApplySyncedNotes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <variant>
#include <vector>

using namespace tsy;
using bench::median;

namespace
{

const std::vector<int> sizes = {10000, 50000, 100000};

// The answer's JSON bytes for `count` notes, made once per size.
const QByteArray &answerBytes(int count)
{
    static std::map<int, QByteArray> made;
    auto found = made.find(count);
    if (found == made.end())
        found = made.emplace(count, tsy::bench::benchSyncAnswerJson(count)).first;
    return found->second;
}

// A store file's pages in use and free pages, in bytes.
struct StoreSize {
    qint64 used = 0, free = 0;
};

// Figures of one size, for the summary.
struct SizeFigures {
    std::vector<double> applySeconds, rawSeconds, refreshSeconds;
    double applyIndexerFree = 0;   // s, one apply with the indexer not paused, as a first sync meets it
    double searchWhileWaiting = 0; // ms, every note of the answer waiting for the index
    double indexCatchUp = 0;       // s from letting the indexer go until every note is indexed
    std::vector<double> searchIndexed;
    StoreSize store;
    qint64 textBytes = 0;
    // After a mix of edits and deletions: the store once the indexer took
    // the old entries out, without and with the indexes' upkeep.
    StoreSize mixedKept, mixedUpkept;
    qint64 mixedTextBytes = 0;
    double upkeepSeconds = 0;
};
std::mutex figuresMutex;
std::map<int, SizeFigures> figures;

// The storage list refresh that follows an apply: what the storage screen's
// list models read on the main thread when the store announces the change
// (its pinned notes, and the first batch of the other first-level notes,
// their texts cut as its rows show them).
std::atomic<bool> refreshDone = false;

void refreshStorageLists(int count)
{
    QElapsedTimer timer;
    timer.start();
    PersistenceController &store = PersistenceController::shared();
    const TextCut cut = noteRowTextCut(ItemNoteType::storage);
    LiveListModel pinned(store, LiveQuery<Notes>::of(pinnedNotesFetchRequest()).cuttingTexts(cut).inBatchesOf(100000));
    LiveListModel storage(store, LiveQuery<Notes>::of(storageNotesFetchRequest()).cuttingTexts(cut).inBatchesOf(200));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (storage.rowCount() != std::min(200, count / 10))
        std::fprintf(stderr, "the storage list refresh read the wrong rows\n");
    {
        std::lock_guard lock(figuresMutex);
        figures[count].refreshSeconds.push_back(seconds);
    }
    refreshDone = true;
}

// Empties the store's note tables and search indexes and compacts the file,
// as a new store is. (Notes taken out of the search index leave their
// entries behind until the index merges them, and compacting the file keeps
// them: the index of a run's earlier, larger store would count in the size
// of the next.)
void emptyStore()
{
    PersistenceController::shared().performAndWait([](StoreContext &context) {
        for (const char *table : {"Notes", "Links", "Files", "Thumbs", "SyncUpdated", "SyncDeleted"})
            context.write(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)), {}, QLatin1String(table));
        context.write(QStringLiteral("DELETE FROM %1").arg(QLatin1String(notesSearchForget)), {},
                      QLatin1String(notesSearchForget));
        for (const char *index : {notesSearchIndex, notesTitleSearchIndex, linksSearchIndex})
            context.write(QStringLiteral("INSERT INTO %1(%1) VALUES('delete-all')").arg(QLatin1String(index)), {},
                          QLatin1String(index));
        PersistenceController::shared().saveContextBackground();
        context.select(QStringLiteral("VACUUM"), {}, [](const QSqlQuery &) {});
        context.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [](const QSqlQuery &) {});
    });
}

qint64 pendingForIndex()
{
    return PersistenceController::shared().performAndWait(
        [](StoreContext &context) { return pendingSearchIndexCount(context).value(); });
}

// The answer as the sync receives it: a file of its bytes, taken over by
// the reader (a copy of the one written once per size).
DownloadedFile answerFile(int count)
{
    static std::map<int, QString> written;
    const QString folder = DownloadedFile::landingFolder();
    if (!written.count(count)) {
        const QString path = folder + QStringLiteral("/answer-%1.json").arg(count);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(answerBytes(count)) != answerBytes(count).size())
            std::fprintf(stderr, "cannot write the answer's file\n");
        written[count] = path;
    }
    const QString copy = folder + QStringLiteral("/received.json");
    QFile::remove(copy);
    QFile::copy(written[count], copy);
    return DownloadedFile(copy);
}

// One apply of the answer into an empty store: the reading and the writes
// are timed; the list refresh that follows is not.
double timedApply(int count)
{
    emptyStore();
    DownloadedFile received = answerFile(count);
    QElapsedTimer timer;
    timer.start();
    JsonResult<SyncAnswer> answer = SyncAnswer::read(std::move(received));
    Result<QStringList> applied =
        answer.value ? insertSyncedNotes(*answer.value, MarkerSnapshot{}) : Result<QStringList>(TsyError::undefined);
    answer = {};
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!applied)
        std::fprintf(stderr, "the apply failed\n");
    // The change notification of the last save reaches the main thread.
    refreshDone = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [count] { refreshStorageLists(count); }, Qt::QueuedConnection);
    while (!refreshDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return seconds;
}

// The rows the apply writes (attributes and derived columns), as SQLite binds them.
struct Bound {
    std::vector<std::variant<QByteArray, qint64>> values;
};

template <class Row> void appendBound(std::vector<Bound> &out, const Row &row)
{
    Bound b;
    for (const QVariant &v : storedetail::writtenValues(row)) {
        if (v.typeId() == QMetaType::QString)
            b.values.emplace_back(v.toString().toUtf8());
        else
            b.values.emplace_back(v.toLongLong());
    }
    out.push_back(std::move(b));
}

struct RawRows {
    std::vector<Bound> notes, links, files;
    qint64 textBytes = 0; // UTF-8 bytes of the notes', links' and attachments' texts
};

RawRows rawRows(int count)
{
    RawRows rows;
    for (const SyncNotes &n : tsy::bench::benchSyncNotes(count)) {
        Notes note;
        note.postId = n.idPost;
        note.comment = n.comment;
        note.idParent = n.idParent;
        note.idPostStatus = n.idPostStatus;
        note.isOnWorkroomFirstLevel = n.isOnWorkroomFirstLevel;
        note.isOnChannelFirstLevel = n.isOnChannelFirstLevel;
        note.isPublic = n.isPublic;
        note.privateComment = n.privateComment;
        note.title = n.title;
        note.tsCreated = n.tsCreated;
        note.tsPublic = n.tsPublic;
        note.tsSaved = n.tsSaved;
        note.tsShared = n.tsShared;
        appendBound(rows.notes, note);
        rows.textBytes += n.title.toUtf8().size() + n.comment.toUtf8().size() + n.privateComment.toUtf8().size();
        for (const SyncNoteLinks &l : *n.links) {
            appendBound(rows.links, Links{0, l.linkId, l.linkUrl, n.idPost, l.linkTitle, l.tsCreated});
            rows.textBytes += l.linkUrl.toUtf8().size() + l.linkTitle.toUtf8().size();
        }
        for (const SyncNoteFiles &f : *n.files) {
            appendBound(rows.files, Files{0, f.idFile, f.fileName, f.fileSize, n.idPost, f.tsCreated, "s3", "", 0});
            rows.textBytes += f.fileName.toUtf8().size();
        }
    }
    return rows;
}

template <class Row> QByteArray rawInsertSql()
{
    const QStringList &columns = storedetail::writtenColumns<Row>();
    return (QStringLiteral("INSERT INTO ") + QLatin1String(Row::entityName) + QLatin1Char('(') +
            columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES(") +
            QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'))
        .toUtf8();
}

bool insertAll(sqlite3 *db, const QByteArray &sql, const std::vector<Bound> &rows)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    for (const Bound &row : rows) {
        for (size_t i = 0; i < row.values.size(); ++i) {
            if (const auto *text = std::get_if<QByteArray>(&row.values[i]))
                sqlite3_bind_text(statement, int(i + 1), text->constData(), int(text->size()), SQLITE_STATIC);
            else
                sqlite3_bind_int64(statement, int(i + 1), std::get<qint64>(row.values[i]));
        }
        ok = ok && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return ok;
}

// The baseline: a store file of the same tables and indexes but no search
// index, the same rows inserted with prepared statements in one transaction.
struct RawStore {
    QString path;
    sqlite3 *db = nullptr;
    RawRows rows;

    bool open(int count)
    {
        path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-raw.sqlite"));
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        {
            QSqlDatabase schema = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-schema"));
            schema.setDatabaseName(path);
            StoreError error;
            if (!schema.open() || !QSqlQuery(schema).exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL")) ||
                !registerStoreFunctions(schema, &error) || !createStoreSchema(QStringLiteral("raw-schema"), &error))
                return false;
            // The plain insert keeps no search index: its triggers and index tables go.
            QStringList drops;
            QSqlQuery list(schema);
            list.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type = 'trigger' OR "
                                     "(type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%')"));
            while (list.next())
                drops << QStringLiteral("DROP %1 IF EXISTS %2")
                             .arg(list.value(0).toString().toUpper(), list.value(1).toString());
            list.finish();
            for (const QString &drop : drops)
                QSqlQuery(schema).exec(drop);
            schema.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw-schema"));
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        // As the store's connections are set up.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=0; "
                     "PRAGMA cache_size=-65536;",
                     nullptr, nullptr, nullptr);
        rows = rawRows(count);
        return true;
    }
    ~RawStore() { sqlite3_close(db); }

    double timedInsert()
    {
        sqlite3_exec(db,
                     "DELETE FROM Notes; DELETE FROM Links; DELETE FROM Files; VACUUM; "
                     "PRAGMA wal_checkpoint(TRUNCATE);",
                     nullptr, nullptr, nullptr);
        QElapsedTimer timer;
        timer.start();
        bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && insertAll(db, rawInsertSql<Notes>(), rows.notes);
        ok = ok && insertAll(db, rawInsertSql<Files>(), rows.files);
        ok = ok && insertAll(db, rawInsertSql<Links>(), rows.links);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!ok)
            std::fprintf(stderr, "the raw insert failed: %s\n", sqlite3_errmsg(db));
        return seconds;
    }
};

// The apply and its baseline take turns (in alternating order), so that a
// machine growing slower or faster during the run moves both alike and the
// ratio stays honest. The indexer waits meanwhile: its work on the notes of
// one apply would otherwise slow the insert that follows.
void BM_ApplyBesideRawInsert(benchmark::State &state)
{
    const int count = int(state.range(0));
    RawStore raw;
    if (!raw.open(count)) {
        state.SkipWithError("cannot create the raw store");
        return;
    }
    while (pendingForIndex() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PersistenceController::shared().pauseSearchIndexing(true);
    int turn = 0;
    for (auto _ : state) {
        double applied = 0, inserted = 0;
        if (turn++ % 2 == 0) {
            applied = timedApply(count);
            inserted = raw.timedInsert();
        } else {
            inserted = raw.timedInsert();
            applied = timedApply(count);
        }
        state.SetIterationTime(applied);
        std::lock_guard lock(figuresMutex);
        figures[count].applySeconds.push_back(applied);
        figures[count].rawSeconds.push_back(inserted);
    }
    PersistenceController::shared().pauseSearchIndexing(false);
    std::lock_guard lock(figuresMutex);
    figures[count].textBytes = raw.rows.textBytes;
    state.counters["notes/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ApplyBesideRawInsert)->Arg(10000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyBesideRawInsert)->Arg(50000)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyBesideRawInsert)->Arg(100000)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// The store's size with the answer applied, its write-ahead log folded in:
// the pages in use, and apart from them the free pages the file keeps
// (a file that held a larger store before keeps its pages for reuse).
StoreSize storeSize()
{
    return PersistenceController::shared().performAndWait([](StoreContext &context) {
        const qint64 fileBytes = tsy::bench::storeFileBytes(context);
        qint64 freePages = 0, pageSize = 0;
        context.select(QStringLiteral("PRAGMA freelist_count"), {},
                       [&](const QSqlQuery &q) { freePages = q.value(0).toLongLong(); });
        context.select(QStringLiteral("PRAGMA page_size"), {},
                       [&](const QSqlQuery &q) { pageSize = q.value(0).toLongLong(); });
        return StoreSize{fileBytes - freePages * pageSize, freePages * pageSize};
    });
}

// The storage screen's list search on the main thread, in ms.
double timedListSearch()
{
    double ms = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&ms] {
            QElapsedTimer timer;
            timer.start();
            const auto found = getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("lér"));
            ms = timer.nsecsElapsed() / 1e6;
            benchmark::DoNotOptimize(found);
        },
        Qt::BlockingQueuedConnection);
    return ms;
}

// One more apply with the indexer held back, the search at once (every note
// waiting for the index), then the indexer let go: the time it takes to
// catch up, the search once it has, and the store's size.
void measureSearchIndex(int count)
{
    SizeFigures measured;
    // An apply with the indexer free to run, as in a first sync, from an
    // empty store with nothing waiting for the index.
    PersistenceController::shared().pauseSearchIndexing(true);
    emptyStore();
    PersistenceController::shared().pauseSearchIndexing(false);
    measured.applyIndexerFree = timedApply(count);
    PersistenceController::shared().pauseSearchIndexing(true);
    timedApply(count);
    measured.searchWhileWaiting = timedListSearch();
    QElapsedTimer clock;
    clock.start();
    PersistenceController::shared().pauseSearchIndexing(false);
    while (pendingForIndex() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    measured.indexCatchUp = clock.nsecsElapsed() / 1e9;
    for (int i = 0; i < 11; ++i)
        measured.searchIndexed.push_back(timedListSearch());
    measured.store = storeSize();
    std::lock_guard lock(figuresMutex);
    SizeFigures &f = figures[count];
    f.applyIndexerFree = measured.applyIndexerFree;
    f.searchWhileWaiting = measured.searchWhileWaiting;
    f.indexCatchUp = measured.indexCatchUp;
    f.searchIndexed = measured.searchIndexed;
    f.store = measured.store;
}

// The UTF-8 bytes of the texts the store holds, counted as rawRows() counts them.
qint64 storedTextBytes(StoreContext &context)
{
    qint64 bytes = 0;
    context.select(
        QStringLiteral("SELECT (SELECT total(length(CAST(title AS BLOB)) + length(CAST(comment AS BLOB)) + "
                       "length(CAST(privateComment AS BLOB))) FROM Notes) + (SELECT total(length(CAST(linkUrl AS "
                       "BLOB)) + length(CAST(title AS BLOB))) FROM Links) + (SELECT "
                       "total(length(CAST(fileName AS BLOB))) FROM Files)"),
        {}, [&bytes](const QSqlQuery &q) { bytes = q.value(0).toLongLong(); });
    return bytes;
}

bool upkeepDone()
{
    return PersistenceController::shared().performAndWait([](StoreContext &context) {
        qint64 freePages = 0;
        context.select(QStringLiteral("PRAGMA freelist_count"), {},
                       [&](const QSqlQuery &q) { freePages = q.value(0).toLongLong(); });
        return pendingSearchIndexCount(context).value() == 0 && !searchIndexCompactionDue(context).value() &&
               freePages <= freePagesPerStep / 4;
    });
}

// The applied store meets a user's and other devices' changes: a fifth of
// its notes rewritten, half deleted for good (with their links and
// attachments) and a fifth moved to the bin. The store's size once the
// indexer took the old entries out without the indexes' upkeep (as the
// indexer alone left them), then once the upkeep is done.
void measureAfterMix(int count)
{
    PersistenceController &store = PersistenceController::shared();
    store.pauseSearchIndexing(true);
    const int rewritten = count / 5, deleted = count / 2, binned = count / 5;
    store.performAndWait([&](StoreContext &context) {
        const auto run = [&context](const QString &sql, const QVariantList &arguments, const char *entity) {
            if (context.write(sql, arguments, QLatin1String(entity)) < 0)
                std::fprintf(stderr, "a change of the mix failed\n");
        };
        const QString range = QStringLiteral("(SELECT rowid FROM Notes ORDER BY rowid LIMIT ? OFFSET ?)");
        run(QStringLiteral("UPDATE Notes SET comment = substr(comment, 40) || substr(comment, 1, 39) || ' edited' "
                           "WHERE rowid IN ") +
                range,
            {rewritten, 0}, "Notes");
        for (const char *attached : {"Links", "Files"})
            run(QStringLiteral("DELETE FROM %1 WHERE postId IN (SELECT postId FROM Notes WHERE rowid IN ")
                        .arg(QLatin1String(attached)) +
                    range + QLatin1Char(')'),
                {deleted, rewritten}, attached);
        run(QStringLiteral("DELETE FROM Notes WHERE rowid IN ") + range, {deleted, rewritten}, "Notes");
        run(QStringLiteral("UPDATE Notes SET idPostStatus = ?, isOnWorkroomFirstLevel = 0 WHERE rowid IN ") + range,
            {PostStatus::inBin, binned, rewritten}, "Notes");
        PersistenceController::shared().saveContextBackground();
        // The indexer's own work, as it was before the upkeep.
        while (indexPendingNotes(context, 1000) > 0)
            context.save();
        context.save();
        context.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [](const QSqlQuery &) {});
    });
    const StoreSize kept = storeSize();
    QElapsedTimer clock;
    clock.start();
    store.pauseSearchIndexing(false);
    while (!upkeepDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double upkeep = clock.nsecsElapsed() / 1e9;
    const StoreSize upkept = storeSize();
    const qint64 textBytes = store.performAndWait([](StoreContext &context) { return storedTextBytes(context); });
    std::lock_guard lock(figuresMutex);
    SizeFigures &f = figures[count];
    f.mixedKept = kept;
    f.mixedUpkept = upkept;
    f.mixedTextBytes = textBytes;
    f.upkeepSeconds = upkeep;
}

void printSize(int count, const SizeFigures &f)
{
    const double apply = median(f.applySeconds), raw = median(f.rawSeconds);
    std::printf("\n%d notes, %.1f MB of JSON\n", count, answerBytes(count).size() / 1e6);
    std::printf("  apply (parse included):        median %8.1f ms  %9.0f notes/s\n", apply * 1e3, count / apply);
    std::printf("  plain insert, no search index: median %8.1f ms  %9.0f notes/s\n", raw * 1e3, count / raw);
    std::printf("  ratio apply / plain insert:    %.2f (goal <= 3)\n", raw > 0 ? apply / raw : 0.0);
    std::printf("  apply with the search indexer not paused (as a first sync runs): %.1f ms, once\n",
                f.applyIndexerFree * 1e3);
    std::printf("  storage list refresh:          median %8.1f ms (goal < 50)\n", median(f.refreshSeconds) * 1e3);
    std::printf("  store %.1f MB in use for %.1f MB of text: %.2fx (goal <= 2.5); %.1f MB of free pages beside\n",
                f.store.used / 1e6, f.textBytes / 1e6, f.textBytes > 0 ? double(f.store.used) / f.textBytes : 0.0,
                f.store.free / 1e6);
    std::printf("  list search right after the apply (every note waiting for the search index): %.1f ms\n",
                f.searchWhileWaiting);
    std::printf("  search indexer: caught up in %.1f s, %.0f notes/s with their links (in the background)\n",
                f.indexCatchUp, f.indexCatchUp > 0 ? count / f.indexCatchUp : 0.0);
    std::printf("  list search once indexed: median %.2f ms (goal < 20)\n", median(f.searchIndexed));
    if (f.mixedTextBytes > 0) {
        const auto ratio = [&f](const StoreSize &size) { return double(size.used) / f.mixedTextBytes; };
        std::printf("  after a fifth rewritten, half deleted for good, a fifth moved to the bin (%.1f MB of text):\n",
                    f.mixedTextBytes / 1e6);
        std::printf("    old entries taken out, no upkeep: %.1f MB in use, %.2fx; %.1f MB of free pages beside\n",
                    f.mixedKept.used / 1e6, ratio(f.mixedKept), f.mixedKept.free / 1e6);
        std::printf("    upkeep done (%.1f s, background): %.1f MB in use, %.2fx (goal <= 2.5); %.1f MB of free "
                    "pages beside\n",
                    f.upkeepSeconds, f.mixedUpkept.used / 1e6, ratio(f.mixedUpkept), f.mixedUpkept.free / 1e6);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The store and settings of this run live in a folder of their own.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tsy-bench-XXXXXX"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("QT_LOGGING_RULES", "app.tessary.main.debug=false");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PersistenceController::shared(); // opened on the main thread, as the app does

    // The store's background work is waited for off the main thread; the
    // main thread runs the event loop that delivers the change notifications.
    std::thread runner([&app] {
        benchmark::RunSpecifiedBenchmarks();
        for (const int count : sizes) {
            if (figures.count(count)) {
                measureSearchIndex(count);
                measureAfterMix(count);
            }
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    benchmark::Shutdown();

    for (const auto &[count, f] : figures)
        printSize(count, f);
    return 0;
}
