/*
 * Tests the store's change notices. It covers how a StoreChangeSet records and folds the history
 * of each row key, and how saves of the shared PersistenceController reach the main thread through
 * StoreChanges as one changed notice per turn of the event loop. It also checks which keys and
 * attributes those notices name, and how GatheredChanges and the waiting and applying marks
 * behave. init empties every table through the view context, and set-up saves flush posted events
 * before a QSignalSpy is made, so each spy holds only the notice of the slot's own writes.
 */
#include "TestEnv.h"
#include "store/Entities.h"
#include "store/NoteAttributes.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"
#include "store/Pinning.h"

#include <QSignalSpy>
#include <thread>

using namespace tsy;

namespace
{

using Kind = StoreChangeSet::Kind;

// Every slot and helper uses the one shared controller, so a slot starts from whatever the
// previous one left, except for what init clears.
PersistenceController &store()
{
    return PersistenceController::shared();
}

// Builds a minimal active note keyed by postId, with position filling storagePosition.
Notes note(const QString &postId, qint64 position = 0)
{
    Notes n;
    n.postId = postId;
    n.idPostStatus = PostStatus::active;
    n.storagePosition = position;
    return n;
}

QSet<QString> keys(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The one notice a spy caught.
StoreChangeSet onlyNotice(QSignalSpy &spy)
{
    // Waits up to 5 s only if nothing has been caught yet. processEvents then lets a second notice
    // of the same turn arrive, so two notices give a warning and an empty set rather than passing
    // on the first.
    if (spy.isEmpty() && !spy.wait(5000))
        return {};
    QCoreApplication::processEvents();
    if (spy.size() != 1)
        qWarning("%lld notices instead of one", qint64(spy.size()));
    return spy.size() == 1 ? spy.first().first().value<StoreChangeSet>() : StoreChangeSet{};
}

} // namespace

class TestChangeFeed : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void init()
    {
        // Each delete names its table so the write is reported, and the save and flush below
        // deliver that notice before the slot's spies exist.
        StoreContext &view = store().viewContext();
        for (const QString &table : allEntityNames())
            view.write(QStringLiteral("DELETE FROM ") + table, {}, table);
        store().saveContextUi();
        QCoreApplication::sendPostedEvents();
    }

    // A waiting write of the user shows until it is over; a later one of the
    // same row shows over it, and once it is over the earlier shows again.
    void waitingWritesShowUntilOver()
    {
        StoreChanges &feed = store().changes();
        QSignalSpy told(&feed, &StoreChanges::waitingChanged);
        const QString n = QStringLiteral("n");
        // Dereferences waitingFor's result, so it is called only while n has a waiting write.
        const auto position = [&feed, &n] { return feed.waitingFor(n)->values.value(QStringLiteral("storagePosition")); };
        // showWaiting returns an id used to end that write later. This first write shows position
        // 1.
        const quint64 pin = feed.showWaiting({{n, WaitingChange{{{QStringLiteral("storagePosition"), 1}}}}});
        // The later write, flagged true, shows position 0 over the pin and puts n among the
        // leaving keys.
        const quint64 removal = feed.showWaiting({{n, WaitingChange{{{QStringLiteral("storagePosition"), 0}}, true}}});
        // Starting to show a write notifies at once, but ending one notifies later, hence QCOMPARE
        // here and QTRY_COMPARE below.
        QCOMPARE(told.size(), 2);
        QCOMPARE(position(), QVariant(0));
        QCOMPARE(feed.leavingKeys(), keys({n}));
        // Ending the later write first uncovers the earlier one, so the position goes back to 1
        // and n stops leaving.
        feed.endWaiting(removal);
        QTRY_COMPARE(told.size(), 3);
        QCOMPARE(told.last().first().value<QSet<QString>>(), keys({n}));
        QCOMPARE(position(), QVariant(1));
        QVERIFY(feed.leavingKeys().isEmpty());
        feed.endWaiting(pin);
        QTRY_COMPARE(told.size(), 4);
        QVERIFY(!feed.waitingFor(n));
    }

    void historyOfAKeyFolds_data()
    {
        QTest::addColumn<QString>("steps"); // i u r, in order
        QTest::addColumn<QString>("expected");
        QTest::newRow("inserted") << "i"
                                  << "inserted";
        QTest::newRow("inserted then updated") << "iu"
                                               << "inserted";
        // Inserted then removed folds to nothing, though the entity stays named.
        QTest::newRow("inserted then removed") << "ir"
                                               << "none";
        QTest::newRow("updated twice") << "uu"
                                       << "updated";
        QTest::newRow("updated then removed") << "ur"
                                              << "removed";
        // The row existed both before and after, so removal followed by insertion folds to
        // updated.
        QTest::newRow("removed then inserted") << "ri"
                                               << "updated";
        QTest::newRow("removed, inserted, removed") << "rir"
                                                    << "removed";
    }

    // Within one save and across saves merged into one notice alike.
    void historyOfAKeyFolds()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        const auto kindOf = [](QChar c) {
            return c == u'i' ? Kind::inserted : c == u'u' ? Kind::updated : Kind::removed;
        };
        StoreChangeSet recorded, merged;
        // Each step is recorded into one shared set and also into a set of its own that is merged
        // in, and the two results must match. That makes folding the same within one save and
        // across merged notices.
        for (const QChar step : steps) {
            recorded.record(QStringLiteral("Notes"), kindOf(step), QStringLiteral("k"));
            StoreChangeSet one;
            one.record(QStringLiteral("Notes"), kindOf(step), QStringLiteral("k"));
            merged.merge(one);
        }
        QCOMPARE(merged, recorded);
        const EntityChanges notes = recorded.of(QStringLiteral("Notes"));
        const QString seen = notes.inserted.contains(QStringLiteral("k"))  ? QStringLiteral("inserted")
                             : notes.updated.contains(QStringLiteral("k")) ? QStringLiteral("updated")
                             : notes.removed.contains(QStringLiteral("k")) ? QStringLiteral("removed")
                                                                           : QStringLiteral("none");
        QCOMPARE(seen, expected);
        // After folding a key sits in at most one of the three sets, and in none when it came and
        // went.
        QCOMPARE(notes.inserted.size() + notes.updated.size() + notes.removed.size(), seen == u"none" ? 0 : 1);
        QCOMPARE(recorded.entities(), QStringList{QStringLiteral("Notes")}); // still named
    }

    // Every kind of write names the rows it changed by their key.
    void writesNameTheirRows()
    {
        StoreContext &view = store().viewContext();
        Notes kept = note(QStringLiteral("p_kept"));
        Notes gone = note(QStringLiteral("p_gone"));
        QVERIFY(view.insert(kept) && view.insert(gone));
        store().saveContextUi();
        // The set-up save is flushed before the spy exists, so its inserts are left out of the
        // notice checked below.
        QCoreApplication::sendPostedEvents();

        QSignalSpy spy(&store().changes(), &StoreChanges::changed);
        kept.title = QStringLiteral("edited");
        QVERIFY(view.update(kept));
        Notes fresh = note(QStringLiteral("p_new"));
        QVERIFY(view.upsert(fresh));
        // An upsert with an existing postId overwrites that row, keeps its rowId, and counts as an
        // update rather than an insert.
        Notes again = note(QStringLiteral("p_kept"));
        again.title = QStringLiteral("overwritten");
        QVERIFY(view.upsert(again));
        QCOMPARE(again.rowId, kept.rowId);
        QVERIFY(view.remove(gone));
        // SyncUpdated rows are named by the postId they carry.
        SyncUpdated marker{0, QStringLiteral("p_new")};
        QVERIFY(view.insert(marker));
        // A Queue row is named by its rowId as text, which is known only after the insert.
        Queue job{0, QStringLiteral("analytics_install_init"), QStringLiteral("{}"), 1};
        QVERIFY(view.insert(job));
        Files file;
        file.fileId = QStringLiteral("f1");
        file.postId = QStringLiteral("p_kept");
        QVERIFY(view.insert(file));
        // The file inserted in this same save is removed again, which folds its key away.
        QCOMPARE(view.removeWhere<Files>(Predicate::equals("postId", QStringLiteral("p_kept"))), 1);
        store().saveContextUi();

        const StoreChangeSet changes = onlyNotice(spy);
        const EntityChanges notes = changes.of(QStringLiteral("Notes"));
        QCOMPARE(notes.inserted, keys({QStringLiteral("p_new")}));
        QCOMPARE(notes.updated, keys({QStringLiteral("p_kept")}));
        QCOMPARE(notes.removed, keys({QStringLiteral("p_gone")}));
        QVERIFY(!notes.anyRow);
        QCOMPARE(changes.of(QStringLiteral("SyncUpdated")).inserted, keys({QStringLiteral("p_new")}));
        QCOMPARE(changes.of(QStringLiteral("Queue")).inserted, keys({QString::number(job.rowId)}));
        // Inserted and removed in the same save: named, without keys.
        QVERIFY(changes.contains(QStringLiteral("Files")));
        QCOMPARE(changes.of(QStringLiteral("Files")), EntityChanges{});
        // Entities come in name order, not in the order they were written.
        QCOMPARE(changes.entities(), (QStringList{QStringLiteral("Files"), QStringLiteral("Notes"),
                                                  QStringLiteral("Queue"), QStringLiteral("SyncUpdated")}));

        // Plain SQL cannot say which rows: any row may have changed.
        spy.clear();
        // Raw SQL names only its table, so the notice marks anyRow instead of listing keys.
        view.write(QStringLiteral("UPDATE Notes SET title = 'x'"), {}, QStringLiteral("Notes"));
        store().saveContextUi();
        QVERIFY(onlyNotice(spy).of(QStringLiteral("Notes")).anyRow);
    }

    // An update says which attributes it changed, so that a list can tell
    // an edit of a title from a move; a write that cannot say, and a row
    // replaced, leave every attribute open. Merged notices keep them all.
    void updatesNameTheirAttributes()
    {
        StoreContext &view = store().viewContext();
        Notes first = note(QStringLiteral("p_1"));
        Notes second = note(QStringLiteral("p_2"));
        QVERIFY(view.insert(first) && view.insert(second));
        store().saveContextUi();
        QCoreApplication::sendPostedEvents();

        QSignalSpy spy(&store().changes(), &StoreChanges::changed);
        first.title = QStringLiteral("retitled");
        QVERIFY(view.update(first));
        store().saveContextUi();
        // Only title changed, so a list that ignores titles can skip this update.
        EntityChanges notes = onlyNotice(spy).of(QStringLiteral("Notes"));
        QCOMPARE(notes.updatedColumns, keys({QStringLiteral("title")}));
        QVERIFY(notes.mayHaveUpdated(QStringLiteral("title")));
        QVERIFY(!notes.mayHaveUpdated(QStringLiteral("idParent")));

        // Two saves in one turn: one notice, both edits' attributes.
        spy.clear();
        first.idParent = QStringLiteral("p_2");
        QVERIFY(view.update(first));
        store().saveContextUi();
        second.tsSaved = 77;
        QVERIFY(view.update(second));
        store().saveContextUi();
        // Both saves happen before the event loop runs, so they merge into one notice with both
        // keys and both columns. title stays unnamed because neither save changed it.
        notes = onlyNotice(spy).of(QStringLiteral("Notes"));
        QCOMPARE(notes.updated, keys({QStringLiteral("p_1"), QStringLiteral("p_2")}));
        QVERIFY(notes.mayHaveUpdated(QStringLiteral("idParent")) && notes.mayHaveUpdated(QStringLiteral("tsSaved")));
        QVERIFY(!notes.mayHaveUpdated(QStringLiteral("title")));

        // An upsert over a row does not say.
        spy.clear();
        Notes again = note(QStringLiteral("p_2"));
        // The upsert replaces the whole row, so every attribute, title included, counts as
        // possibly changed.
        QVERIFY(view.upsert(again));
        store().saveContextUi();
        QVERIFY(onlyNotice(spy).of(QStringLiteral("Notes")).mayHaveUpdated(QStringLiteral("title")));

        // A row removed and inserted again within a notice may differ in anything.
        StoreChangeSet replaced;
        replaced.record(QStringLiteral("Notes"), Kind::removed, QStringLiteral("k"));
        StoreChangeSet later;
        later.record(QStringLiteral("Notes"), Kind::inserted, QStringLiteral("k"));
        // The later set names only title, yet once merged over a removal the row may differ in any
        // attribute.
        later.recordUpdate(QStringLiteral("Notes"), QStringLiteral("k"), {QStringLiteral("title")});
        replaced.merge(later);
        QCOMPARE(replaced.of(QStringLiteral("Notes")).updated, keys({QStringLiteral("k")}));
        QVERIFY(replaced.of(QStringLiteral("Notes")).mayHaveUpdated(QStringLiteral("idParent")));
    }

    // Writes of single attributes name them, as an update of the row does:
    // the lists that show none of them need not read the note again.
    void attributeWritesNameTheirAttributes()
    {
        StoreContext &view = store().viewContext();
        Notes first = note(QStringLiteral("p_1"));
        Notes second = note(QStringLiteral("p_2"), 1);
        QVERIFY(view.insert(first) && view.insert(second));
        store().saveContextUi();
        QCoreApplication::sendPostedEvents();

        QSignalSpy spy(&store().changes(), &StoreChanges::changed);
        // The predicate selects p_1, and both attributes written in this one call are exactly what
        // the notice names.
        setNoteAttributes(view, Predicate::equals("postId", QStringLiteral("p_1")),
                          {{"idParent", QStringLiteral("p_2")}, {"isPublic", 1}});
        store().saveContextUi();
        EntityChanges notes = onlyNotice(spy).of(QStringLiteral("Notes"));
        QCOMPARE(notes.updated, keys({QStringLiteral("p_1")}));
        QCOMPARE(notes.updatedColumns, keys({QStringLiteral("idParent"), QStringLiteral("isPublic")}));
        QVERIFY(!notes.mayHaveUpdated(QStringLiteral("title")));

        // A pin renumbers the pinned notes: their place only.
        spy.clear();
        // No saveContextUi is called here, yet a notice arrives, so togglePining saves by itself.
        // It renumbers both p_1 and p_2, although only p_1 was pinned.
        togglePining(store(), QStringLiteral("p_1"));
        notes = onlyNotice(spy).of(QStringLiteral("Notes"));
        QCOMPARE(notes.updated, keys({QStringLiteral("p_1"), QStringLiteral("p_2")}));
        QCOMPARE(notes.updatedColumns, keys({QStringLiteral("storagePosition")}));
        QVERIFY(!notes.mayHaveUpdated(QStringLiteral("comment")));

        // The rows a write names as removed carry no attributes.
        spy.clear();
        // removeWhere returns the number of rows removed, and a removed key contributes no
        // columns.
        QCOMPARE(view.removeWhere<Notes>(Predicate::equals("postId", QStringLiteral("p_2"))), 1);
        store().saveContextUi();
        notes = onlyNotice(spy).of(QStringLiteral("Notes"));
        QCOMPARE(notes.removed, keys({QStringLiteral("p_2")}));
        QVERIFY(notes.updatedColumns.isEmpty());
    }

    // A background slice of 200 notes, and saves from several threads in one
    // turn of the event loop, reach the main thread as one notice, which
    // names the user's own saves apart: the view context's, and those of
    // the background context saved as the user's.
    void savesOfATurnAreOneNotice()
    {
        QSignalSpy spy(&store().changes(), &StoreChanges::changed);
        QStringList slice;
        for (int i = 0; i < 200; ++i)
            slice << QStringLiteral("p_%1").arg(i);
        // Each call runs its writes inside performAndWait on a fresh thread and joins it, so the
        // save is finished before the next line. by decides whether the save counts as the user's
        // own.
        const auto writeOnBackground = [&](const QStringList &ids, SavedBy by) {
            std::thread([&] {
                store().performAndWait([&](StoreContext &background) {
                    for (const QString &id : ids) {
                        Notes n = note(id);
                        background.upsert(n);
                    }
                    store().saveContextBackground(nullptr, by);
                });
            }).join();
        };
        // 200 new ids arrive as a single notice of 200 inserts, none of them the user's.
        writeOnBackground(slice, SavedBy::program);
        const StoreChangeSet sliceNotice = onlyNotice(spy);
        QCOMPARE(sliceNotice.of(QStringLiteral("Notes")).inserted, keys(slice));
        QVERIFY(sliceNotice.usersOwn().isEmpty());

        spy.clear();
        // p_0 exists from the slice, so it is updated, while p_b is new and inserted.
        writeOnBackground({QStringLiteral("p_0"), QStringLiteral("p_b")}, SavedBy::program);
        Notes viewEdit = note(QStringLiteral("p_1"));
        viewEdit.title = QStringLiteral("from the view");
        store().viewContext().upsert(viewEdit);
        store().saveContextUi();
        writeOnBackground({QStringLiteral("p_2"), QStringLiteral("p_c")}, SavedBy::user);
        writeOnBackground({QStringLiteral("p_3")}, SavedBy::program);
        // Four saves from three threads and the view all happen before the loop runs, so one
        // notice covers them all.
        const StoreChangeSet merged = onlyNotice(spy);
        QCOMPARE(merged.of(QStringLiteral("Notes")).updated,
                 keys({QStringLiteral("p_0"), QStringLiteral("p_1"), QStringLiteral("p_2"), QStringLiteral("p_3")}));
        QCOMPARE(merged.of(QStringLiteral("Notes")).inserted, keys({QStringLiteral("p_b"), QStringLiteral("p_c")}));
        // usersOwn keeps only the keys from the user's saves: p_1 from the view, and p_2 and p_c
        // from the background save marked SavedBy::user.
        const EntityChanges own = merged.usersOwn().of(QStringLiteral("Notes"));
        QCOMPARE(own.updated, keys({QStringLiteral("p_1"), QStringLiteral("p_2")}));
        QCOMPARE(own.inserted, keys({QStringLiteral("p_c")}));
        QVERIFY(own.removed.isEmpty());
    }

    void gatheredNoticesKeepTheirRowsUpToABound_data()
    {
        QTest::addColumn<QStringList>("notices"); // each "<entity>:<kind><key>,...", kinds i u r, "*" any row
        QTest::addColumn<bool>("many");
        QTest::addColumn<QStringList>("named"); // the Notes keys kept, when not many
        QTest::newRow("a few") << QStringList{"Notes:ia,ib", "Notes:uc"} << false << QStringList{"a", "b", "c"};
        // The three inserts stay within the bound, and the removals fold them away, so no key is
        // left.
        QTest::newRow("folded: came and went") << QStringList{"Notes:ia,ib,ic", "Notes:ra,rb,rc"} << false
                                               << QStringList{};
        // 2 Notes plus 2 Links makes exactly 4 followed rows, which is not yet many.
        QTest::newRow("exactly the bound") << QStringList{"Notes:ia,ib", "Links:ux,uy"} << false
                                           << QStringList{"a", "b"};
        // 2 + 1 + 2 = 5 followed rows, one past the bound of 4.
        QTest::newRow("past the bound across notices") << QStringList{"Notes:ia,ib", "Links:ux", "Files:uf,ug"}
                                                       << true << QStringList{};
        // Five inserts pass the bound in the first notice. The removals that later fold them away
        // do not undo the many state.
        QTest::newRow("past the bound, then fewer") << QStringList{"Notes:ia,ib,ic,id,ie", "Notes:ra,rb,rc,rd,re"}
                                                    << true << QStringList{};
        // A notice that cannot name its rows counts as many at once.
        QTest::newRow("any row") << QStringList{"Notes:ia", "Files:*"} << true << QStringList{};
        // Thumbs and Authors are not followed, so neither their six keys nor Authors' any-row
        // count toward the bound.
        QTest::newRow("other entities not kept")
            << QStringList{"Notes:ia", "Thumbs:i1,i2,i3,i4,i5,i6", "Authors:*"} << false << QStringList{"a"};
    }

    // The notices of a sync answer, gathered for a list of Notes, Links and
    // Files that follows at most 4 rows: merged while they name at most
    // that many rows of those (once folded), else only that they named
    // more, for good.
    void gatheredNoticesKeepTheirRowsUpToABound()
    {
        QFETCH(QStringList, notices);
        QFETCH(bool, many);
        QFETCH(QStringList, named);
        GatheredChanges gathered({QStringLiteral("Notes"), QStringLiteral("Links"), QStringLiteral("Files")}, 4);
        QVERIFY(gathered.isEmpty());
        StoreChangeSet all;
        for (const QString &notice : notices) {
            // The entity comes before ':', followed by a comma list whose items are a kind letter
            // plus a key, or '*' for any row.
            const QString entity = notice.section(u':', 0, 0);
            StoreChangeSet one;
            for (const QString &change : notice.section(u':', 1).split(u',')) {
                if (change == u"*")
                    one.recordAnyRow(entity);
                else
                    one.record(entity,
                               change.at(0) == u'i'   ? Kind::inserted
                               : change.at(0) == u'u' ? Kind::updated
                                                      : Kind::removed,
                               change.mid(1));
            }
            // The same notice goes into the gathering and into a plain merge, which serves as the
            // reference for what gathering must keep.
            gathered.add(one);
            all.merge(one);
        }
        QCOMPARE(gathered.isMany(), many);
        QVERIFY(!gathered.isEmpty());
        // take hands over what was gathered and resets the gathering, including its many flag.
        const StoreChangeSet taken = gathered.take();
        QVERIFY(gathered.isEmpty());
        QVERIFY(!gathered.isMany());
        if (many) {
            // Past the bound the rows are dropped: take returns an empty set, and a caller goes by
            // isMany instead.
            QVERIFY(taken.isEmpty());
            return;
        }
        const EntityChanges notes = taken.of(QStringLiteral("Notes"));
        QStringList keys = QStringList(notes.inserted.cbegin(), notes.inserted.cend()) +
                           QStringList(notes.updated.cbegin(), notes.updated.cend()) +
                           QStringList(notes.removed.cbegin(), notes.removed.cend());
        keys.sort();
        QCOMPARE(keys, named);
        // For followed entities the kept changes equal the plain merge, so gathering drops nothing
        // while below the bound.
        for (const QString &entity : {QStringLiteral("Notes"), QStringLiteral("Links"), QStringLiteral("Files")})
            QCOMPARE(taken.of(entity), all.of(entity));
        QVERIFY(!taken.contains(QStringLiteral("Thumbs")) && !taken.contains(QStringLiteral("Authors")));
    }

    // Nested applying marks from another thread: one start, one end.
    void applyingIsAnnouncedOnceEachWay()
    {
        StoreChanges &feed = store().changes();
        QSignalSpy spy(&feed, &StoreChanges::applyingChanged);
        std::thread([&] {
            // Both marks are scoped objects on a worker thread: both begin, then inner ends before
            // outer.
            ApplyingChanges outer(feed);
            ApplyingChanges inner(feed);
        }).join();
        // Only the outermost begin and end are announced, and they reach the main thread later,
        // hence QTRY_COMPARE.
        QTRY_COMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).first().toBool(), true);
        QCOMPARE(spy.at(1).first().toBool(), false);
        QVERIFY(!feed.isApplying());
    }
};

TSY_TEST_MAIN(TestChangeFeed)
#include "tst_changefeed.moc"
