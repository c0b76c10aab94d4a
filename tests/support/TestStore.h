#pragma once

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

} // namespace tsy
