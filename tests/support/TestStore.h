#pragma once

#include "store/PersistenceController.h"

#include <QSqlDatabase>
#include <QSqlQuery>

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

} // namespace tsy
