#include "TestEnv.h"
#include "TestStore.h"
#include "store/DeleteNoteManager.h"
#include "store/Entities.h"
#include "store/LiveListModel.h"
#include "store/NoteFacts.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "store/Pinning.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <thread>

using namespace tsy;

namespace
{

PersistenceController &store()
{
    return PersistenceController::shared();
}

// The pinned notes first (by place), then the rest, newest first.
LiveQuery<Notes> storageQuery(int batchSize = 100)
{
    return LiveQuery<Notes>()
        .where(Predicate::equals("idPostStatus", int(PostStatus::active)))
        .orderBy({descending("storagePosition"), descending("tsSaved")})
        .columns({QStringLiteral("title"), QStringLiteral("storagePosition")})
        .keyedBy("postId")
        .inBatchesOf(batchSize);
}

void saveNotes(const QList<Notes> &notes)
{
    for (Notes n : notes)
        store().viewContext().upsert(n);
    store().saveContextUi();
}

// Saves the notes a test starts from, their notice delivered.
void startWith(const QList<Notes> &notes)
{
    saveNotes(notes);
    QCoreApplication::sendPostedEvents();
}

Notes note(const QString &postId, qint64 tsSaved, qint64 position = 0)
{
    Notes n;
    n.postId = postId;
    n.title = postId;
    n.idPostStatus = PostStatus::active;
    n.tsSaved = tsSaved;
    n.storagePosition = position;
    return n;
}

QStringList keysOf(const LiveListModel &model)
{
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i)
        keys << model.keyAt(i);
    return keys;
}

// Notes "a".."h", saved at 8..1 (so "a" comes first), none pinned.
QList<Notes> eightNotes()
{
    QList<Notes> notes;
    for (int i = 0; i < 8; ++i)
        notes << note(QString(QChar(u'a' + i)), 8 - i);
    return notes;
}

// Notes "n00".."n24", saved at 100..76 (so "n00" comes first), none pinned.
QList<Notes> twentyFiveNotes()
{
    QList<Notes> notes;
    for (int i = 0; i < 25; ++i)
        notes << note(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), 100 - i);
    return notes;
}

// Saves the view context as the sync engine saves: announced as the
// program's save (the view context's own saves are the user's).
void saveAsProgram()
{
    const StoreContext::SaveOutcome saved = store().viewContext().save();
    QVERIFY(!saved.error);
    store().changes().notify(saved.changes);
    store().scheduleSearchIndexing();
}

// Written as the sync engine writes an answer: while the feed says one is
// applied (here on the view context).
void saveAsSync(const std::function<void(StoreContext &)> &write)
{
    StoreChanges &feed = store().changes();
    feed.beginApplying();
    write(store().viewContext());
    saveAsProgram();
    feed.endApplying();
}

// A slice of a sync answer: these notes written on the store's background
// context, as the sync engine writes them.
void writeSlice(const QList<Notes> &notes)
{
    std::thread([&notes] {
        store().performAndWait([&notes](StoreContext &background) {
            for (Notes n : notes)
                QVERIFY(background.upsert(n));
            QVERIFY(store().saveContextBackground());
        });
    }).join();
}

// A note over the size past which a list reads its row on the background
// context ("giant" is no key of eightNotes()).
Notes giantNote(const QString &postId, qint64 tsSaved, const QString &start)
{
    Notes n = note(postId, tsSaved);
    n.title = start + QStringLiteral(" giant title ").repeated(100'000);
    n.comment = start + QStringLiteral(" giant comment ").repeated(60'000);
    return n;
}

// Writes edits "<key>:<tsSaved>:<position>[:<title>]" (an upsert; "+<key>:..."
// says it is new), "-<key>" (a removal), "*<key>:<tsSaved>" (a giant note, see
// giantNote()).
void writeEdits(StoreContext &context, const QStringList &edits)
{
    for (const QString &edit : edits) {
        if (edit.startsWith(u'-')) {
            context.removeWhere<Notes>(Predicate::equals("postId", edit.mid(1)));
            continue;
        }
        const QStringList parts = QString(edit).remove(u'+').remove(u'*').split(u':');
        Notes n = edit.startsWith(u'*') ? giantNote(parts[0], parts[1].toLongLong(), parts[0])
                                        : note(parts[0], parts[1].toLongLong(), parts.value(2).toLongLong());
        if (parts.size() > 3)
            n.title = parts[3];
        QVERIFY(context.upsert(n));
    }
}

// The keys a fresh read of the storage query gives (at most `limit`).
QStringList freshKeys(int limit = -1)
{
    QStringList keys;
    const auto fresh = store().viewContext().fetch<Notes>(Predicate::equals("idPostStatus", int(PostStatus::active)),
                                                          storageQuery().sortBy, limit);
    for (const Notes &n : fresh.value())
        keys << n.postId;
    return keys;
}

// The rows of `model`.
QList<Notes> rowsOf(const LiveListModel &model)
{
    QList<Notes> rows;
    for (int i = 0; i < model.rowCount(); ++i)
        rows << model.rowAt<Notes>(i);
    return rows;
}

// The model's structural signals, counted.
struct Signals {
    explicit Signals(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved), changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset)
    {
    }
    QSignalSpy inserted, removed, moved, changed, reset;
};

} // namespace

class TestLiveList : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void init()
    {
        StoreContext &view = store().viewContext();
        for (const QString &table : allEntityNames())
            view.write(QStringLiteral("DELETE FROM ") + table, {}, table);
        store().saveContextUi();
        QCoreApplication::sendPostedEvents();
    }

    // Editing a pinned note changes its one row: one dataChanged, nothing
    // inserted, removed, moved or reset, and the roles show the new title.
    void editOfAPinnedNoteIsOneDataChanged()
    {
        QList<Notes> notes = eightNotes();
        notes[5].storagePosition = 1; // "f" pinned: first
        startWith(notes);
        LiveListModel model(store(), storageQuery());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(keysOf(model).first(), QStringLiteral("f"));
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("f"));
        QCOMPARE(model.data(model.index(0), model.roleOf(QStringLiteral("storagePosition"))).toLongLong(), 1);

        Signals seen(&model);
        Notes pinned = notes[5];
        pinned.title = QStringLiteral("edited");
        saveNotes({pinned});
        QTRY_COMPARE(seen.changed.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(seen.changed.size(), 1);
        QCOMPARE(seen.changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(seen.changed.first().at(1).toModelIndex().row(), 0);
        QCOMPARE(seen.inserted.size() + seen.removed.size() + seen.moved.size() + seen.reset.size(), 0);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("edited"));
        QCOMPARE(model.rowAt<Notes>(0).title, QStringLiteral("edited"));
    }

    // Rows a waiting write of the user takes out are not shown: hidden, a
    // row goes (one removal); shown again, it comes back in its place.
    void hiddenRowsGoAndComeBack()
    {
        startWith(eightNotes());
        LiveListModel model(store(), storageQuery());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList all = keysOf(model);
        Signals seen(&model);
        model.setHiddenKeys({QStringLiteral("c")});
        QTRY_COMPARE(seen.removed.size(), 1);
        QStringList without = all;
        without.removeOne(QStringLiteral("c"));
        QCOMPARE(keysOf(model), without);
        model.setHiddenKeys({});
        QTRY_COMPARE(seen.inserted.size(), 1);
        QCOMPARE(keysOf(model), all);
        QCOMPARE(seen.moved.size() + seen.reset.size(), 0);
    }

    void storeChangesBecomeRowChanges_data()
    {
        QTest::addColumn<QStringList>("edits"); // "<key>:<tsSaved>:<position>", "-<key>" deletes, "+<key>:..." inserts
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removes");
        QTest::newRow("one row to the top") << QStringList{"e:100:0"} << 1 << 0 << 0;
        QTest::newRow("one row to the bottom") << QStringList{"a:0:0"} << 1 << 0 << 0;
        QTest::newRow("pinning two") << QStringList{"g:1:2", "c:3:1"} << 2 << 0 << 0;
        QTest::newRow("reversed") << QStringList{"a:1:0", "b:2:0", "c:3:0", "d:4:0", "e:5:0", "f:6:0", "g:7:0", "h:8:0"}
                                  << 7 << 0 << 0;
        QTest::newRow("swap of neighbours") << QStringList{"c:5:0", "d:6:0"} << 1 << 0 << 0;
        QTest::newRow("two removed apart") << QStringList{"-b", "-g"} << 0 << 0 << 2;
        QTest::newRow("a run removed") << QStringList{"-c", "-d", "-e"} << 0 << 0 << 1;
        QTest::newRow("inserted in two places") << QStringList{"+x:100:0", "+y:4:0", "+z:4:0"} << 0 << 2 << 0;
        QTest::newRow("mixed") << QStringList{"-a", "+x:0:0", "h:100:0", "d:1:3"} << 2 << 1 << 1;
        QTest::newRow("nothing in the list") << QStringList{"-zz"} << 0 << 0 << 0;
        QTest::newRow("one row retitled in its place") << QStringList{"d:5:0:Dee"} << 0 << 0 << 0;
        QTest::newRow("the first row retitled") << QStringList{"a:8:0:Ay"} << 0 << 0 << 0;
        QTest::newRow("the last row retitled") << QStringList{"h:1:0:Aitch"} << 0 << 0 << 0;
        QTest::newRow("the last row to the top") << QStringList{"h:100:0:Aitch"} << 1 << 0 << 0;
        QTest::newRow("the first row pinned, retitled") << QStringList{"a:8:1:Ay"} << 0 << 0 << 0;
        QTest::newRow("a middle row pinned") << QStringList{"e:4:1"} << 1 << 0 << 0;
        QTest::newRow("one row down past its neighbour") << QStringList{"c:4:0:Cee"} << -1 << 0 << 0;
        // Any order at all (moves not counted: -1).
        QRandomGenerator random(12);
        for (int round = 0; round < 4; ++round) {
            QList<int> saved{1, 2, 3, 4, 5, 6, 7, 8};
            std::shuffle(saved.begin(), saved.end(), random);
            QStringList edits;
            for (int i = 0; i < 8; ++i)
                edits << QStringLiteral("%1:%2:0").arg(QChar(u'a' + i)).arg(saved[i]);
            QTest::addRow("shuffled %d", round) << edits << -1 << 0 << 0;
        }
    }

    // Whatever a save does, the model ends as a fresh read of the store, keeps
    // a selected row selected, and gets there with the fewest moves and
    // contiguous inserts and removals, without a reset.
    void storeChangesBecomeRowChanges()
    {
        QFETCH(QStringList, edits);
        QFETCH(int, moves);
        QFETCH(int, inserts);
        QFETCH(int, removes);
        startWith(eightNotes());
        LiveListModel model(store(), storageQuery());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QItemSelectionModel selection(&model);
        selection.select(model.index(model.rowOfKey(QStringLiteral("f"))), QItemSelectionModel::Select);
        Signals seen(&model);
        QSignalSpy refreshed(&model, &LiveListModel::refreshed);

        const QStringList before = keysOf(model);
        for (const QString &key : before)
            QCOMPARE(model.keyAt(model.rowOfKey(key)), key);

        StoreContext &view = store().viewContext();
        writeEdits(view, edits);
        store().saveContextUi();
        if (edits != QStringList{"-zz"})
            QVERIFY(refreshed.wait(5000));
        QCoreApplication::processEvents();

        QCOMPARE(keysOf(model), freshKeys());
        // Every row is found by its key where it now stands; a row that left by none.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.rowOfKey(model.keyAt(row)), row);
        for (const QString &key : before)
            if (!keysOf(model).contains(key))
                QCOMPARE(model.rowOfKey(key), -1);
        QStringList titles, freshTitles;
        for (const Notes &row : rowsOf(model))
            titles << row.title + QLatin1Char('@') + QString::number(row.tsSaved);
        const auto fresh = store().viewContext().fetch<Notes>(
            Predicate::equals("idPostStatus", int(PostStatus::active)), storageQuery().sortBy);
        for (const Notes &row : fresh.value())
            freshTitles << row.title + QLatin1Char('@') + QString::number(row.tsSaved);
        QCOMPARE(titles, freshTitles);
        for (const QString &edit : std::as_const(edits)) {
            // A retitled row that was there tells the views of its change.
            if (edit.startsWith(u'+') || edit.count(u':') < 3)
                continue;
            const int row = model.rowOfKey(edit.section(u':', 0, 0));
            bool heard = false;
            for (const QList<QVariant> &change : std::as_const(seen.changed))
                heard = heard || (change.at(0).toModelIndex().row() <= row && row <= change.at(1).toModelIndex().row());
            QVERIFY2(heard, qPrintable(edit));
        }
        QCOMPARE(seen.reset.size(), 0);
        if (moves >= 0)
            QCOMPARE(seen.moved.size(), moves);
        QCOMPARE(seen.inserted.size(), inserts);
        QCOMPARE(seen.removed.size(), removes);
        if (model.rowOfKey(QStringLiteral("f")) >= 0)
            QCOMPARE(selection.selectedIndexes(), QModelIndexList{model.index(model.rowOfKey(QStringLiteral("f")))});
    }

    // Rows come a batch at a time; a change re-reads what is loaded.
    void loadsInBatches()
    {
        startWith(twentyFiveNotes());
        LiveListModel model(store(), storageQuery(10));
        QCOMPARE(model.rowCount(), 10);
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 20);
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 25);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(keysOf(model).last(), QStringLiteral("n24"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        saveNotes({note(QStringLiteral("n24"), 1000)}); // the last one comes first
        QTRY_COMPARE(model.keyAt(0), QStringLiteral("n24"));
        QCOMPARE(model.rowCount(), 25);

        model.setWhere(Predicate::equals("idPostStatus", int(PostStatus::active)) &&
                       Predicate::greaterThan("tsSaved", 95));
        QCOMPARE(keysOf(model), (QStringList{"n24", "n00", "n01", "n02", "n03", "n04"}));
        QVERIFY(!model.canFetchMore({}));
    }

    void aFetchReadsOnlyTheRowsAfterTheLoadedOnes_data()
    {
        QTest::addColumn<bool>("inBackground");
        QTest::newRow("here") << false;
        QTest::newRow("in the background") << true;
    }
    // The next batch is read alone, after the last loaded row in the list's
    // order (ties of every sort attribute included): the rows loaded before
    // are not read again, so a change to one the list has not heard of yet
    // (its notice held while an answer applies) does not show; the rows come
    // in the order a full read gives, each once.
    void aFetchReadsOnlyTheRowsAfterTheLoadedOnes()
    {
        QFETCH(bool, inBackground);
        QList<Notes> notes;
        for (int i = 0; i < 25; ++i) // saved in pairs at the same time, two pinned
            notes << note(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), 100 - i / 2, i % 11 == 5 ? i : 0);
        startWith(notes);
        LiveListModel model(store(), storageQuery(4));
        Signals seen(&model);
        StoreChanges &feed = store().changes();
        feed.beginApplying();
        Notes loaded = model.rowAt<Notes>(1);
        loaded.title = QStringLiteral("changed");
        store().viewContext().update(loaded);
        saveAsProgram();
        QCoreApplication::sendPostedEvents();
        for (int rows = 8; rows <= 24; rows += 4) {
            if (inBackground) {
                model.fetchMoreInBackground();
                QCOMPARE(model.rowCount(), rows - 4); // (not read here)
                model.fetchMoreInBackground();        // (one read under way)
                QTRY_COMPARE(model.rowCount(), rows);
            } else {
                model.fetchMore({});
                QCOMPARE(model.rowCount(), rows);
            }
        }
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 25);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(keysOf(model), freshKeys());
        QCOMPARE(model.rowAt<Notes>(1).title, model.keyAt(1)); // not read again
        QCOMPARE(seen.changed.size(), 0);
        QCOMPARE(seen.removed.size(), 0);
        feed.endApplying();
        QTRY_COMPARE(model.rowAt<Notes>(1).title, QStringLiteral("changed"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // A list on screen at once reads only what a window shows first, then on
    // to a whole batch and batch by batch; the rows read first stay where
    // they are, and a change before the rest came keeps to the first batch.
    void aShortFirstBatchReadsOnToWholeBatches()
    {
        startWith(twentyFiveNotes());
        LiveListModel model(store(), storageQuery(10).firstBatchOf(4));
        QCOMPARE(keysOf(model), (QStringList{"n00", "n01", "n02", "n03"}));
        QVERIFY(model.canFetchMore({}));

        saveNotes({note(QStringLiteral("n24"), 1000)}); // the last one comes first
        QTRY_COMPARE(keysOf(model), (QStringList{"n24", "n00", "n01", "n02"}));

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 10);
        QCOMPARE(keysOf(model).mid(0, 4), (QStringList{"n24", "n00", "n01", "n02"}));
        QVERIFY(removed.isEmpty());
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 20);
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 25);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(keysOf(model).last(), QStringLiteral("n23"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void aLoadedBatchStaysTheFirstRows_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("a row below comes to the top") << "UPDATE Notes SET tsSaved = 1000 WHERE postId = 'n20'";
        QTest::newRow("a row of the batch goes below") << "UPDATE Notes SET tsSaved = 0 WHERE postId = 'n03'";
        QTest::newRow("a row of the batch goes") << "DELETE FROM Notes WHERE postId = 'n05'";
        QTest::newRow("a row below goes") << "DELETE FROM Notes WHERE postId = 'n22'";
        QTest::newRow("every row") << "UPDATE Notes SET tsSaved = 1000 - tsSaved";
    }

    // Whether the list reads the named rows or everything, a list holding
    // the first batch holds the first batch afterwards.
    void aLoadedBatchStaysTheFirstRows()
    {
        QFETCH(QString, edit);
        startWith(twentyFiveNotes());
        LiveListModel model(store(), storageQuery(10));
        Signals seen(&model);

        // Through the typed writes (the notice names the rows) and through
        // plain SQL (it names none).
        StoreContext &view = store().viewContext();
        const auto before = view.fetch<Notes>();
        for (const bool typed : {true, false}) {
            view.write(edit, {}, QStringLiteral("Notes"));
            if (typed) {
                // Undo the plain write and redo it row by row, keyed.
                const auto after = view.fetch<Notes>();
                view.rollback();
                for (const Notes &n : before.value()) {
                    const bool kept = std::any_of(after.value().cbegin(), after.value().cend(),
                                                  [&](const Notes &a) { return a.postId == n.postId; });
                    if (!kept)
                        view.removeWhere<Notes>(Predicate::equals("postId", n.postId));
                }
                for (Notes n : after.value())
                    view.upsert(n);
            }
            QSignalSpy refreshed(&model, &LiveListModel::refreshed);
            store().saveContextUi();
            QVERIFY(refreshed.wait(5000));
            QStringList expected;
            const auto firstBatch = view.fetch<Notes>(Predicate::equals("idPostStatus", int(PostStatus::active)),
                                                      storageQuery().sortBy, 10);
            for (const Notes &n : firstBatch.value())
                expected << n.postId;
            QCOMPARE(keysOf(model), expected);
            QVERIFY(model.canFetchMore({}));
            // Back to the start for the second round.
            view.removeWhere<Notes>({});
            for (Notes n : before.value())
                view.upsert(n);
            store().saveContextUi();
            QVERIFY(refreshed.wait(5000));
        }
        QCOMPARE(seen.reset.size(), 0);
    }

    void aListThatOutgrowsItsRowsLosesNone_data()
    {
        QTest::addColumn<int>("notes"); // "n00".. at the start
        QTest::addColumn<int>("batch");
        QTest::addColumn<int>("firstBatch"); // 0: a batch
        QTest::addColumn<bool>("everyRowLoaded");
        QTest::addColumn<bool>("bySync"); // the steps written as a sync writes, else saved on the main thread
        QTest::addColumn<QStringList>("steps"); // each one save: edits (see writeEdits) joined by ","
        QTest::newRow("complete, grows past its rows by a save")
            << 8 << 10 << 0 << true << false << QStringList{"+x1:200,+x2:201,+x3:202,+x4:203"};
        QTest::newRow("complete, grows at its end") << 8 << 10 << 0 << true << false << QStringList{"+x1:1,+x2:2,+x3:3"};
        QTest::newRow("complete, grows by a sync") << 8 << 10 << 0 << true << true
                                                   << QStringList{"+x1:200,+x2:1,+x3:150"};
        QTest::newRow("complete, grows by a giant note read in the background")
            << 9 << 10 << 0 << true << true << QStringList{"*g1:300,+x2:1"};
        QTest::newRow("complete first rows, grow") << 3 << 10 << 4 << false << false << QStringList{"+x1:200,+x2:201"};
        QTest::newRow("complete first rows, grow by a giant note")
            << 3 << 10 << 4 << false << true << QStringList{"*g1:200,+x2:1"};
        QTest::newRow("partial, grows on top") << 25 << 10 << 0 << false << false
                                               << QStringList{"+x1:200,+x2:201,+x3:202"};
        QTest::newRow("partial, a giant note on top") << 25 << 10 << 0 << false << true << QStringList{"*g1:300"};
        QTest::newRow("complete, grows, moves and shrinks")
            << 9 << 10 << 0 << true << false
            << QStringList{"+x1:200,+x2:201", "n00:0", "-x1,-n03", "+x3:1,+x4:300,n05:500", "-n01,-n02,-n04"};
        // More rows than a list reads again here: read in the background.
        QStringList many, manyOnTop;
        for (int i = 0; i < 20; ++i) {
            many << QStringLiteral("+y%1:%2").arg(i).arg(i * 7 % 120);
            manyOnTop << QStringLiteral("+y%1:%2").arg(i).arg(200 + i);
        }
        QTest::newRow("complete, grows past its rows by a sync of many")
            << 8 << 10 << 0 << true << true << QStringList{many.join(u',')};
        QTest::newRow("complete first rows, grow by a sync of many")
            << 3 << 10 << 4 << false << true << QStringList{manyOnTop.join(u',')};
        QTest::newRow("partial, a sync of many among its rows and below")
            << 25 << 10 << 0 << false << true << QStringList{many.join(u','), "-y3,-n00,n20:500,+z1:95"};
        QTest::newRow("complete, grows, moves and shrinks by syncs")
            << 9 << 10 << 0 << true << true << QStringList{"*g1:300,+x2:201", "n00:0", "-g1", "+x3:1,*g4:50", "-n01"};
        // Any sequence at all.
        QRandomGenerator random(39);
        for (int round = 0; round < 6; ++round) {
            QStringList steps;
            int made = 0;
            for (int step = 0; step < 6; ++step) {
                QStringList edits;
                for (int edit = random.bounded(1, 6); edit > 0; --edit) {
                    const QString key = random.bounded(2) == 0 ? QStringLiteral("n%1").arg(random.bounded(14), 2, 10, QLatin1Char('0'))
                                                                 : QStringLiteral("x%1").arg(random.bounded(made + 1));
                    switch (random.bounded(4)) {
                    case 0:
                        edits << QStringLiteral("-") + key;
                        break;
                    case 1:
                        edits << QStringLiteral("+x%1:%2").arg(made++).arg(random.bounded(300));
                        break;
                    default:
                        edits << QStringLiteral("%1:%2").arg(key).arg(random.bounded(300));
                    }
                }
                steps << edits.join(u',');
            }
            QTest::addRow("any, %d", round) << 12 << 10 << (round % 3 == 2 ? 4 : 0) << (round % 3 == 0)
                                            << (round % 2 == 1) << steps;
        }
    }

    // Whatever grows, moves or shrinks a list, by a save or by a sync (its
    // rows read again on the main thread or in the background), the list
    // holds the first rows of a fresh read, and fetching to the end gives
    // exactly that read: a list that held every row and outgrew its rows
    // reads the rows it let go when asked for more.
    void aListThatOutgrowsItsRowsLosesNone()
    {
        QFETCH(int, notes);
        QFETCH(int, batch);
        QFETCH(int, firstBatch);
        QFETCH(bool, everyRowLoaded);
        QFETCH(bool, bySync);
        QFETCH(QStringList, steps);
        startWith(twentyFiveNotes().mid(0, notes));
        LiveListModel model(store(), storageQuery(batch).firstBatchOf(firstBatch));
        while (everyRowLoaded && model.canFetchMore({}))
            model.fetchMore({});
        // (The tester loads a batch itself.)
        std::optional<QAbstractItemModelTester> tester;
        if (everyRowLoaded)
            tester.emplace(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(keysOf(model), freshKeys(model.rowCount()));

        for (const QString &step : steps) {
            const QStringList edits = step.split(u',');
            if (bySync) {
                saveAsSync([&edits](StoreContext &view) { writeEdits(view, edits); });
            } else {
                writeEdits(store().viewContext(), edits);
                store().saveContextUi();
            }
            // The notice (and for a sync the end of its answer) delivered;
            // a read in the background may still be under way.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            QTRY_COMPARE(keysOf(model), freshKeys(model.rowCount()));
        }
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(keysOf(model), freshKeys());
    }

    void aKeptRowStaysLoaded_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("onTop"); // new newer rows
        QTest::addColumn<bool>("bySync");
        QTest::addColumn<bool>("keptLeaves"); // the kept row goes to the bin with them
        for (const bool bySync : {false, true})
            for (const int onTop : {3, 30}) {
                const char *how = bySync ? "by a sync" : "by a save";
                QTest::addRow("first row, %d on top %s", onTop, how) << "n00" << onTop << bySync << false;
                QTest::addRow("last loaded row, %d on top %s", onTop, how) << "n09" << onTop << bySync << false;
                QTest::addRow("last loaded row leaves, %d on top %s", onTop, how) << "n09" << onTop << bySync << true;
            }
    }

    // Rows that come above the loaded ones push the last of them out, but
    // not as far as the row the owner keeps: the list reads on to it, never
    // removes it, and still holds the first rows of a fresh read. A kept
    // row that leaves the list goes like any other.
    void aKeptRowStaysLoaded()
    {
        QFETCH(QString, kept);
        QFETCH(int, onTop);
        QFETCH(bool, bySync);
        QFETCH(bool, keptLeaves);
        startWith(twentyFiveNotes());
        LiveListModel model(store(), storageQuery(10));
        QCOMPARE(model.rowCount(), 10);
        model.keepLoaded(kept);
        bool keptRemoved = false;
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&](const QModelIndex &, int first, int last) {
            const int row = model.rowOfKey(kept);
            keptRemoved = keptRemoved || (row >= first && row <= last);
        });
        QStringList edits;
        for (int i = 0; i < onTop; ++i)
            edits << QStringLiteral("+x%1:%2").arg(i).arg(200 + i);
        if (keptLeaves)
            edits << kept + QStringLiteral(":90");
        const auto write = [&edits, &kept, keptLeaves](StoreContext &view) {
            writeEdits(view, edits);
            if (keptLeaves)
                QVERIFY(view.write(QStringLiteral("UPDATE Notes SET idPostStatus = ? WHERE postId = ?"),
                                   {int(PostStatus::inBin), kept}, QStringLiteral("Notes")));
        };
        if (bySync) {
            saveAsSync(write);
        } else {
            write(store().viewContext());
            store().saveContextUi();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        const QString newest = QStringLiteral("x%1").arg(onTop - 1);
        QTRY_COMPARE(model.keyAt(0), newest);
        QCOMPARE(keysOf(model), freshKeys(model.rowCount()));
        QCOMPARE(model.rowOfKey(kept) >= 0, !keptLeaves);
        QCOMPARE(keptRemoved, keptLeaves);
        QVERIFY(model.canFetchMore({}));
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(keysOf(model), freshKeys());
    }

    // The rest of a first batch read on the store's background context: it
    // comes in a later turn, after the rows shown, and a change while it is
    // read is not lost; fetching on reads the batches after it.
    void aFetchInTheBackgroundBringsTheNextRows()
    {
        startWith(twentyFiveNotes());
        LiveListModel model(store(), storageQuery(10).firstBatchOf(4));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.fetchMoreInBackground();
        QCOMPARE(keysOf(model), (QStringList{"n00", "n01", "n02", "n03"})); // (not read here)
        saveNotes({note(QStringLiteral("n24"), 1000)}); // the last one comes first
        QTRY_COMPARE(model.rowCount(), 10);
        QCOMPARE(keysOf(model), freshKeys(10));
        QVERIFY(removed.isEmpty());
        QVERIFY(model.canFetchMore({}));
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(keysOf(model), freshKeys());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void aWriteOfManyRowsIsReadInTheBackground_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("fetchMeanwhile");
        QTest::addRow("no kept row") << QString() << false;
        QTest::addRow("last loaded row kept") << "n09" << false;
        QTest::addRow("fetch while it is read") << QString() << true;
        QTest::addRow("last loaded row kept, fetch while it is read") << "n09" << true;
    }

    // A save naming more rows than a notice's own read follows reads the
    // list again on the background context, on as far as the row the owner
    // keeps; a fetch meanwhile joins that read. Until it is back the rows
    // stay as they were (the background context is held to show it), then
    // they are those of a fresh read and the kept row was never removed.
    void aWriteOfManyRowsIsReadInTheBackground()
    {
        QFETCH(QString, kept);
        QFETCH(bool, fetchMeanwhile);
        startWith(twentyFiveNotes());
        LiveListModel model(store(), storageQuery(10));
        model.keepLoaded(kept);
        const QStringList before = keysOf(model);
        bool keptRemoved = false;
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&](const QModelIndex &, int first, int last) {
            const int row = model.rowOfKey(kept);
            keptRemoved = keptRemoved || (row >= first && row <= last);
        });
        connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] { keptRemoved = !kept.isEmpty(); });
        const auto gate = std::make_shared<QSemaphore>(); // (the block may outlive a failed test)
        store().perform([gate](StoreContext &) { gate->acquire(); });
        const int onTop = int(LiveListModel::maxPatchedRows) + 88;
        QStringList edits;
        for (int i = 0; i < onTop; ++i)
            edits << QStringLiteral("+x%1:%2").arg(i).arg(200 + i);
        writeEdits(store().viewContext(), edits);
        store().saveContextUi();
        QCoreApplication::processEvents();
        if (fetchMeanwhile)
            model.fetchMore({});
        QCoreApplication::processEvents();
        QCOMPARE(keysOf(model), before); // (not read here)
        gate->release();
        QTRY_COMPARE(model.keyAt(0), QStringLiteral("x%1").arg(onTop - 1));
        QCOMPARE(keysOf(model), freshKeys(model.rowCount()));
        QCOMPARE(model.rowCount() >= (fetchMeanwhile ? 20 : 10), true);
        if (!kept.isEmpty())
            QVERIFY(model.rowOfKey(kept) >= 0);
        QVERIFY(!keptRemoved);
        QVERIFY(model.canFetchMore({}));
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(keysOf(model), freshKeys());
    }

    // Notices that come while the list is read again in the background
    // wait for that read: one more read then follows them all, instead of
    // one read each.
    void noticesDuringABackgroundReadShareOneReadAfterIt()
    {
        startWith(twentyFiveNotes());
        LiveListModel model(store(), storageQuery(10));
        const auto reads = std::make_shared<std::atomic<int>>(0); // (run on the background context)
        model.setCompanionRead([reads](StoreContext &, const void *) -> std::shared_ptr<const void> {
            ++*reads;
            return nullptr;
        });
        const auto gate = std::make_shared<QSemaphore>(); // (the block may outlive a failed test)
        store().perform([gate](StoreContext &) { gate->acquire(); });
        model.fetchMoreInBackground();
        QCoreApplication::processEvents(); // (sent: it waits behind the block)
        for (int i = 0; i < 4; ++i) {
            saveNotes({note(QStringLiteral("x%1").arg(i), 1000 + i)});
            QCoreApplication::processEvents(); // each notice in a turn of its own
        }
        gate->release();
        // The next batch, the list read again for the first notice, once more for the rest.
        QTRY_COMPARE(reads->load(), 3);
        QTRY_COMPARE(keysOf(model).mid(0, 4), (QStringList{"x3", "x2", "x1", "x0"}));
        QCOMPARE(model.rowCount(), 20);
    }

    // A view that asks the list for more rows, or to read again, while it
    // hears of a change of the rows (as a list view whose current row goes
    // moves it, scrolls, and fetches): the list neither reads nor changes
    // its rows before that change is over; the fetch comes after it.
    void aFetchDuringAChangeWaitsForItsEnd()
    {
        QList<Notes> notes = twentyFiveNotes();
        for (int i = 0; i < 25; ++i)
            notes << note(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), 50 - i);
        startWith(notes);
        LiveListModel model(store(), storageQuery(10));
        model.fetchMore({});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int loaded = model.rowCount(); // (the tester fetches too)
        QVERIFY(model.canFetchMore({}));
        int sizeBefore = -1;
        QStringList faults;
        int asked = 0;
        const auto askDuringTheChange = [&] {
            sizeBefore = model.rowCount();
            if (!model.isChanging())
                faults << QStringLiteral("not changing");
            model.fetchMore({});
            model.refresh();
            ++asked;
            if (model.rowCount() != sizeBefore)
                faults << QStringLiteral("rows changed between a begin and its end");
        };
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, askDuringTheChange);
        connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, askDuringTheChange);
        connect(&model, &QAbstractItemModel::rowsAboutToBeMoved, this, askDuringTheChange);
        QSignalSpy refreshed(&model, &LiveListModel::refreshed);

        saveNotes({note(QStringLiteral("x1"), 200), note(QStringLiteral("x2"), 201), note(QStringLiteral("n15"), 300),
                   note(QStringLiteral("n02"), 0)});
        // The change, then the fetch asked for during it (whose change asks
        // for the next one, and so on to the end).
        QTRY_COMPARE(model.rowCount(), 52);
        QVERIFY(refreshed.size() >= 2);
        QVERIFY(loaded < 52);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u',')));
        QVERIFY(asked > 0);
        QCOMPARE(keysOf(model), freshKeys());
        QVERIFY(!model.isChanging());
    }

    // While the sync engine applies an answer, slice notices only mark the
    // list stale; it reads once more when the answer is in.
    void waitsForTheAnswerWhileSyncApplies()
    {
        startWith(eightNotes());
        LiveListModel model(store(), storageQuery());
        QSignalSpy refreshed(&model, &LiveListModel::refreshed);
        StoreChanges &feed = store().changes();
        feed.beginApplying();
        QTRY_VERIFY(feed.isApplying());
        for (int slice = 0; slice < 3; ++slice) {
            std::thread([slice] {
                store().performAndWait([slice](StoreContext &background) {
                    Notes n = note(QStringLiteral("s%1").arg(slice), 100 + slice);
                    background.upsert(n);
                    store().saveContextBackground();
                });
            }).join();
            QCoreApplication::processEvents();
        }
        QCOMPARE(refreshed.size(), 0);
        QCOMPARE(model.rowCount(), 8);
        feed.endApplying();
        QTRY_COMPARE(refreshed.size(), 1);
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(model.keyAt(0), QStringLiteral("s2"));
    }

    void theUsersOwnWriteShowsAtOnceDuringAnAnswer_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("binList"); // a list of the bin's notes, else the storage list
        QTest::newRow("to the bin") << "bin" << false;
        QTest::newRow("title edited") << "title" << false;
        QTest::newRow("pinned") << "pin" << false;
        QTest::newRow("deleted for good (background context)") << "delete" << true;
        QTest::newRow("to the bin, on the background context (the write lock held)") << "bin, lock held" << false;
    }

    // While a sync answer is stored (held open here), a slice of it waits
    // for the answer's end; a write of the user's, even in the same turn as
    // a slice, shows at once, by a read of its rows alone; once the answer
    // is in, the list reads again and is what a fresh read gives.
    void theUsersOwnWriteShowsAtOnceDuringAnAnswer()
    {
        QFETCH(QString, write);
        QFETCH(bool, binList);
        QList<Notes> notes = eightNotes();
        for (const char *key : {"y", "z"}) {
            Notes binned = note(QString::fromLatin1(key), 20);
            binned.idPostStatus = PostStatus::inBin;
            notes << binned;
        }
        startWith(notes);
        const LiveQuery<Notes> query =
            binList ? LiveQuery<Notes>()
                          .where(Predicate::equals("idPostStatus", int(PostStatus::inBin)))
                          .orderBy({descending("tsSaved")})
                          .columns({QStringLiteral("title")})
                          .keyedBy("postId")
                    : storageQuery();
        const auto freshRows = [&query](const QStringList &leftOut) {
            QList<Notes> rows = store().viewContext().fetch<Notes>(query.predicate, query.sortBy).value();
            rows.removeIf([&leftOut](const Notes &n) { return leftOut.contains(n.postId); });
            return rows;
        };
        LiveListModel model(store(), LiveQuery<Notes>(query));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy refreshed(&model, &LiveListModel::refreshed);
        const QList<Notes> before = rowsOf(model);
        QCOMPARE(before, freshRows({}));

        auto answer = std::make_unique<ApplyingChanges>(store().changes());
        QTRY_VERIFY(store().changes().isApplying());
        const auto synced = [binList](const QString &key, qint64 tsSaved) {
            Notes n = note(key, tsSaved);
            if (binList)
                n.idPostStatus = PostStatus::inBin;
            return n;
        };
        writeSlice({synced(QStringLiteral("s1"), 50)});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(refreshed.size(), 0);
        QCOMPARE(rowsOf(model), before);

        // Another slice, and the user's write, before the notice goes out.
        writeSlice({synced(QStringLiteral("s2"), 51)});
        std::atomic<int> written = 0; // 1: committed, 2: refused
        const WriteDone done = [&written](const WriteOutcome &outcome) { written = outcome.committed() ? 1 : 2; };
        if (write == "bin") {
            deleteNoteFromUi(store(), QStringLiteral("b"), done);
        } else if (write == "bin, lock held") {
            // (another connection holds the write lock past the main
            // thread's wait: the write goes to the background context)
            WriteLockHolder lock(store().storePath());
            QVERIFY(lock.held());
            deleteNoteFromUi(store(), QStringLiteral("b"), done);
            QCOMPARE(written.load(), 0);
            QVERIFY(lock.release());
        } else if (write == "title") {
            NoteDraft draft;
            draft.postId = QStringLiteral("c");
            draft.title = QStringLiteral("renamed");
            saveNoteDataFromUi(store(), draft, done);
        } else if (write == "pin") {
            togglePiningFromUi(store(), QStringLiteral("e"), done);
        } else {
            deleteNoteFromUi(store(), QStringLiteral("z"), done);
        }
        QTRY_COMPARE(written.load(), 1);
        QCoreApplication::sendPostedEvents();
        QTRY_COMPARE(refreshed.size(), 1);
        QVERIFY(store().changes().isApplying());
        const QList<Notes> shown = freshRows({QStringLiteral("s1"), QStringLiteral("s2")});
        QVERIFY(shown != before);
        QCOMPARE(rowsOf(model), shown);

        answer.reset();
        QTRY_COMPARE(refreshed.size(), 2);
        QCOMPARE(rowsOf(model), freshRows({}));
        QVERIFY(model.rowOfKey(QStringLiteral("s2")) >= 0);
    }

    void aSyncAnswerReadsTheRowsItNamed_data()
    {
        QTest::addColumn<bool>("everyRowLoaded");
        QTest::addColumn<bool>("moved"); // new save times at random, else new titles only
        QTest::newRow("edited, every row loaded") << true << false;
        QTest::newRow("edited, first batch loaded") << false << false;
        QTest::newRow("moved, every row loaded") << true << true;
        QTest::newRow("moved, first batch loaded") << false << true;
    }

    // An answer of two slices naming 200 notes of 400: once it is in, the
    // list is what a fresh read gives, and edits in place are dataChanged.
    void aSyncAnswerReadsTheRowsItNamed()
    {
        QFETCH(bool, everyRowLoaded);
        QFETCH(bool, moved);
        QList<Notes> notes;
        for (int i = 0; i < 400; ++i)
            notes << note(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i);
        startWith(notes);
        LiveListModel model(store(), storageQuery(100));
        while (everyRowLoaded && model.canFetchMore({}))
            model.fetchMore({});
        // (The tester loads every batch itself.)
        std::optional<QAbstractItemModelTester> tester;
        if (everyRowLoaded)
            tester.emplace(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Signals seen(&model);
        QSignalSpy refreshed(&model, &LiveListModel::refreshed);

        StoreChanges &feed = store().changes();
        feed.beginApplying();
        QTRY_VERIFY(feed.isApplying());
        QRandomGenerator random(3);
        for (int slice = 0; slice < 2; ++slice) {
            QList<Notes> changed;
            for (int i = slice; i < 400; i += 2 * (slice + 1)) // 200, then 100 of them again
                changed << notes[i];
            std::thread([&] {
                store().performAndWait([&](StoreContext &background) {
                    for (Notes n : changed) {
                        n.title = QStringLiteral("synced %1 ").arg(slice) + n.postId;
                        if (moved)
                            n.tsSaved = random.bounded(2000);
                        background.upsert(n);
                    }
                    store().saveContextBackground();
                });
            }).join();
        }
        feed.endApplying();
        QTRY_COMPARE(refreshed.size(), 1);

        StoreContext &view = store().viewContext();
        const auto fresh = view.fetch<Notes>(Predicate::equals("idPostStatus", int(PostStatus::active)),
                                             storageQuery().sortBy, everyRowLoaded ? 400 : 100);
        QStringList expected;
        for (const Notes &n : fresh.value())
            expected << n.postId;
        QCOMPARE(keysOf(model), expected);
        for (int i = 0; i < model.rowCount(); ++i)
            QCOMPARE(model.rowAt<Notes>(i), fresh.value().at(i));
        if (!moved) {
            QCOMPARE(seen.reset.size(), 0);
            QCOMPARE(seen.moved.size(), 0);
            QVERIFY(!seen.changed.isEmpty());
        }
    }

    // A list of another entity keyed by its own id ignores note changes.
    void otherEntitiesDoNotTouchTheList()
    {
        Files file;
        file.fileId = QStringLiteral("f1");
        file.postId = QStringLiteral("a");
        store().viewContext().insert(file);
        store().saveContextUi();
        QCoreApplication::sendPostedEvents();
        LiveListModel files(
            store(),
            LiveQuery<Files>::of(filesFetchRequest(QStringLiteral("a"))).columns({QStringLiteral("fileName")}));
        QCOMPARE(keysOf(files), QStringList{QStringLiteral("f1")});
        QSignalSpy refreshed(&files, &LiveListModel::refreshed);
        saveNotes(eightNotes());
        QCoreApplication::processEvents();
        QCOMPARE(refreshed.size(), 0);
    }
    void listsOfTheSameNotesFollowOneNotice_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("a row shown in three lists retitled") << "retitle";
        QTest::newRow("a row pinned: from one list to another") << "pin";
        QTest::newRow("a row moved under a parent") << "adopt";
        QTest::newRow("rows inserted and removed") << "insert-remove";
    }

    // Lists of the same notes with other filters, orders and text cuts
    // (the rows a notice names are read once for all of them) each end as a
    // read of their own would have them, texts cut as each cuts them.
    void listsOfTheSameNotesFollowOneNotice()
    {
        QFETCH(QString, edit);
        QList<Notes> notes = eightNotes();
        for (Notes &n : notes)
            n.title = n.postId + QStringLiteral(" is a title longer than any cut here");
        notes[0].storagePosition = 1; // "a" pinned
        Notes parent = note(QStringLiteral("p"), 20);
        notes << parent;
        startWith(notes);

        struct Shown {
            Predicate where;
            QList<SortBy> order;
            TextCut cut;
            QStringList keys; // of a list in key order
        };
        const QStringList texts{QStringLiteral("title"), QStringLiteral("comment"), QStringLiteral("privateComment")};
        const QList<Shown> shown{
            {Predicate::equals("idPostStatus", int(PostStatus::active)) && Predicate::greaterThan("storagePosition", 0),
             {descending("storagePosition")},
             {texts, 10},
             {}},
            {Predicate::equals("idPostStatus", int(PostStatus::active)) && Predicate::equals("storagePosition", 0),
             {descending("tsSaved")},
             {texts, 12},
             {}},
            {Predicate::equals("idParent", QStringLiteral("p")), {descending("tsSaved")}, {texts, 30}, {}},
            {Predicate::equals("idPostStatus", int(PostStatus::active)), {ascending("tsSaved")}, {}, {}},
            {{}, {}, {texts, 5}, {QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("a")}},
        };
        std::vector<std::unique_ptr<LiveListModel>> lists;
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (const Shown &list : shown) {
            LiveQuery<Notes> query = LiveQuery<Notes>().keyedBy("postId").cuttingTexts(list.cut);
            query = list.keys.isEmpty() ? std::move(query).where(list.where).orderBy(list.order)
                                        : std::move(query).inKeyOrder(list.keys);
            lists.push_back(std::make_unique<LiveListModel>(store(), std::move(query)));
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                lists.back().get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
        }

        StoreContext &view = store().viewContext();
        const auto stored = [&view](const QString &postId) {
            return *view.fetchFirst<Notes>(Predicate::equals("postId", postId)).value();
        };
        if (edit == "retitle") {
            Notes c = stored(QStringLiteral("c"));
            c.title = QStringLiteral("c, retitled, and still longer than any cut");
            QVERIFY(view.update(c));
        } else if (edit == "pin") {
            Notes c = stored(QStringLiteral("c"));
            c.storagePosition = 2;
            QVERIFY(view.update(c));
        } else if (edit == "adopt") {
            Notes c = stored(QStringLiteral("c"));
            c.idParent = QStringLiteral("p");
            QVERIFY(view.update(c));
            Notes a = stored(QStringLiteral("a"));
            a.idParent = QStringLiteral("p");
            QVERIFY(view.update(a));
        } else {
            Notes x = note(QStringLiteral("x"), 100);
            x.title = QStringLiteral("x, new, with a title longer than any cut");
            x.idParent = QStringLiteral("p");
            QVERIFY(view.insert(x));
            QCOMPARE(view.removeWhere<Notes>(Predicate::equals("postId", QStringLiteral("a"))), 1);
        }
        store().saveContextUi();
        QCoreApplication::sendPostedEvents();

        for (size_t i = 0; i < lists.size(); ++i) {
            const Shown &list = shown.at(int(i));
            QList<Notes> expected;
            if (list.keys.isEmpty()) {
                expected = view.fetch<Notes>(list.where, list.order, -1, list.cut).value();
            } else {
                for (const QString &key : list.keys)
                    expected += view.fetch<Notes>(Predicate::equals("postId", key), {}, -1, list.cut).value();
            }
            QList<Notes> rows;
            for (int row = 0; row < lists.at(i)->rowCount(); ++row)
                rows << lists.at(i)->rowAt<Notes>(row);
            QCOMPARE(rows, expected);
        }
    }

    void aGiantNoteFromASyncReachesTheList_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("inserted") << "insert";
        QTest::newRow("texts changed") << "texts";
        QTest::newRow("saved earlier: moves down") << "move";
        QTest::newRow("removed") << "remove";
        QTest::newRow("pinned by the user") << "pin"; // written on the background context
    }

    // A giant note written by a sync, or pinned (both written on the
    // background context, its row read again there) ends in the list as a
    // fresh read has it: in its place, its texts cut as the list cuts them,
    // the rest of the list untouched.
    void aGiantNoteFromASyncReachesTheList()
    {
        QFETCH(QString, change);
        QList<Notes> notes = eightNotes();
        const Notes before = giantNote(QStringLiteral("giant"), 100, QStringLiteral("before"));
        if (change != "insert")
            notes << before;
        startWith(notes);
        const TextCut cut{{QStringLiteral("title"), QStringLiteral("comment")}, 40};
        LiveListModel model(store(), storageQuery().cuttingTexts(cut));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy refreshed(&model, &LiveListModel::refreshed);

        Notes after = giantNote(QStringLiteral("giant"), 100, QStringLiteral("after"));
        if (change == "move")
            after.tsSaved = 0; // after "h"
        if (change == "pin") {
            after = before;
            togglePiningFromUi(store(), QStringLiteral("giant"));
        } else {
            saveAsSync([&](StoreContext &view) {
                if (change == "remove")
                    QCOMPARE(view.removeWhere<Notes>(Predicate::equals("postId", QStringLiteral("giant"))), 1);
                else
                    QVERIFY(view.upsert(after));
            });
        }
        QTRY_COMPARE(refreshed.size(), 1);

        const QList<Notes> fresh = store()
                                       .viewContext()
                                       .fetch<Notes>(Predicate::equals("idPostStatus", int(PostStatus::active)),
                                                     storageQuery().sortBy, -1, cut)
                                       .value();
        QCOMPARE(rowsOf(model), fresh);
        const int row = model.rowOfKey(QStringLiteral("giant"));
        QCOMPARE(row < 0, change == "remove");
        if (row >= 0) {
            QCOMPARE(model.rowAt<Notes>(row).title, after.title.left(40) + QChar(0x2026));
            QCOMPARE(model.rowAt<Notes>(row).comment, after.comment.left(40) + QChar(0x2026));
            QCOMPARE(model.keyAt(change == "move" ? 8 : 0), QStringLiteral("giant"));
        }
    }

    void aNewerSyncWinsOverAnOlderReadOfAGiantNote_data()
    {
        QTest::addColumn<bool>("removed"); // by the newer sync, else changed again
        QTest::newRow("changed again") << false;
        QTest::newRow("removed") << true;
    }

    // A sync writes a giant note; its row is read on the background context.
    // That read is done, but not back on the main thread, when a newer sync
    // changes or removes the note: the older read is never shown, and the
    // list ends as a fresh read has it.
    void aNewerSyncWinsOverAnOlderReadOfAGiantNote()
    {
        QFETCH(bool, removed);
        startWith(eightNotes());
        const TextCut cut{{QStringLiteral("title"), QStringLiteral("comment")}, 40};
        LiveListModel model(store(), storageQuery().cuttingTexts(cut));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList shownTitles; // of the giant note, each time the list changed
        connect(&model, &LiveListModel::refreshed, this, [&] {
            const int row = model.rowOfKey(QStringLiteral("giant"));
            shownTitles << (row < 0 ? QStringLiteral("(none)") : model.rowAt<Notes>(row).title.left(5));
        });

        // The background context waits: the first read stays behind it.
        struct Gates {
            QSemaphore first, second;
            QAtomicInt atSecond = 0;
        };
        const auto gates = std::make_shared<Gates>(); // (the blocks may outlive a failed test)
        const auto openGates = qScopeGuard([gates] {
            gates->first.release();
            gates->second.release();
        });
        store().perform([gates](StoreContext &) { gates->first.acquire(); });
        saveAsSync([](StoreContext &view) {
            Notes first = giantNote(QStringLiteral("giant"), 100, QStringLiteral("first"));
            QVERIFY(view.upsert(first));
        });
        QCoreApplication::sendPostedEvents(); // the notice: the read goes to the background context
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model.rowOfKey(QStringLiteral("giant")), -1);
        store().perform([gates](StoreContext &) {
            gates->atSecond.storeRelease(1);
            gates->second.acquire();
        });
        gates->first.release();
        // The first read is done, its answer waiting for the main thread.
        while (!gates->atSecond.loadAcquire())
            QThread::yieldCurrentThread();

        saveAsSync([removed](StoreContext &view) {
            if (removed)
                QCOMPARE(view.removeWhere<Notes>(Predicate::equals("postId", QStringLiteral("giant"))), 1);
            Notes newer = giantNote(QStringLiteral("giant"), 100, QStringLiteral("newer"));
            if (!removed)
                QVERIFY(view.upsert(newer));
        });
        // The newer notice reaches the list before the older answer does.
        QCoreApplication::sendPostedEvents(&store().changes(), QEvent::MetaCall);
        gates->second.release();

        const QString expected = removed ? QStringLiteral("(none)") : QStringLiteral("newer");
        QTRY_COMPARE(shownTitles.value(0), expected);
        QCoreApplication::processEvents();
        QVERIFY2(!shownTitles.contains(QStringLiteral("first")), qPrintable(shownTitles.join(u',')));
        const QList<Notes> fresh = store()
                                       .viewContext()
                                       .fetch<Notes>(Predicate::equals("idPostStatus", int(PostStatus::active)),
                                                     storageQuery().sortBy, -1, cut)
                                       .value();
        QCOMPARE(rowsOf(model), fresh);
    }

    void aNoteWindowListOfAGiantNoteFillsFromTheBackground_data()
    {
        QTest::addColumn<bool>("changedMeanwhile"); // by a sync, before the first read is back
        QTest::newRow("read") << false;
        QTest::newRow("changed by a sync meanwhile") << true;
    }

    // A list in key order over a giant note (as a note window has) reads its
    // rows on the background context: it starts empty, then holds the rows
    // in key order, texts cut, as a fresh read has them; a sync's change
    // that came meanwhile wins.
    void aNoteWindowListOfAGiantNoteFillsFromTheBackground()
    {
        QFETCH(bool, changedMeanwhile);
        startWith(eightNotes() << giantNote(QStringLiteral("giant"), 100, QStringLiteral("before")));
        const auto gate = std::make_shared<QSemaphore>(); // (the block may outlive a failed test)
        const auto openGate = qScopeGuard([gate] { gate->release(); });
        store().perform([gate](StoreContext &) { gate->acquire(); });

        const TextCut cut{{QStringLiteral("title"), QStringLiteral("comment")}, 40};
        const QStringList keys{QStringLiteral("giant"), QStringLiteral("c")};
        LiveListModel model(store(), LiveQuery<Notes>()
                                         .keyedBy("postId")
                                         .cuttingTexts(cut)
                                         .inKeyOrder(keys)
                                         .firstReadingLargeRowsInBackground());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QStringList shownTitles;
        connect(&model, &LiveListModel::refreshed, this, [&] {
            const int row = model.rowOfKey(QStringLiteral("giant"));
            shownTitles << (row < 0 ? QStringLiteral("(none)") : model.rowAt<Notes>(row).title.left(6));
        });
        if (changedMeanwhile) {
            saveAsSync([](StoreContext &view) {
                Notes after = giantNote(QStringLiteral("giant"), 100, QStringLiteral("after"));
                QVERIFY(view.upsert(after));
            });
            QCoreApplication::sendPostedEvents(&store().changes(), QEvent::MetaCall);
        }
        gate->release();

        const QString expected = changedMeanwhile ? QStringLiteral("after ") : QStringLiteral("before");
        QTRY_COMPARE(shownTitles.value(0), expected);
        QCoreApplication::processEvents();
        QVERIFY2(!changedMeanwhile || !shownTitles.contains(QStringLiteral("before")),
                 qPrintable(shownTitles.join(u',')));
        QList<Notes> fresh;
        for (const QString &key : keys)
            fresh += store().viewContext().fetch<Notes>(Predicate::equals("postId", key), {}, -1, cut).value();
        QCOMPARE(rowsOf(model), fresh);
    }

    // A list that cuts texts holds each as its first characters (code
    // points, a pair of surrogates being one), with an ellipsis when the text
    // goes on, through the first read and through a change of its row; the
    // store keeps the whole text.
    void cutTextsHoldTheirStartAndAnEllipsis_data()
    {
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("shorter") << QStringLiteral("abcd") << QStringLiteral("abcd");
        QTest::newRow("exactly the limit") << QStringLiteral("abcdefghij") << QStringLiteral("abcdefghij");
        QTest::newRow("one more") << QStringLiteral("abcdefghijk") << QStringLiteral("abcdefghij…");
        QTest::newRow("pairs, exactly the limit") << emoji.repeated(10) << emoji.repeated(10);
        QTest::newRow("pairs, past the limit") << emoji.repeated(11) << emoji.repeated(10) + QStringLiteral("…");
        QTest::newRow("5 MB") << QStringLiteral("long title ").repeated(500'000)
                              << QStringLiteral("long title").left(10) + QStringLiteral("…");
    }
    void cutTextsHoldTheirStartAndAnEllipsis()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        Notes first = note(QStringLiteral("a"), 1);
        first.title = title;
        first.comment = title;
        first.privateComment = title;
        startWith({first});
        LiveListModel list(store(), storageQuery().cuttingTexts({{QStringLiteral("title"), QStringLiteral("comment")}, 10}));
        QAbstractItemModelTester tester(&list);
        QCOMPARE(list.rowAt<Notes>(0).title, shown);
        QCOMPARE(list.rowAt<Notes>(0).comment, shown);
        QCOMPARE(list.rowAt<Notes>(0).privateComment, title); // not named: whole

        // A change of the row (read again alone) keeps the cut.
        Notes changed = first;
        changed.title = QStringLiteral("x") + title;
        changed.comment = QStringLiteral("x") + title;
        saveNotes({changed});
        QCoreApplication::processEvents();
        QVERIFY(list.rowAt<Notes>(0).title.startsWith(QLatin1Char('x')));
        QVERIFY(list.rowAt<Notes>(0).title.size() <= shown.size() + 1);
        QCOMPARE(list.rowAt<Notes>(0).title, list.rowAt<Notes>(0).comment);
        const auto stored = store().viewContext().fetchFirst<Notes>(Predicate::equals("postId", QStringLiteral("a")));
        QCOMPARE(stored.value()->title, changed.title);
    }
};

TSY_TEST_MAIN(TestLiveList)
#include "tst_livelist.moc"
