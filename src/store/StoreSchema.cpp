#include "StoreSchema.h"

#include "Entities.h"
#include "SearchIndexer.h"
#include "SearchText.h"
#include "TitleOrder.h"
#include "platform/Log.h"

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

// Long texts of a note are stored after every other column: reading a short
// column then never has to walk the overflow pages of a long one.
using storedetail::isLongText;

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

// The links' search index: a trigram index of the folded titles with
// positions, so that a match of three characters or more is exact. It reads
// its content from Links and is filled apart from the writes, as the notes'
// index is (SearchIndexer.h): triggers mark inserted and retitled links in
// `<index>Pending` and take an indexed link's entry out, given the folded
// title it was indexed with, when that changes or the link goes.
QStringList deferredLinksSearchIndexSql()
{
    const QString index = QLatin1String(linksSearchIndex);
    const QString pending = QLatin1String(linksSearchPending);
    const QString deleteIndexed =
        QStringLiteral("INSERT INTO %1(%1,rowid,titleFolded) SELECT 'delete',old.rowid,old.titleFolded WHERE NOT "
                       "EXISTS (SELECT 1 FROM %2 WHERE linkRowid = old.rowid);")
            .arg(index, pending);
    const QString mark = QStringLiteral("INSERT INTO %1(linkRowid) SELECT new.rowid WHERE NOT EXISTS "
                                        "(SELECT 1 FROM %1 WHERE linkRowid = new.rowid);")
                             .arg(pending);
    return {
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(titleFolded, content='Links', "
                       "content_rowid='rowid', tokenize='trigram case_sensitive 1')")
            .arg(index),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (linkRowid INTEGER PRIMARY KEY)").arg(pending),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON Links BEGIN %2 END").arg(pending, mark),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_update AFTER UPDATE ON Links WHEN old.titleFolded IS NOT "
                       "new.titleFolded BEGIN %2 %3 END")
            .arg(pending, deleteIndexed, mark),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_delete AFTER DELETE ON Links BEGIN %2 DELETE FROM %1 WHERE "
                       "linkRowid = old.rowid; END")
            .arg(pending, deleteIndexed),
    };
}

// Stores of schema 4 and earlier kept the links' index in step by triggers
// of the writes themselves: those go, and every link waits for the index
// anew (an index made by an older version may lack links written before
// it existed).
QStringList queueLinksForIndexSql()
{
    const QString index = QLatin1String(linksSearchIndex);
    const QString pending = QLatin1String(linksSearchPending);
    QStringList sql;
    for (const char *trigger : {"LinksSearchIndex_insert", "LinksSearchIndex_delete", "LinksSearchIndex_update"})
        sql << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger));
    sql << QStringLiteral("INSERT INTO %1(%1) VALUES('delete-all')").arg(index)
        << QStringLiteral("DELETE FROM %1").arg(pending)
        << QStringLiteral("INSERT INTO %1(linkRowid) SELECT rowid FROM Links").arg(pending);
    return sql;
}

// The notes' search index, filled apart from the writes (SearchIndexer.h).
// It keeps only which trigrams each note holds (detail=none, no copy of the
// texts: content=''), so it is small and quick to fill; a search rechecks
// its candidates where that is not enough (Predicate::containsFoldedTrigrams).
// Triggers mark inserted and changed notes in `<index>Pending`. A contentless
// index forgets a note by being given the very texts it indexed (the folded
// title column and tsy_fold() of the others, which is why a change of the
// fold rebuilds it: refoldIfFoldChanged): folding and tokenizing those
// would cost a write of one note about a millisecond, so when an indexed
// note's texts change or it goes, its trigger only keeps the old texts in
// `<index>Forget`, and the indexer takes the entry out before it indexes
// the note again. Until then the index may still name the note for its old
// texts: a marked note is never taken on the index's word.
QStringList deferredSearchIndexSql(const QString &table, const QString &index, const QStringList &indexed,
                                   const QString &titleIndex)
{
    const QString pending = index + QStringLiteral("Pending");
    const QString forget = index + QStringLiteral("Forget");
    QStringList columns, kept, oldValues, changed;
    for (const QString &source : indexed) {
        columns << source + QStringLiteral("Folded");
        // The title is stored folded already; the others are folded when
        // the entry is taken out.
        const QString keptColumn = source == QLatin1String("title") ? QStringLiteral("titleFolded") : source;
        kept << keptColumn;
        oldValues << QStringLiteral("old.") + keptColumn;
        changed << QStringLiteral("old.%1 IS NOT new.%1").arg(source);
    }
    const QString notPending = QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 WHERE noteRowid = old.rowid)").arg(pending);
    const QString keepIndexed =
        QStringLiteral("INSERT INTO %1(noteRowid,%2) SELECT old.rowid,%3 WHERE %4;")
            .arg(forget, kept.join(QLatin1Char(',')), oldValues.join(QLatin1Char(',')), notPending);
    // Not INSERT OR IGNORE: the conflict mode of the statement that fires a
    // trigger overrides the trigger's own.
    const QString mark = QStringLiteral("INSERT INTO %1(noteRowid) SELECT new.rowid WHERE NOT EXISTS "
                                        "(SELECT 1 FROM %1 WHERE noteRowid = new.rowid);")
                             .arg(pending);
    const QString trigramIndex = QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, content='', "
                                                "detail=none, tokenize='trigram case_sensitive 1')");
    QStringList keptDefinitions;
    for (const QString &column : kept)
        keptDefinitions << column + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
    return {
        trigramIndex.arg(index, columns.join(QLatin1Char(','))),
        trigramIndex.arg(titleIndex, QStringLiteral("titleFolded")),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (noteRowid INTEGER PRIMARY KEY)").arg(pending),
        // Taken out in the order they were kept (rowid).
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (noteRowid INTEGER NOT NULL, %2)")
            .arg(forget, keptDefinitions.join(QStringLiteral(", "))),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_noteRowid ON %1(noteRowid)").arg(forget),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (forgotten INTEGER NOT NULL DEFAULT 0)")
            .arg(QLatin1String(notesSearchUpkeep)),
        QStringLiteral("INSERT INTO %1(forgotten) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM %1)")
            .arg(QLatin1String(notesSearchUpkeep)),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON %2 BEGIN %3 END")
            .arg(pending, table, mark),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_update AFTER UPDATE ON %2 WHEN %3 BEGIN %4 %5 END")
            .arg(pending, table, changed.join(QStringLiteral(" OR ")), keepIndexed, mark),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_delete AFTER DELETE ON %2 BEGIN %3 DELETE FROM %1 WHERE "
                       "noteRowid = old.rowid; END")
            .arg(pending, table, keepIndexed),
    };
}

// Stores of schema 6 and earlier take a changed note's entries out of the
// index in its write (and those of schema 5 and earlier out of the notes'
// index alone): their triggers give way to those above. Schema 5 and
// earlier also have no titles' index: it gets the titles of the notes
// indexed so far (those waiting get theirs with their turn).
QStringList dropNotesIndexTriggersSql()
{
    return {QStringLiteral("DROP TRIGGER IF EXISTS %1_update").arg(QLatin1String(notesSearchPending)),
            QStringLiteral("DROP TRIGGER IF EXISTS %1_delete").arg(QLatin1String(notesSearchPending))};
}
QString fillTitleIndexSql()
{
    return QStringLiteral("INSERT INTO %1(rowid, titleFolded) SELECT rowid, titleFolded FROM Notes WHERE rowid NOT IN "
                          "(SELECT noteRowid FROM %2)")
        .arg(QLatin1String(notesTitleSearchIndex), QLatin1String(notesSearchPending));
}

// Stores of schema 3 and earlier indexed every position of the texts, read
// from folded copies kept in Notes: both go, and so does any record of the
// fold, so that every note waits for the new index (refoldIfFoldChanged).
// (Schema 2 and earlier also kept the index by triggers of its own.)
QStringList dropPositionalNotesIndexSql()
{
    QStringList sql;
    for (const char *trigger :
         {"NotesSearchIndex_insert", "NotesSearchIndex_delete", "NotesSearchIndex_update",
          "NotesSearchIndexPending_insert", "NotesSearchIndexPending_update", "NotesSearchIndexPending_delete"})
        sql << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger));
    sql << QStringLiteral("DROP TABLE IF EXISTS NotesSearchIndex")
        << QStringLiteral("DROP TABLE IF EXISTS NotesSearchIndexPending")
        << QStringLiteral("DROP TABLE IF EXISTS SearchFold");
    return sql;
}

// The one- and two-letter searches read the notes in ranking order from the
// titles' index until the list is full (NoteSearch.cpp), never the long texts
// of a note whose title holds the text (TitleOrder.h). An earlier form of it,
// led by the status, goes; so does the form of schema 10 and earlier, which
// held the title keys whole. Made once the derived title columns exist (an
// older store gets them when opened).
QStringList searchTitlesIndexSql(bool wholeTitleKeys)
{
    QStringList sql{QStringLiteral("DROP INDEX IF EXISTS Notes_searchTitles")};
    if (wholeTitleKeys)
        sql << QStringLiteral("DROP INDEX IF EXISTS Notes_titleOrder");
    return sql << titleOrderIndexSql();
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
    sql << indexSql("Notes", "storagePosition") << indexSql("Links", "postId")
        << indexSql("Files", "postId") << indexSql("SyncUpdated", "postId")
        << indexSql("SyncStoragePositionsUpdated", "postId") << indexSql("SyncDeleted", "postId")
        << indexSql("QueueDeleteS3File", "fileId");
    // The storage screen's two lists filter on these flags and sort by position and save time.
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS Notes_storageList ON Notes"
                          "(isOnWorkroomFirstLevel, idPostStatus, storagePosition, tsSaved)");
    sql << deferredSearchIndexSql(
        QStringLiteral("Notes"), QLatin1String(notesSearchIndex),
        {QStringLiteral("title"), QStringLiteral("comment"), QStringLiteral("privateComment")},
        QLatin1String(notesTitleSearchIndex));
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (noteRowid INTEGER PRIMARY KEY)")
               .arg(QLatin1String(notesSearchPartial));
    sql << deferredLinksSearchIndexSql();
    return sql;
}

// Stores of schema 9 and earlier indexed a note's texts whole: the entries
// of the notes with a longer text than the indexes now hold are taken out
// with the very texts they were made of, whether kept for taking out or the
// notes' own, and those notes are indexed anew. (The entries of the others
// are what the indexer makes of them now.)
QStringList forgetWholeLongTextsSql()
{
    const QString index = QLatin1String(notesSearchIndex);
    const QString titles = QLatin1String(notesTitleSearchIndex);
    const QString forget = QLatin1String(notesSearchForget);
    const QString pending = QLatin1String(notesSearchPending);
    const QString indexed = QStringLiteral("rowid NOT IN (SELECT noteRowid FROM %1)").arg(pending);
    const QString takeOut =
        QStringLiteral("INSERT INTO %1(%1, rowid, titleFolded, commentFolded, privateCommentFolded) SELECT 'delete', "
                       "%2, titleFolded, tsy_fold(comment), tsy_fold(privateComment) FROM %3 WHERE %4 ORDER BY rowid");
    const QString takeOutTitle = QStringLiteral(
        "INSERT INTO %1(%1, rowid, titleFolded) SELECT 'delete', %2, titleFolded FROM %3 WHERE %4 ORDER BY rowid");
    const QString keptLong = longNoteTextSql();
    const QString indexedLong = longNoteTextSql() + QStringLiteral(" AND ") + indexed;
    return {takeOut.arg(index, QStringLiteral("noteRowid"), forget, keptLong),
            takeOutTitle.arg(titles, QStringLiteral("noteRowid"), forget, keptLong),
            QStringLiteral("DELETE FROM %1 WHERE %2").arg(forget, keptLong),
            takeOut.arg(index, QStringLiteral("rowid"), QStringLiteral("Notes"), indexedLong),
            takeOutTitle.arg(titles, QStringLiteral("rowid"), QStringLiteral("Notes"), indexedLong),
            QStringLiteral("INSERT INTO %1(noteRowid) SELECT rowid FROM Notes WHERE %2").arg(pending, indexedLong)};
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

// Folded copies of the note comments that schema 3 and earlier kept.
bool dropColumnsNoLongerKept(QSqlQuery &q, const std::function<bool(const QString &)> &run)
{
    QSet<QString> present;
    if (!run(QStringLiteral("PRAGMA table_info(Notes)")))
        return false;
    while (q.next())
        present.insert(q.value(1).toString());
    q.finish();
    for (const char *column : {"commentFolded", "privateCommentFolded"})
        if (present.contains(QLatin1String(column)) &&
            !run(QStringLiteral("ALTER TABLE Notes DROP COLUMN %1").arg(QLatin1String(column))))
            return false;
    return true;
}

bool recordFold(QSqlQuery &q, const QString &version, const std::function<bool(const QString &)> &failed)
{
    const QString insert = QStringLiteral("INSERT INTO SearchFold (version) VALUES (?)");
    if (!q.prepare(insert))
        return failed(insert);
    q.addBindValue(version);
    return q.exec() || failed(insert);
}

// The folded texts of the store were made by one version of the fold (its
// Unicode data come with ICU). When it is not this build's, the folded
// titles are made again and the notes' search index is rebuilt, as its
// entries can only be taken out with the texts the same fold gives. A new
// store, having no fold yet, goes through here once with nothing to redo.
bool refoldIfFoldChanged(QSqlQuery &q, const std::function<bool(const QString &)> &run,
                         const std::function<bool(const QString &)> &failed)
{
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS SearchFold (version TEXT NOT NULL)")) ||
        !run(QStringLiteral("SELECT version FROM SearchFold")))
        return false;
    const QString stored = q.next() ? q.value(0).toString() : QString();
    q.finish();
    const QString current = searchFoldVersion();
    if (stored == current)
        return true;
    const QString index = QLatin1String(notesSearchIndex);
    const QString pending = QLatin1String(notesSearchPending);
    return run(QStringLiteral("INSERT INTO %1(%1) VALUES('delete-all')").arg(index)) &&
           run(QStringLiteral("INSERT INTO %1(%1) VALUES('delete-all')").arg(QLatin1String(notesTitleSearchIndex))) &&
           run(QStringLiteral("DELETE FROM %1").arg(pending)) &&
           run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(notesSearchForget))) &&
           run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(notesSearchPartial))) &&
           run(QStringLiteral("INSERT INTO %1(noteRowid) SELECT rowid FROM Notes").arg(pending)) &&
           run(QStringLiteral(
               "UPDATE Notes SET titleFolded = tsy_fold(title) WHERE titleFolded IS NOT tsy_fold(title)")) &&
           run(QStringLiteral(
               "UPDATE Links SET titleFolded = tsy_fold(title) WHERE titleFolded IS NOT tsy_fold(title)")) &&
           run(QStringLiteral("DELETE FROM SearchFold")) && recordFold(q, current, failed);
}

} // namespace

bool createIndexesBehind(StoreContext &context, StoreError *error)
{
    // A note's children in their list's order (newest save first, then
    // rowid, which every index ends with): the first rows of a long child
    // list are read without sorting every child. It replaces an index on
    // the parent alone, which serves until it is made.
    for (const char *statement : {"CREATE INDEX IF NOT EXISTS Notes_children ON Notes(idParent, tsSaved DESC)",
                                  "DROP INDEX IF EXISTS Notes_idParent"}) {
        const StoreResult<int> done = context.select(QString::fromLatin1(statement), {}, [](const QSqlQuery &) {});
        if (!done) {
            *error = done.error();
            return false;
        }
    }
    return true;
}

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
    // The steps of an upgrade, all in one transaction.
    bool positionalIndex = false;
    auto schema = [&] {
        qint64 version = 0;
        if (!run(QStringLiteral("PRAGMA user_version")))
            return false;
        if (q.next())
            version = q.value(0).toLongLong();
        q.finish();
        positionalIndex = version > 0 && version < 4;
        if (positionalIndex) {
            for (const QString &statement : dropPositionalNotesIndexSql())
                if (!run(statement))
                    return false;
        }
        const bool withoutTitleIndex = version > 0 && version < 6;
        if (version > 0 && version < 7) {
            for (const QString &statement : dropNotesIndexTriggersSql())
                if (!run(statement))
                    return false;
        }
        for (const QString &statement : schemaStatements())
            if (!run(statement))
                return false;
        if (version > 0 && version < 5) {
            for (const QString &statement : queueLinksForIndexSql())
                if (!run(statement))
                    return false;
        }
        if (positionalIndex && !dropColumnsNoLongerKept(q, run))
            return false;
        if (!addMissingDerivedColumns<Notes>(q, run, failed) || !addMissingDerivedColumns<Links>(q, run, failed))
            return false;
        for (const QString &statement : searchTitlesIndexSql(version > 0 && version < 11))
            if (!run(statement))
                return false;
        if (withoutTitleIndex && !run(fillTitleIndexSql()))
            return false;
        // (Schema 3 and earlier have their index made anew anyway.)
        if (version >= 4 && version < 10) {
            for (const QString &statement : forgetWholeLongTextsSql())
                if (!run(statement))
                    return false;
        }
        // What an older store's indexes kept of deleted and changed notes
        // is not known: they are compacted once, in the background.
        if (version > 0 && version < 8 &&
            !run(QStringLiteral("UPDATE %1 SET forgotten = (SELECT count(*) FROM Notes)")
                     .arg(QLatin1String(notesSearchUpkeep))))
            return false;
        return refoldIfFoldChanged(q, run, failed) &&
               run(QStringLiteral("PRAGMA user_version = %1").arg(storeSchemaVersion));
    };
    if (!run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    if (!schema() || !run(QStringLiteral("COMMIT"))) {
        q.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    // The positional index and the folded comments of an older store took
    // more room than the whole store takes now: give it back, once. A store
    // that cannot be compacted now (another connection reading) still works.
    if (positionalIndex && !q.exec(QStringLiteral("VACUUM")))
        qCWarning(lcMain, "the upgraded store was not compacted: %s", qUtf8Printable(q.lastError().text()));
    return true;
}

} // namespace tsy
