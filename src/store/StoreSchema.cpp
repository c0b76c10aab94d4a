#include "StoreSchema.h"

#include "Entities.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tsy {

namespace {

// Column type of a member: text or integer.
QString columnType(const QString &) { return QStringLiteral("TEXT NOT NULL DEFAULT ''"); }
QString columnType(qint16) { return QStringLiteral("INTEGER NOT NULL DEFAULT 0"); }
QString columnType(qint64) { return QStringLiteral("INTEGER NOT NULL DEFAULT 0"); }

template <class Row> QString createTableSql()
{
    QStringList columns;
    Row row;
    Row::visit(row, [&](const char *name, const auto &member) {
        columns << QString::fromLatin1(name) + QLatin1Char(' ') + columnType(member);
    });
    if constexpr (storedetail::HasDerivedColumns<Row>)
        row.visitDerived([&](const char *name, const QString &) {
            columns << QString::fromLatin1(name) + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
        });
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QString::fromLatin1(Row::entityName) +
           QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <class Row> QStringList uniqueIndexSql()
{
    if constexpr (Row::uniqueKey == nullptr) {
        return {};
    } else {
        const QString table = QString::fromLatin1(Row::entityName);
        const QString key = QString::fromLatin1(Row::uniqueKey);
        return {QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_%2 ON %1(%2)").arg(table, key)};
    }
}

QString indexSql(const char *table, const char *column)
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1_%2 ON %1(%2)")
        .arg(QLatin1String(table), QLatin1String(column));
}

QStringList schemaStatements()
{
    QStringList sql;
    auto add = [&sql]<class Row>() {
        sql << createTableSql<Row>();
        sql << uniqueIndexSql<Row>();
    };
    add.operator()<Notes>();
    add.operator()<Links>();
    add.operator()<Files>();
    add.operator()<Thumbs>();
    add.operator()<Authors>();
    add.operator()<Avas>();
    add.operator()<SyncUpdated>();
    add.operator()<SyncStoragePositionsUpdated>();
    add.operator()<SyncDeleted>();
    add.operator()<QueueDeleteS3File>();
    add.operator()<Queue>();
    // The other ids that fetches filter by.
    sql << indexSql("Notes", "idParent") << indexSql("Notes", "storagePosition")
        << indexSql("Notes", "idPostStatus") << indexSql("Links", "postId") << indexSql("Files", "postId")
        << indexSql("SyncUpdated", "postId") << indexSql("SyncStoragePositionsUpdated", "postId")
        << indexSql("SyncDeleted", "postId") << indexSql("QueueDeleteS3File", "fileId");
    return sql;
}

} // namespace

bool createStoreSchema(const QString &connectionName, StoreError *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery q(db);
    auto run = [&](const QString &statement) {
        if (q.exec(statement))
            return true;
        *error = {q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText(),
                  QStringLiteral("{statement: %1}").arg(statement)};
        return false;
    };
    if (!run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    for (const QString &statement : schemaStatements()) {
        if (!run(statement)) {
            q.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (!run(QStringLiteral("PRAGMA user_version = %1").arg(storeSchemaVersion)) || !run(QStringLiteral("COMMIT"))) {
        q.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

} // namespace tsy
