#pragma once

#include "store/Entities.h"
#include "store/PersistenceController.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <thread>

// The shared store's view context and its save, for tests that set up and
// read rows directly.
namespace tsy
{

inline StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}
inline void saveContextUi()
{
    PersistenceController::shared().saveContextUi();
}

// Runs one statement on a connection of its own to the shared store's file,
// as another program would.
inline bool rawSql(const QString &statement)
{
    bool ok = false;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(PersistenceController::shared().storePath());
        ok = raw.open() && QSqlQuery(raw).exec(statement);
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ok;
}

// Holds the write lock of the store at `storePath` on a connection of its
// own, as the sync does while it stores a giant note, until release().
class WriteLockHolder
{
  public:
    explicit WriteLockHolder(const QString &storePath)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(storePath);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteLockHolder()
    {
        release();
        QSqlDatabase::removeDatabase(name());
    }
    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

    bool held() const { return m_held; }
    // Runs a write in the held transaction (what the holder stores before it
    // lets go): committed by release().
    bool write(const QString &statement)
    {
        return m_held && QSqlQuery(QSqlDatabase::database(name(), false)).exec(statement);
    }
    // Commits (nothing) and closes: true when the lock was held until now.
    bool release()
    {
        if (!m_held)
            return false;
        m_held = false;
        QSqlDatabase db = QSqlDatabase::database(name(), false);
        const bool committed = QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        db.close();
        return committed;
    }

  private:
    static QString name() { return QStringLiteral("writeLockHolder"); }
    bool m_held = false;
};

// Caps the shared store at the pages it holds, as a full disk leaves it,
// on the background connection (the one the sync writes through): its free
// pages go first, so that any growth is refused with "database or disk is
// full". `false` lifts the cap. Not from inside a background block.
inline bool capStoreGrowth(bool capped)
{
    bool done = false;
    std::thread worker([&] {
        done = PersistenceController::shared().performAndWait([&](StoreContext &context) {
            const auto run = [&](const char *sql) {
                return bool(context.select(QString::fromLatin1(sql), {}, [](const QSqlQuery &) {}));
            };
            // A cap below the store's size leaves it at its size.
            return capped ? run("VACUUM") && run("PRAGMA max_page_count=1") : run("PRAGMA max_page_count=2147483646");
        });
    });
    worker.join();
    return done;
}

// Leaves the shared store no room for another change marker, as a full disk
// would: it is capped on both connections, and the marker tables take
// markers of a note that does not exist until the store refuses one more.
// Every write the user starts leaves a marker, so each is refused whole.
// `false` lifts the cap and removes those markers. Main thread.
inline bool leaveStoreNoRoom(bool noRoom)
{
    StoreContext &view = viewContext();
    const QString filler = QStringLiteral("~no-room");
    const auto setCap = [&](const char *sql) {
        return bool(view.select(QString::fromLatin1(sql), {}, [](const QSqlQuery &) {}));
    };
    if (!noRoom) {
        const bool lifted = capStoreGrowth(false) && setCap("PRAGMA max_page_count=2147483646");
        view.removeWhere<SyncUpdated>(Predicate::equals("postId", filler));
        view.removeWhere<SyncStoragePositionsUpdated>(Predicate::equals("postId", filler));
        view.removeWhere<SyncDeleted>(Predicate::equals("postId", filler));
        return lifted && PersistenceController::shared().saveContextUi();
    }
    if (!capStoreGrowth(true) || !setCap("PRAGMA max_page_count=1"))
        return false;
    const auto fill = [&](auto row) {
        row.postId = filler;
        for (int i = 0; i < 1000000; ++i) {
            auto marker = row;
            view.insert(marker);
            if (!PersistenceController::shared().saveContextUi())
                return true;
        }
        return false;
    };
    return fill(SyncUpdated{}) && fill(SyncStoragePositionsUpdated{}) && fill(SyncDeleted{});
}

} // namespace tsy
