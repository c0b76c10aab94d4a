// Applying a large sync answer: 10,000 notes with 2 links and 1 attachment
// each and comments of 1-4 KB, read from the answer's JSON bytes and written
// to the store on the background context, taking turns with a plain SQLite
// insert of the same rows in one transaction into a store of the same tables
// and indexes without the search index. Also times the storage list's
// refresh on the view context when the store announces the change. Prints
// the medians, their ratio (goal: the apply within 3x the plain insert), the
// refresh (goal: under 50 ms) and the store's size beside its text's
// (goal: at most 2.5x).

#include "BenchText.h"
#include "api/SyncWire.h"
#include "store/Entities.h"
#include "store/NoteReads.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"
#include "store/StoreSchema.h"
#include "sync/ApplySyncedNotes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <variant>
#include <vector>

using namespace tsy;

namespace
{

constexpr int noteCount = 10000;

QString randomText(QRandomGenerator &rng, int length)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz abcdeeiiooaéèüöçñ ");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += letters[rng.bounded(int(letters.size()))];
    return text;
}

// The answer's JSON bytes, made once.
const QByteArray &answerBytes()
{
    static const QByteArray bytes = [] {
        QRandomGenerator rng(7);
        QJsonArray notes;
        for (int i = 0; i < noteCount; ++i) {
            const QString id = QStringLiteral("u1abcdefgh_%1").arg(i, 10, 10, QLatin1Char('0'));
            QJsonArray links, files;
            for (int k = 0; k < 2; ++k)
                links.append(QJsonObject{{"id_link", id + QStringLiteral("L%1").arg(k)},
                                         {"ts_created", 1700000000000LL + i},
                                         {"link_url", QStringLiteral("https://example.org/") + randomText(rng, 20)},
                                         {"link_title", randomText(rng, 24)}});
            files.append(QJsonObject{{"id_file", id + QStringLiteral("F")},
                                     {"ts_created", 1700000000000LL + i},
                                     {"file_name", randomText(rng, 12) + QStringLiteral(".png")},
                                     {"file_size", 1000 + i}});
            notes.append(QJsonObject{{"id_post", id},
                                     {"ts_created", 1700000000000LL + i},
                                     {"title", randomText(rng, 12 + rng.bounded(40))},
                                     {"comment", randomText(rng, 1024 + rng.bounded(3072))},
                                     {"is_public", 0},
                                     {"ts_public", 0},
                                     {"ts_shared", 0},
                                     {"ts_saved", 1700000000000LL + i},
                                     {"id_post_status", 1},
                                     {"private_comment", randomText(rng, rng.bounded(200))},
                                     {"id_parent", ""},
                                     {"is_on_workroom_1st_lvl", i % 10 == 0 ? 1 : 0},
                                     {"is_on_channel_1st_lvl", 0},
                                     {"links", links},
                                     {"files", files}});
        }
        return QJsonDocument(QJsonObject{{"ts_sync", 1800000000000LL},
                                         {"notes_deleted", ""},
                                         {"notes_updated", notes},
                                         {"notes_authors", QJsonArray()},
                                         {"notes_storage_positions_updated", QJsonArray()}})
            .toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

// Durations of each measured iteration, for the summary.
std::mutex samplesMutex;
std::vector<double> applySeconds, rawSeconds, refreshSeconds;

// The storage list refresh that follows an apply: what the storage screen's
// list models do on the main thread when the store announces the change
// (both lists refetched on the view context).
std::atomic<bool> refreshDone = false;

void refreshStorageLists()
{
    QElapsedTimer timer;
    timer.start();
    StoreContext &view = PersistenceController::shared().viewContext();
    const auto storage = storageNotesFetchRequest().fetch(view);
    const auto pinned = pinnedNotesFetchRequest().fetch(view);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!storage || !pinned || storage.value().size() != noteCount / 10)
        std::fprintf(stderr, "the storage list refresh read the wrong rows\n");
    {
        std::lock_guard lock(samplesMutex);
        refreshSeconds.push_back(seconds);
    }
    refreshDone = true;
}

void emptyStoreTables()
{
    PersistenceController::shared().performAndWait([](StoreContext &context) {
        for (const char *table : {"Notes", "Links", "Files", "Thumbs", "SyncUpdated", "SyncDeleted"})
            context.write(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)), {}, QLatin1String(table));
        PersistenceController::shared().saveContextBackground();
        context.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [](const QSqlQuery &) {});
    });
}

// One apply of the answer into an empty store: the parse and the writes are
// timed; freeing the result and the list refresh that follows are not.
double timedApply()
{
    emptyStoreTables();
    const QByteArray &bytes = answerBytes();
    QElapsedTimer timer;
    timer.start();
    JsonResult<RespSyncedNotes> answer = decodeJson<RespSyncedNotes>(bytes);
    Result<QStringList> applied = insertSyncedNotes(*answer.value, MarkerSnapshot{});
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!applied)
        std::fprintf(stderr, "the apply failed\n");
    // The change notification of the last save reaches the main thread.
    refreshDone = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &refreshStorageLists, Qt::QueuedConnection);
    while (!refreshDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return seconds;
}

// The same rows as the apply writes (attributes and folded copies), bound
// with prepared statements and inserted in one transaction.
struct RawRows {
    QList<Notes> notes;
    QList<Links> links;
    QList<Files> files;
};

RawRows rawRows()
{
    const JsonResult<RespSyncedNotes> decoded = decodeJson<RespSyncedNotes>(answerBytes());
    QList<SyncNotes> notes;
    if (decoded.value && decoded.value->syncNotesUpdated)
        notes = *decoded.value->syncNotesUpdated;
    RawRows rows;
    for (const SyncNotes &n : notes) {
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
        rows.notes << note;
        for (const SyncNoteLinks &l : *n.links)
            rows.links << Links{0, l.linkId, l.linkUrl, n.idPost, l.linkTitle, l.tsCreated};
        for (const SyncNoteFiles &f : *n.files)
            rows.files << Files{0, f.idFile, f.fileName, f.fileSize, n.idPost, f.tsCreated, "s3", "", 0};
    }
    return rows;
}

// Column values as SQLite binds them, in the store's column order.
struct Bound {
    std::vector<std::variant<QByteArray, qint64>> values;
};

template <class Row> std::vector<Bound> boundRows(const QList<Row> &rows)
{
    std::vector<Bound> out;
    out.reserve(rows.size());
    for (const Row &row : rows) {
        Bound b;
        for (const QVariant &v : storedetail::writtenValues(row)) {
            if (v.typeId() == QMetaType::QString)
                b.values.emplace_back(v.toString().toUtf8());
            else
                b.values.emplace_back(v.toLongLong());
        }
        out.push_back(std::move(b));
    }
    return out;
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
    std::vector<Bound> notes, links, files;

    bool open()
    {
        path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-raw.sqlite"));
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        {
            QSqlDatabase schema = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-schema"));
            schema.setDatabaseName(path);
            StoreError error;
            if (!schema.open() || !registerStoreFunctions(schema, &error) ||
                !createStoreSchema(QStringLiteral("raw-schema"), &error))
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
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        const RawRows rows = rawRows();
        notes = boundRows(rows.notes);
        links = boundRows(rows.links);
        files = boundRows(rows.files);
        return true;
    }
    ~RawStore() { sqlite3_close(db); }

    double timedInsert()
    {
        sqlite3_exec(db, "DELETE FROM Notes; DELETE FROM Links; DELETE FROM Files; PRAGMA wal_checkpoint(TRUNCATE);",
                     nullptr, nullptr, nullptr);
        QElapsedTimer timer;
        timer.start();
        bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && insertAll(db, rawInsertSql<Notes>(), notes);
        ok = ok && insertAll(db, rawInsertSql<Files>(), files);
        ok = ok && insertAll(db, rawInsertSql<Links>(), links);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!ok)
            std::fprintf(stderr, "the raw insert failed: %s\n", sqlite3_errmsg(db));
        return seconds;
    }
};

// The apply and its baseline take turns (in alternating order), so that a
// machine growing slower or faster during the run moves both alike and the
// ratio stays honest.
void BM_ApplyBesideRawInsert(benchmark::State &state)
{
    RawStore raw;
    if (!raw.open()) {
        state.SkipWithError("cannot create the raw store");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        double applied = 0, inserted = 0;
        if (turn++ % 2 == 0) {
            applied = timedApply();
            inserted = raw.timedInsert();
        } else {
            inserted = raw.timedInsert();
            applied = timedApply();
        }
        state.SetIterationTime(applied);
        std::lock_guard lock(samplesMutex);
        applySeconds.push_back(applied);
        rawSeconds.push_back(inserted);
    }
    state.counters["notes/s"] = benchmark::Counter(noteCount, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ApplyBesideRawInsert)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// Bytes of UTF-8 text in the answer's notes, links and attachments.
qint64 answerTextBytes()
{
    qint64 bytes = 0;
    const RawRows rows = rawRows();
    for (const Notes &n : rows.notes)
        bytes += n.title.toUtf8().size() + n.comment.toUtf8().size() + n.privateComment.toUtf8().size();
    for (const Links &l : rows.links)
        bytes += l.linkUrl.toUtf8().size() + l.title.toUtf8().size();
    for (const Files &f : rows.files)
        bytes += f.fileName.toUtf8().size();
    return bytes;
}

// The store's size with the answer applied, its write-ahead log folded in.
qint64 storeBytes()
{
    return PersistenceController::shared().performAndWait(
        [](StoreContext &context) { return tsy::bench::storeFileBytes(context); });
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

struct IndexFigures {
    double searchWhileWaiting = 0; // ms, every note of the answer waiting for the index
    double catchUp = 0;            // s from the end of the apply until every note is indexed
    std::vector<double> searchIndexed;
};

// One more apply, then the search at once (every note waiting for the
// index), the time the background indexer takes to catch up, and the search
// once it has.
IndexFigures measureSearchIndex()
{
    IndexFigures figures;
    timedApply();
    QElapsedTimer clock;
    clock.start();
    figures.searchWhileWaiting = timedListSearch();
    auto waiting = [] {
        return PersistenceController::shared().performAndWait(
            [](StoreContext &context) { return pendingSearchIndexCount(context).value(); });
    };
    while (waiting() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    figures.catchUp = clock.nsecsElapsed() / 1e9;
    for (int i = 0; i < 11; ++i)
        figures.searchIndexed.push_back(timedListSearch());
    return figures;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    answerBytes();

    // The store's background work is waited for off the main thread; the
    // main thread runs the event loop that delivers the change notifications.
    qint64 storeSize = 0;
    IndexFigures index;
    std::thread runner([&app, &storeSize, &index] {
        benchmark::RunSpecifiedBenchmarks();
        index = measureSearchIndex();
        storeSize = storeBytes();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    benchmark::Shutdown();

    const double apply = median(applySeconds), raw = median(rawSeconds), refresh = median(refreshSeconds);
    std::printf("\nanswer: %d notes, %.1f MB of JSON\n", noteCount, answerBytes().size() / 1e6);
    std::printf("apply (parse included):        median %8.1f ms  %9.0f notes/s\n", apply * 1e3, noteCount / apply);
    std::printf("plain insert, no search index: median %8.1f ms  %9.0f notes/s\n", raw * 1e3, noteCount / raw);
    std::printf("ratio apply / plain insert:    %.2f (goal <= 3)\n", raw > 0 ? apply / raw : 0.0);
    const qint64 text = answerTextBytes();
    std::printf("store %.1f MB for %.1f MB of text: %.2fx (goal <= 2.5)\n", storeSize / 1e6, text / 1e6,
                text > 0 ? double(storeSize) / text : 0.0);
    std::printf("storage list refresh:    median %8.1f ms (goal < 50)\n", refresh * 1e3);
    std::printf("list search right after the apply (%d notes waiting for the search index): %.1f ms\n", noteCount,
                index.searchWhileWaiting);
    std::printf("search index caught up %.1f s after the apply (%.0f notes/s, in the background)\n", index.catchUp,
                noteCount / index.catchUp);
    std::printf("list search once indexed: median %.2f ms (goal < 20)\n", median(index.searchIndexed));
    return 0;
}
