#pragma once

#include <QString>

struct sqlite3;

namespace tsy
{

// The SQLite handle under the named Qt connection, or null: for what only
// SQLite's own interface offers (functions, a value's size, hooks).
sqlite3 *sqliteHandleOf(const QString &connectionName);

} // namespace tsy
