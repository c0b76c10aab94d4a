/*
 * Exercises the shared PersistenceController against a real SQLite store. It covers the schema and
 * its index upgrade, the defaults of bare rows, uniqueness and upsert, how saves of the view and
 * background contexts reach each other and the change notifier, what a failing save or block
 * leaves behind, and the checks on forbidden waits. Every test starts through init(), which
 * empties all tables, while one controller and its file stay open for the whole run. Background
 * calls go through onWorkQueue so that performAndWait() is never made from the main thread. The
 * forbidden-wait tests relaunch this binary with an environment variable, so initTestCase() runs
 * one scenario and exits instead of running tests.
 */
#include "LogCapture.h"
#include "TestEnv.h"
#include "TestStore.h"
#include "platform/CrashReporter.h"
#include "store/Entities.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace tsy;

namespace
{

// Runs `job` on a thread of its own (a stand-in for a work queue) and waits.
template <class F> void onWorkQueue(F job)
{
    // The job's by-reference captures stay valid because join() returns only after the job has
    // finished, before the caller's locals go out of scope.
    std::thread thread(job);
    thread.join();
}

PersistenceController &store()
{
    // Every test goes through this one instance, so rows and settings carry over between tests
    // unless init() clears them.
    return PersistenceController::shared();
}

// Removes every row, so each test starts from an empty store.
void clearStore()
{
    StoreContext &view = store().viewContext();
    // Each DELETE passes its table as the changed entity, so the clean-up save reports every
    // entity like any other save.
    for (const QString &table : allEntityNames())
        view.write(QStringLiteral("DELETE FROM ") + table, {}, table);
    // The save queues a change notification; it is flushed next, so a QSignalSpy created in the
    // following test never counts it.
    store().saveContextUi();
    QCoreApplication::sendPostedEvents(); // drop the notification of the clean-up
}

Notes note(const QString &postId, const QString &title = {})
{
    // The status is set to active; rowId is left for insert() to fill in, as later tests compare
    // it after an insert.
    Notes n;
    n.postId = postId;
    n.title = title;
    n.idPostStatus = PostStatus::active;
    return n;
}

// Inserts, through plain SQL, a row that sets nothing but `column`.
template <class Row> Row insertBareRow(const char *column, const QString &value)
{
    StoreContext &view = store().viewContext();
    // For Notes with column "postId" this builds "INSERT INTO Notes(postId) VALUES(?)", so every
    // other column takes the schema's default.
    const QString table = QString::fromLatin1(Row::entityName);
    qint64 rowId = 0;
    // The last argument receives the rowid SQLite assigned, which is then used to read the row
    // back through the typed fetch.
    view.write(QStringLiteral("INSERT INTO %1(%2) VALUES(?)").arg(table, QLatin1String(column)), {value}, table,
               &rowId);
    store().saveContextUi();
    auto fetched = view.fetchFirst<Row>(Predicate::equals("rowid", rowId));
    // If the fetch fails or finds nothing, a default-constructed Row comes back, and
    // checkBareRow's checks then report the entity.
    return fetched.ok() && fetched.value() ? *fetched.value() : Row{};
}

// A row with only its id set, as the typed insert writes it.
template <class Row> Row withOnly(const char *column, const QString &value)
{
    Row row;
    // visit() hands over each member with its column name; only QString members are compared, so
    // naming a numeric column sets nothing and every other member keeps its default.
    Row::visit(row, [&](const char *name, auto &member) {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>)
            if (qstrcmp(name, column) == 0)
                member = value;
    });
    return row;
}

} // namespace

class TestPersistence : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase()
    {
        // The variable is set only in the child process started by
        // forbiddenWaitStopsInsteadOfDeadlocking, and the scenario runs before any test.
        const QByteArray scenario = qgetenv("TSY_STORE_DEATH_SCENARIO");
        if (!scenario.isEmpty())
            runForbiddenWait(scenario); // does not return
        // Touching the controller here opens the store before the first init() tries to clear it.
        store();
    }

    void init() { clearStore(); }

    void freshStoreHasTheElevenEntities()
    {
        // Every table is an entity's, part of a search index over folded texts
        // (with the version of the fold), or the record of the store's owner.
        QStringList tables;
        // The filter removes SQLite's own tables and the search, fold and owner tables; both lists
        // are sorted, because sqlite_master gives no order.
        store().viewContext().select(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                           "AND name NOT LIKE 'NotesSearchIndex%' AND name NOT LIKE 'LinksSearchIndex%' "
                           "AND name <> 'StoreOwner' AND name <> 'SearchFold'"),
            {}, [&](const QSqlQuery &q) { tables << q.value(0).toString(); });
        tables.sort();
        QStringList expected = allEntityNames();
        expected.sort();
        QCOMPARE(tables, expected);
        QVERIFY(QFileInfo(store().storePath()).fileName() == QStringLiteral("TSY.sqlite"));
    }

    // A store made before the index of a note's children: opened, it reads
    // with the index on the parent while the children's index is built on
    // the background context, which then drops the older one.
    void childrenIndexIsBuiltBehind()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("v8.sqlite"));
        // perform() queues a block behind those queued at opening, so once it sets the flag the
        // opening work is done; qWaitFor spins the event loop for up to 10 s and otherwise returns
        // a marker that makes the QCOMPARE show the timeout.
        const auto indexes = [](PersistenceController &opened) {
            // Once the blocks queued at its opening are done.
            std::atomic<bool> settled = false;
            opened.perform([&settled](StoreContext &) { settled = true; });
            QStringList names;
            if (!QTest::qWaitFor([&settled] { return settled.load(); }, 10000))
                return QStringList{QStringLiteral("(still opening)")};
            opened.viewContext().select(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                               "('Notes_children', 'Notes_idParent') ORDER BY name"),
                {}, [&](const QSqlQuery &q) { names << q.value(0).toString(); });
            return names;
        };
        {
            // A new store gets the children index; the three statements then turn the file into a
            // version-8 store with only the parent index, and the check confirms this before the
            // scope closes it.
            PersistenceController old(path);
            QCOMPARE(indexes(old), QStringList{QStringLiteral("Notes_children")});
            for (const char *statement : {"DROP INDEX Notes_children", "CREATE INDEX Notes_idParent ON Notes(idParent)",
                                          "PRAGMA user_version = 8"})
                QVERIFY2(old.viewContext().select(QString::fromLatin1(statement), {}, [](const QSqlQuery &) {}),
                         statement);
            QCOMPARE(indexes(old), QStringList{QStringLiteral("Notes_idParent")});
        }
        // Reopening the same file sees user_version 8, and once its opening blocks are done only
        // the children index remains.
        PersistenceController upgraded(path);
        QCOMPARE(indexes(upgraded), QStringList{QStringLiteral("Notes_children")});
    }

    // A row given only its id reads "" for every text and 0 for every number,
    // both when SQL leaves the other columns out and through the typed insert.
    void rowWithOnlyItsIdReadsEmptyAndZero()
    {
        // Each entity is checked with its own id column; Thumbs is keyed by fileId like Files.
        checkBareRow<Notes>("postId");
        checkBareRow<Links>("linkId");
        checkBareRow<Files>("fileId");
        checkBareRow<Thumbs>("fileId");
        checkBareRow<Authors>("userId");
        checkBareRow<Avas>("userAvaName");
        checkBareRow<SyncUpdated>("postId");
        checkBareRow<SyncStoragePositionsUpdated>("postId");
        checkBareRow<SyncDeleted>("postId");
        checkBareRow<QueueDeleteS3File>("fileId");
        checkBareRow<Queue>("event");
    }

    void idsAreUniqueExceptInMarkersAndUpsertOverwrites()
    {
        StoreContext &view = store().viewContext();
        Notes first = note(QStringLiteral("u1_a"), QStringLiteral("first"));
        QVERIFY(view.insert(first));
        // SyncUpdated markers carry no unique id, so two markers for the same post are both
        // accepted and the count later reads 2.
        SyncUpdated m1{0, QStringLiteral("u1_a")}, m2{0, QStringLiteral("u1_a")};
        QVERIFY(view.insert(m1));
        QVERIFY(view.insert(m2));
        store().saveContextUi();

        Notes replacement = note(QStringLiteral("u1_a"), QStringLiteral("second"));
        // postId is unique in Notes, so the upsert updates the saved row in place: it takes the
        // first row's rowId and the single note's title becomes "second".
        QVERIFY(view.upsert(replacement));
        store().saveContextUi();
        QCOMPARE(replacement.rowId, first.rowId);
        const auto notes = view.fetch<Notes>();
        QVERIFY(notes.ok());
        QCOMPARE(notes.value().size(), 1);
        QCOMPARE(notes.value().first().title, QStringLiteral("second"));
        QCOMPARE(view.count<SyncUpdated>(Predicate::equals("postId", QStringLiteral("u1_a"))).value(), 2);
    }

    void filesRowBecomesAttachmentListRecord()
    {
        Files staged;
        staged.fileId = QStringLiteral("u1_f");
        staged.fileName = QStringLiteral("photo.JPG");
        staged.fileSize = 42;
        staged.postId = QStringLiteral("u1_p");
        staged.tsCreated = 1700000000000;
        staged.fileTmpPath = QStringLiteral("/data/tsy_files_temp/u1_f.jpg");
        staged.tsThumbDownloaded = 5;
        // The record copies id, name, size, post, creation time and temp path; storageId, status,
        // the -1 field and the URL are fixed values there, and tsThumbDownloaded = 5 has no
        // counterpart.
        const FileUiTempDownloaded record = staged.toFileUiTempDownloaded();
        FileUiTempDownloaded expected{
            staged.fileId,      staged.fileName,          42, staged.postId, 1700000000000, QString(),
            staged.fileTmpPath, FileDownloadStatus::none, -1, QUrl()};
        QCOMPARE(record, expected);
        QVERIFY(record.storageId.isEmpty());
        // Equal records must hash equal, so qHash has to agree with operator==.
        QCOMPARE(qHash(record), qHash(expected));
    }

    // A background commit is seen by the view context at once, the main
    // thread hears of it once, naming the entity; and the other way round.
    void savesOfEitherContextReachTheOther()
    {
        // The spy is made before the background save so it catches that save's notification.
        QSignalSpy changed(&StoreChanges::shared(), &StoreChanges::changed);

        onWorkQueue([] {
            store().performAndWait([](StoreContext &background) {
                Notes n = note(QStringLiteral("u1_bg"), QStringLiteral("from sync"));
                background.insert(n);
                store().saveContextBackground();
            });
        });
        // The fetch right after the background save, with no event-loop turn in between, proves
        // the view context sees the commit at once.
        const auto seen = store().viewContext().fetchFirst<Notes>(Predicate::equals("postId", QStringLiteral("u1_bg")));
        QVERIFY(seen.ok() && seen.value());
        QCOMPARE(seen.value()->title, QStringLiteral("from sync"));
        QVERIFY(changed.wait(5000));
        // Flushing further posted events means a size of 1 proves a single notification, not just
        // the first of several.
        QCoreApplication::processEvents();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<StoreChangeSet>().entities(), QStringList{QStringLiteral("Notes")});

        changed.clear();
        Links link{0, QStringLiteral("u1_l"), QStringLiteral("https://e.x"), QStringLiteral("u1_bg"), {}, 1};
        QVERIFY(store().viewContext().insert(link));
        store().saveContextUi();
        SyncUpdated marker{0, QStringLiteral("u1_bg")};
        QVERIFY(store().viewContext().insert(marker));
        store().saveContextUi(); // same event-loop turn: one coalesced notification
        QString linkSeenByBackground;
        onWorkQueue([&] {
            // The background block reads the link saved by the view context, proving the other
            // direction.
            linkSeenByBackground = store().performAndWait([](StoreContext &background) {
                const auto l = background.fetchFirst<Links>(Predicate::equals("linkId", QStringLiteral("u1_l")));
                return l.ok() && l.value() ? l.value()->linkUrl : QString();
            });
        });
        QCOMPARE(linkSeenByBackground, QStringLiteral("https://e.x"));
        // Both view saves happened in one turn of the event loop, so the one change set lists both
        // entities.
        QVERIFY(changed.wait(5000));
        QCoreApplication::processEvents();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<StoreChangeSet>().entities(),
                 (QStringList{QStringLiteral("Links"), QStringLiteral("SyncUpdated")}));
    }

    // A large save of the view context leaves the copy of the write-ahead log
    // into the store file to the background context: once that has run, the
    // file itself (read without the log) holds the note whole.
    void aLargeViewSaveReachesTheStoreFile()
    {
        Notes n = note(QStringLiteral("u1_large"), QStringLiteral("large"));
        // 6,000,000 'c' plus one Cyrillic letter gives 6,000,001 UTF-16 units; that letter is one
        // unit and one SQLite character, so length(comment) must also read 6,000,001.
        n.comment = QString(6'000'000, u'c') + QStringLiteral("\u0436");
        QVERIFY(store().viewContext().insert(n));
        store().saveContextUi();
        // The empty block waits behind the log copy the large save queued on the background
        // context.
        onWorkQueue([] { store().performAndWait([](StoreContext &) {}); });

        qint64 stored = -1;
        {
            QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fileOnly"));
            file.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
            // immutable=1 makes SQLite read the file alone, without the write-ahead log, so only
            // data already copied into the file counts.
            file.setDatabaseName(QStringLiteral("file:") + store().storePath() + QStringLiteral("?immutable=1"));
            QVERIFY(file.open());
            QSqlQuery q(file);
            QVERIFY(q.exec(QStringLiteral("SELECT length(comment) FROM Notes WHERE postId = 'u1_large'")));
            if (q.next())
                stored = q.value(0).toLongLong();
        }
        // The inner scope has already destroyed the connection and query, so the connection is no
        // longer in use when it is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("fileOnly"));
        QCOMPARE(stored, qint64(n.comment.size()));
    }

    void failedSaveReportsAndDiscardsEveryChange_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("view context") << false;
        QTest::newRow("background context") << true;
    }

    // A failing save writes one error line naming the save, one crash
    // report, and leaves none of the context's changes, an unrelated one included.
    void failedSaveReportsAndDiscardsEveryChange()
    {
        QFETCH(bool, background);
        const char *signature = background ? "saveContextBackground()" : "saveContextUi()";
        Notes existing = note(QStringLiteral("u1_dup"), QStringLiteral("kept"));
        QVERIFY(store().viewContext().insert(existing));
        store().saveContextUi();

        // Reports are counted before and after, because the crash reporter keeps errors from
        // earlier tests.
        const qsizetype reportsBefore = CrashReporter::shared().recordedErrors().size();
        LogCapture capture;
        // Two valid changes come before the rejected insert, so the checks afterwards show the
        // failing save took them all back; hasChanges() being false after the save shows nothing
        // is left pending.
        auto unitOfWork = [&](StoreContext &context, auto save) {
            Notes unrelated = note(QStringLiteral("u1_unrelated"));
            QVERIFY(context.insert(unrelated));
            Thumbs thumb{0, QStringLiteral("u1_thumb")};
            QVERIFY(context.insert(thumb));
            Notes clash = note(QStringLiteral("u1_dup"), QStringLiteral("clash"));
            QVERIFY(!context.insert(clash)); // unique postId
            QVERIFY(context.hasChanges());
            save();
            QVERIFY(!context.hasChanges());
        };
        if (background) {
            onWorkQueue([&] {
                store().performAndWait(
                    [&](StoreContext &context) { unitOfWork(context, [] { store().saveContextBackground(); }); });
            });
        } else {
            unitOfWork(store().viewContext(), [] { store().saveContextUi(); });
        }

        const QStringList errors = capture.messages(QtCriticalMsg);
        // Exactly one critical line names this save, and it carries SQLite's UNIQUE error.
        QCOMPARE(errors.filter(QLatin1String(signature)).size(), 1);
        QVERIFY(errors.filter(QLatin1String(signature)).first().contains(QLatin1String("UNIQUE constraint failed")));
        QCOMPARE(errors.filter(QStringLiteral("Unresolved error saving context: UNIQUE constraint failed")).size(), 1);
        const auto reports = CrashReporter::shared().recordedErrors();
        // One failing save adds exactly one crash report, whose context begins with the save's
        // name.
        QCOMPARE(reports.size(), reportsBefore + 1);
        QVERIFY(reports.last()[QStringLiteral("context")].toString().startsWith(QLatin1String(signature)));
        QVERIFY(reports.last()[QStringLiteral("description")].toString().contains(QLatin1String("UNIQUE")));

        StoreContext &view = store().viewContext();
        // Neither the unrelated note nor the thumb survived, and the note saved before keeps its
        // title "kept".
        QCOMPARE(view.count<Notes>(Predicate::equals("postId", QStringLiteral("u1_unrelated"))).value(), 0);
        QCOMPARE(view.count<Thumbs>().value(), 0);
        QCOMPARE(view.fetchFirst<Notes>(Predicate::equals("postId", QStringLiteral("u1_dup"))).value()->title,
                 QStringLiteral("kept"));

        // The context is usable again, and the background is not locked out.
        Notes later = note(QStringLiteral("u1_later"));
        QVERIFY(view.insert(later));
        store().saveContextUi();
        QCOMPARE(view.count<Notes>(Predicate::equals("postId", QStringLiteral("u1_later"))).value(), 1);
    }

    void saveWithNothingToSaveLogsNothing()
    {
        LogCapture capture;
        StoreContext &view = store().viewContext();
        store().saveContextUi();
        // removeWhere() matching no row leaves nothing to save, so the following saves must stay
        // silent like the first one.
        QCOMPARE(view.removeWhere<Notes>(Predicate::equals("postId", QStringLiteral("missing"))), 0);
        store().saveContextUi();
        onWorkQueue([] { store().performAndWait([](StoreContext &) { store().saveContextBackground(); }); });
        QCOMPARE(capture.lines().size(), 0);

        Notes n = note(QStringLiteral("u1_x"));
        view.insert(n);
        store().saveContextUi();
        // Only a save with real changes logs, and it logs one debug line.
        QCOMPARE(capture.messages(QtDebugMsg), QStringList{QStringLiteral("SaveContextUi SUCCESS")});
    }

    // A block that fails or throws still releases its waiter; its
    // unsaved changes are discarded and later blocks run.
    void throwingBlockReleasesItsWaiter()
    {
        const qsizetype reportsBefore = CrashReporter::shared().recordedErrors().size();
        bool caught = false;
        onWorkQueue([&] {
            try {
                // performAndWait() passes the block's exception on to its caller on the work
                // thread; caught is set only if the message arrives intact.
                store().performAndWait([](StoreContext &background) {
                    Notes n = note(QStringLiteral("u1_thrown"));
                    background.insert(n);
                    throw std::runtime_error("disk on fire");
                });
            } catch (const std::runtime_error &e) {
                caught = QByteArray(e.what()) == "disk on fire";
            }
        });
        QVERIFY(caught);
        QCOMPARE(CrashReporter::shared().recordedErrors().size(), reportsBefore + 1);

        // An asynchronous block that throws does not stop the blocks after it.
        store().perform([](StoreContext &) { throw 42; });
        int failedFetchRows = -2;
        onWorkQueue([&] {
            failedFetchRows = store().performAndWait([](StoreContext &background) {
                const auto r = background.select(QStringLiteral("SELECT * FROM NoSuchTable"), {}, [](auto &) {});
                return r.ok() ? r.value() : -1; // a failing block still hands back its answer
            });
        });
        QCOMPARE(failedFetchRows, -1);

        // The thrown block's insert was rolled back and its lock released.
        Notes n = note(QStringLiteral("u1_after"));
        QVERIFY(store().viewContext().insert(n));
        store().saveContextUi();
        // init() emptied the store and the thrown block's note was rolled back, so only "u1_after"
        // is counted.
        QCOMPARE(store().viewContext().count<Notes>().value(), 1);
    }

    void waitCheckNamesTheForbiddenPlaces()
    {
        // Three places are told apart: the main thread, a plain other thread, and the inside of a
        // background block.
        QCOMPARE(PersistenceController::checkWait(), WaitCheck::mainThread);
        WaitCheck onQueue{}, insideBlock{};
        onWorkQueue([&] {
            onQueue = PersistenceController::checkWait();
            insideBlock = store().performAndWait([](StoreContext &) { return PersistenceController::checkWait(); });
        });
        QCOMPARE(onQueue, WaitCheck::allowed);
        QCOMPARE(insideBlock, WaitCheck::insideBackgroundBlock);
    }

    void forbiddenWaitStopsInsteadOfDeadlocking_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("message");
        // Each row names the scenario passed to the child and the message the child must print
        // before it stops.
        QTest::newRow("inside a block") << QByteArray("insideBlock")
                                        << QStringLiteral("performAndWait() called from inside a block");
        QTest::newRow("main thread") << QByteArray("mainThread")
                                     << QStringLiteral("performAndWait() called on the main thread");
    }

    void forbiddenWaitStopsInsteadOfDeadlocking()
    {
#ifdef QT_NO_DEBUG
        // Release builds only log a forbidden wait; forbiddenWaitIsLoggedInReleaseBuilds covers
        // them.
        QSKIP("the check stops debug builds only");
#endif
        QFETCH(QByteArray, scenario);
        QFETCH(QString, message);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TSY_STORE_DEATH_SCENARIO"), QString::fromLatin1(scenario));
        // The stack dump is turned off so the child's output stays short; merged channels let
        // readAll() see stderr as well.
        env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The test function named is irrelevant: initTestCase() runs the scenario first and never
        // returns.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("waitCheckNamesTheForbiddenPlaces")});
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(30000); // a deadlock would hang here
        if (!ended)
            child.kill();
        QVERIFY2(ended, "the forbidden wait deadlocked");
        // Either a crash or a non-zero exit passes; runForbiddenWait's own exit(0) after a
        // returned wait fails here.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        QVERIFY2(child.readAll().contains(message.toUtf8()), qPrintable(message));
    }

    // Release builds log a forbidden wait and go on: the main thread waits as
    // a work queue would, a block's inner wait runs inline.
    void forbiddenWaitIsLoggedInReleaseBuilds()
    {
#ifndef QT_NO_DEBUG
        QSKIP("debug builds stop at a forbidden wait");
#else
        LogCapture capture;
        // In release builds the main-thread call still completes and returns its value.
        const int fromMain = store().performAndWait([](StoreContext &) { return 1; });
        int inner = 0;
        onWorkQueue([&] {
            // The nested call runs inline inside the outer block, so the outer block returns the
            // inner 2.
            inner = store().performAndWait(
                [](StoreContext &) { return store().performAndWait([](StoreContext &) { return 2; }); });
        });
        QCOMPARE(fromMain, 1);
        QCOMPARE(inner, 2);
        // The two critical lines must come in this order and be the only ones.
        QCOMPARE(
            capture.messages(QtCriticalMsg),
            (QStringList{QStringLiteral("performAndWait() called on the main thread"),
                         QStringLiteral("performAndWait() called from inside a block of the background context")}));
#endif
    }

  private:
    template <class Row> void checkBareRow(const char *idColumn)
    {
        // For Notes the id is "u1_Notes", and the typed row below uses "u1_Notes2", so the two
        // rows never clash.
        const QString id = QStringLiteral("u1_") + QLatin1String(Row::entityName);
        Row expected = withOnly<Row>(idColumn, id);
        Row bare = insertBareRow<Row>(idColumn, id);
        // Only the rowid can differ between the expected row and the bare one, so it is copied
        // over before comparing.
        expected.rowId = bare.rowId;
        QVERIFY2(bare.rowId > 0, Row::entityName);
        QVERIFY2(bare == expected, Row::entityName);

        Row typed = withOnly<Row>(idColumn, id + QStringLiteral("2"));
        QVERIFY(store().viewContext().insert(typed));
        store().saveContextUi();
        const auto back = store().viewContext().fetchFirst<Row>(Predicate::equals("rowid", typed.rowId));
        QVERIFY2(back.ok() && back.value() && *back.value() == typed, Row::entityName);
        // Every text read back must be an empty string, not a null QString.
        Row::visit(*back.value(), [](const char *, const auto &member) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>)
                QVERIFY(!member.isNull()); // "" rather than an absent text
        });
    }

    [[noreturn]] static void runForbiddenWait(const QByteArray &scenario)
    {
        // insideBlock calls performAndWait() from inside a background block on a work thread; any
        // other value calls it from the main thread.
        if (scenario == "insideBlock") {
            onWorkQueue(
                [] { store().performAndWait([](StoreContext &) { store().performAndWait([](StoreContext &) {}); }); });
        } else {
            store().performAndWait([](StoreContext &) {});
        }
        // This runs only if the forbidden wait returned; exit code 0 and the missing expected
        // message then fail the parent's checks.
        std::fprintf(stderr, "the forbidden wait returned\n");
        std::exit(0);
    }
};

TSY_TEST_MAIN(TestPersistence)
#include "tst_persistence.moc"
