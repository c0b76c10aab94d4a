#include "StoreSchema.h"

#include "Entities.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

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

// Column type of a derived column, from the type of its value.
QString derivedColumnType(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray ? QStringLiteral("BLOB NOT NULL DEFAULT x''")
                                                   : QStringLiteral("TEXT NOT NULL DEFAULT ''");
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
        row.visitDerived([&](const char *name, const char *, const auto &make) {
            (isLongText(name) ? longColumns : columns)
                << QString::fromLatin1(name) + QLatin1Char(' ') + derivedColumnType(make());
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

// The notes' search index, filled apart from the writes (SearchIndexer.h):
// triggers only mark inserted and changed notes in `<index>Pending` and take
// the index entry of an indexed note out when its texts change or it goes.
QStringList deferredSearchIndexSql(const QString &table, const QString &index, const QStringList &columns)
{
    const QString pending = index + QStringLiteral("Pending");
    QStringList oldValues, changed;
    for (const QString &c : columns) {
        oldValues << QStringLiteral("old.") + c;
        changed << QStringLiteral("old.%1 IS NOT new.%1").arg(c);
    }
    const QString names = columns.join(QLatin1Char(','));
    const QString deleteIndexed =
        QStringLiteral("INSERT INTO %1(%1,rowid,%2) SELECT 'delete',old.rowid,%3 WHERE NOT EXISTS "
                       "(SELECT 1 FROM %4 WHERE noteRowid = old.rowid);")
            .arg(index, names, oldValues.join(QLatin1Char(',')), pending);
    // Not INSERT OR IGNORE: the conflict mode of the statement that fires a
    // trigger overrides the trigger's own.
    const QString mark = QStringLiteral("INSERT INTO %1(noteRowid) SELECT new.rowid WHERE NOT EXISTS "
                                        "(SELECT 1 FROM %1 WHERE noteRowid = new.rowid);")
                             .arg(pending);
    return {
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, content='%3', content_rowid='rowid', "
                       "tokenize='trigram case_sensitive 1')")
            .arg(index, names, table),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (noteRowid INTEGER PRIMARY KEY)").arg(pending),
        // The triggers of schema 2 and earlier indexed every write at once.
        QStringLiteral("DROP TRIGGER IF EXISTS %1_insert").arg(index),
        QStringLiteral("DROP TRIGGER IF EXISTS %1_delete").arg(index),
        QStringLiteral("DROP TRIGGER IF EXISTS %1_update").arg(index),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON %2 BEGIN %3 END")
            .arg(pending, table, mark),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_update AFTER UPDATE ON %2 WHEN %3 BEGIN %4 %5 END")
            .arg(pending, table, changed.join(QStringLiteral(" OR ")), deleteIndexed, mark),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_delete AFTER DELETE ON %2 BEGIN %3 DELETE FROM %1 WHERE "
                       "noteRowid = old.rowid; END")
            .arg(pending, table, deleteIndexed),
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
    sql << deferredSearchIndexSql(
        QStringLiteral("Notes"), QLatin1String(notesSearchIndex),
        {QStringLiteral("titleFolded"), QStringLiteral("commentFolded"), QStringLiteral("privateCommentFolded")});
    sql << searchIndexSql(QStringLiteral("Links"), QLatin1String(linksSearchIndex), {QStringLiteral("titleFolded")});
    return sql;
}

// Stores written by an earlier version lack derived columns added since:
// adds each missing one and fills it from the attribute it is made from.
template <class Row>
bool addMissingDerivedColumns(QSqlQuery &q, const std::function<bool(const QString &)> &run,
                              const std::function<bool(const QString &)> &failed)
{
    const QString table = QString::fromLatin1(Row::entityName);
    QSet<QString> present;
    if (!run(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return false;
    while (q.next())
        present.insert(q.value(1).toString());
    q.finish();

    struct Missing {
        QString name;
        QString source;
    };
    QList<Missing> missing;
    Row blank;
    blank.visitDerived([&](const char *name, const char *source, const auto &make) {
        if (!present.contains(QLatin1String(name)))
            missing.append({QString::fromLatin1(name), QString::fromLatin1(source)});
        Q_UNUSED(make);
    });
    for (const Missing &column : missing) {
        QVariant sample;
        blank.visitDerived([&](const char *name, const char *, const auto &make) {
            if (column.name == QLatin1String(name))
                sample = make();
        });
        if (!run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column.name, derivedColumnType(sample))))
            return false;
        // Every row's value, made as a write of the row would make it.
        QList<std::pair<qint64, QVariant>> values;
        if (!run(QStringLiteral("SELECT rowid, %1 FROM %2").arg(column.source, table)))
            return false;
        while (q.next()) {
            Row row;
            Row::visit(row, [&](const char *name, auto &member) {
                if (column.source == QLatin1String(name))
                    storedetail::readValue(q.value(1), member);
            });
            row.visitDerived([&](const char *name, const char *, const auto &make) {
                if (column.name == QLatin1String(name))
                    values.append({q.value(0).toLongLong(), storedetail::bindValue(make())});
            });
        }
        q.finish();
        const QString fill = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, column.name);
        if (!q.prepare(fill))
            return failed(fill);
        for (const auto &[rowId, value] : values) {
            q.bindValue(0, value);
            q.bindValue(1, rowId);
            if (!q.exec())
                return failed(fill);
        }
    }
    return true;
}

} // namespace

bool createStoreSchema(const QString &connectionName, StoreError *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery q(db);
    // Records the error of the last statement of `q`; always false.
    const std::function<bool(const QString &)> failed = [&](const QString &statement) {
        *error = {q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText(),
                  QStringLiteral("{statement: %1}").arg(statement)};
        return false;
    };
    const std::function<bool(const QString &)> run = [&](const QString &statement) {
        return q.exec(statement) || failed(statement);
    };
    if (!run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    for (const QString &statement : schemaStatements()) {
        if (!run(statement)) {
            q.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (!addMissingDerivedColumns<Notes>(q, run, failed) || !addMissingDerivedColumns<Links>(q, run, failed)) {
        q.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    if (!run(QStringLiteral("PRAGMA user_version = %1").arg(storeSchemaVersion)) || !run(QStringLiteral("COMMIT"))) {
        q.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

} // namespace tsy
