/*
 * Reads and records the store's owner in the StoreOwner table, and checks whether any account
 * table holds rows, each through the plain select() and write() of a StoreContext. setStoreOwner
 * writes in the context's open transaction, so its delete and insert commit or roll back together
 * with the caller's save.
 */
#include "StoreOwner.h"

#include "Entities.h"

namespace tsy
{

StoreResult<QString> storeOwner(StoreContext &context)
{
    QString owner;
    // With no row, onRow never runs and owner stays a default-constructed QString.
    const StoreResult<int> read = context.select(QStringLiteral("SELECT userId FROM StoreOwner LIMIT 1"), {},
                                                 [&owner](const QSqlQuery &q) { owner = q.value(0).toString(); });
    if (!read)
        return read.error();
    return owner;
}

bool setStoreOwner(StoreContext &context, const QString &userId)
{
    // Deleting every row first keeps the table at one row at most.
    if (context.write(QStringLiteral("DELETE FROM StoreOwner"), {}, QStringLiteral("StoreOwner")) < 0)
        return false;
    // An empty userId skips the insert and answers true, leaving the table empty.
    return userId.isEmpty() || context.write(QStringLiteral("INSERT INTO StoreOwner(userId) VALUES(?)"), {userId},
                                             QStringLiteral("StoreOwner")) >= 0;
}

StoreResult<bool> storeHoldsAccountData(StoreContext &context)
{
    bool any = false;
    // One row holding one boolean: each EXISTS stops at its table's first row, so the check costs
    // little on large tables.
    const StoreResult<int> read =
        context.select(QStringLiteral("SELECT EXISTS(SELECT 1 FROM Notes) OR EXISTS(SELECT 1 FROM Links) OR "
                                      "EXISTS(SELECT 1 FROM Files) OR EXISTS(SELECT 1 FROM Authors) OR "
                                      "EXISTS(SELECT 1 FROM SyncUpdated) OR EXISTS(SELECT 1 FROM SyncDeleted) OR "
                                      "EXISTS(SELECT 1 FROM SyncStoragePositionsUpdated)"),
                       {}, [&any](const QSqlQuery &q) { any = q.value(0).toBool(); });
    if (!read)
        return read.error();
    return any;
}

} // namespace tsy
