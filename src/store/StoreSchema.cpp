#include "StoreSchema.h"

#include "Entities.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tsy
{

namespace
{

// Column type of a member: text or integer.
QString columnType(const QString &)
{
    return QStringLiteral("TEXT NOT NULL DEFAULT ''");
}
QString columnType(qint16)
{
    return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
}
QString columnType(qint64)
{
    return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
}

// Long texts of a note, stored after every other column: reading a short
// column then never has to walk the overflow pages of a long one.
bool isLongText(const char *name)
{
    for (const char *longText : {"comment", "commentFolded", "privateComment", "privateCommentFolded"})
        if (qstrcmp(name, longText) == 0)
            return true;
    return false;
}

template <class Row> QString createTableSql()
{
    QStringList columns, longColumns;
    Row row;
    Row::visit(row, [&](const char *name, const auto &member) {
        (isLongText(name) ? longColumns : columns) << QString::fromLatin1(name) + QLatin1Char(' ') + columnType(member);
    });
    if constexpr (storedetail::HasDerivedColumns<Row>)
        row.visitDerived([&](const char *name, const QString &) {
            (isLongText(name) ? longColumns : columns)
                << QString::fromLatin1(name) + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
        });
    columns += longColumns;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QString::fromLatin1(Row::entityName) + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + QLatin1Char(')');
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

// A trigram full-text index over the folded copies of an entity's texts, so
// that CONTAINS[cd] of three characters or more does not scan every text.
// It reads its content from the entity's table and is kept in step by triggers.
QStringList searchIndexSql(const QString &table, const QString &index, const QStringList &columns)
{
    QStringList oldValues, newValues, changed;
    for (const QString &c : columns) {
        oldValues << QStringLiteral("old.") + c;
        newValues << QStringLiteral("new.") + c;
        changed << QStringLiteral("old.%1 IS NOT new.%1").arg(c);
    }
    const QString names = columns.join(QLatin1Char(','));
    const QString insertNew = QStringLiteral("INSERT INTO %1(rowid,%2) VALUES(new.rowid,%3);")
                                  .arg(index, names, newValues.join(QLatin1Char(',')));
    const QString deleteOld = QStringLiteral("INSERT INTO %1(%1,rowid,%2) VALUES('delete',old.rowid,%3);")
                                  .arg(index, names, oldValues.join(QLatin1Char(',')));
    return {
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, content='%3', content_rowid='rowid', "
                       "tokenize='trigram case_sensitive 1')")
            .arg(index, names, table),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON %2 BEGIN %3 END")
            .arg(index, table, insertNew),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_delete AFTER DELETE ON %2 BEGIN %3 END")
            .arg(index, table, deleteOld),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_update AFTER UPDATE ON %2 WHEN %3 BEGIN %4 %5 END")
            .arg(index, table, changed.join(QStringLiteral(" OR ")), deleteOld, insertNew),
    };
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
    // The user whose data the store holds (one row at most).
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS StoreOwner (userId TEXT NOT NULL DEFAULT '')");
    // The other ids that fetches filter by.
    sql << indexSql("Notes", "idParent") << indexSql("Notes", "storagePosition") << indexSql("Links", "postId")
        << indexSql("Files", "postId") << indexSql("SyncUpdated", "postId")
        << indexSql("SyncStoragePositionsUpdated", "postId") << indexSql("SyncDeleted", "postId")
        << indexSql("QueueDeleteS3File", "fileId");
    // The storage screen's two lists filter on these flags and sort by position and save time.
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS Notes_storageList ON Notes"
                          "(isOnWorkroomFirstLevel, idPostStatus, storagePosition, tsSaved)");
    sql << searchIndexSql(
        QStringLiteral("Notes"), QLatin1String(notesSearchIndex),
        {QStringLiteral("titleFolded"), QStringLiteral("commentFolded"), QStringLiteral("privateCommentFolded")});
    sql << searchIndexSql(QStringLiteral("Links"), QLatin1String(linksSearchIndex), {QStringLiteral("titleFolded")});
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
