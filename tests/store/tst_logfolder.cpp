#include "store/LogFolder.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace tsy;

namespace
{

constexpr int pageSize = 4096;
constexpr int rowBytes = 16000; // a transaction writes a few pages

// A store file in write-ahead log mode and its writing connection.
struct Writer {
    QTemporaryDir folder;
    QByteArray path = folder.filePath(QStringLiteral("store.sqlite")).toUtf8();
    sqlite3 *db = nullptr;

    Writer()
    {
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        run("PRAGMA page_size=4096; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
            "CREATE TABLE Rows (data BLOB)");
    }
    ~Writer() { sqlite3_close(db); }

    bool run(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool insertRow() { return run("INSERT INTO Rows VALUES (randomblob(16000))"); }
    qint64 logBytes() const { return QFileInfo(QString::fromUtf8(path) + QStringLiteral("-wal")).size(); }

    // The rows the store file holds, read without its log.
    qint64 rowsInFile() const
    {
        sqlite3 *file = nullptr;
        qint64 rows = -1;
        const QByteArray uri = "file:" + path + "?immutable=1";
        if (sqlite3_open_v2(uri.constData(), &file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            sqlite3_stmt *count = nullptr;
            if (sqlite3_prepare_v2(file, "SELECT count(*) FROM Rows", -1, &count, nullptr) == SQLITE_OK &&
                sqlite3_step(count) == SQLITE_ROW)
                rows = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        sqlite3_close(file);
        return rows;
    }
};

} // namespace

class TestLogFolder : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    // The writer never folds below the cap: what reaches the store file was
    // folded beside it, each fold taking every transaction committed before
    // it was asked for.
    void foldsBesideTheWriterReachTheStoreFile()
    {
        Writer writer;
        constexpr int rows = 200;
        {
            LogFolder folder(writer.path.constData(), 8, 1'000'000);
            QVERIFY(folder.attach(writer.db));
            for (int i = 0; i < rows; ++i)
                QVERIFY(writer.insertRow());
            folder.detach(); // waits for the fold under way
        }
        // A fold is asked for at least every two transactions of this size.
        QVERIFY2(writer.rowsInFile() >= rows - 2, qPrintable(QString::number(writer.rowsInFile())));
        QVERIFY(writer.logBytes() > 0);
    }

    // However far the folds beside lag, the log starts over once it holds the
    // cap: it never grows past the cap and one transaction.
    void theLogStartsOverAtTheCap()
    {
        Writer writer;
        constexpr int capPages = 64;
        constexpr int rows = 300;
        LogFolder folder(writer.path.constData(), 1'000'000, capPages);
        QVERIFY(folder.attach(writer.db));
        qint64 largest = 0;
        for (int i = 0; i < rows; ++i) {
            QVERIFY(writer.insertRow());
            largest = std::max(largest, writer.logBytes());
        }
        const qint64 pagesPerRow = rowBytes / pageSize + 4; // its overflow pages, its leaf, a split, page 1
        QVERIFY2(largest <= 32 + (capPages + pagesPerRow) * (pageSize + 24), qPrintable(QString::number(largest)));
        QVERIFY(writer.rowsInFile() > 0);
    }
};

QTEST_GUILESS_MAIN(TestLogFolder)
#include "tst_logfolder.moc"
