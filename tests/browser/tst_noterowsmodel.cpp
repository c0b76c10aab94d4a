// The one row model of every note list: checked by QAbstractItemModelTester
// through store changes, its extras read only for the rows a change touches,
// the search results as a part in the order of the found keys, and image
// strips made again only for rows whose extras changed.
#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/BinScreen.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/LiveListModel.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/NoteRowExtras.h"
#include "store/PersistenceController.h"
#include "store/Pinning.h"
#include "store/StorageUser.h"
#include "store/StoreChanges.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>
#include <thread>

using namespace tsy;

namespace
{

PersistenceController &store()
{
    return PersistenceController::shared();
}

Notes stored(const QString &postId)
{
    return *getNoteDataFromUi(store(), postId);
}

void save(const Notes &note)
{
    test::store({note});
}

QStringList keysOf(const NoteRowsModel &model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys << model.index(row, 0).data(NoteRowsModel::KeyRole).toString();
    return keys;
}

NoteRowExtras extrasAt(const NoteRowsModel &model, const QString &key)
{
    return model.index(model.rowOf(key), 0).data(NoteRowsModel::ExtrasRole).value<NoteRowExtras>();
}

// Writes these rows as the sync engine writes an answer: from a work
// thread, on the store's background context, while the feed says that an
// answer is being applied.
bool writeAsSync(const QList<Notes> &notes, const QList<Links> &links)
{
    bool written = true;
    std::thread([&] {
        const ApplyingChanges applying(store().changes());
        store().performAndWait([&](StoreContext &background) {
            for (Notes note : notes)
                written = background.upsert(note) && written;
            for (Links link : links)
                written = background.upsert(link) && written;
            written = store().saveContextBackground() && written;
        });
    }).join();
    return written;
}

// Stores the listed notes "p1", "p2" and "x", and "c", a child of "p1",
// which it returns.
Notes storeTwoParentsAndAChild()
{
    Notes child = test::note(test::ownId("c"), "Child", 50);
    child.idParent = test::ownId("p1");
    child.isOnWorkroomFirstLevel = 0;
    test::store({test::note(test::ownId("p1"), "First parent", 300),
                 test::note(test::ownId("p2"), "Second parent", 200), test::note(test::ownId("x"), "Other", 100),
                 child});
    return child;
}

// The rows that got dataChanged with ExtrasRole.
QStringList extrasChanged(const QSignalSpy &spy, const NoteRowsModel &model)
{
    QStringList keys;
    for (const QList<QVariant> &call : spy) {
        if (!call.at(2).value<QList<int>>().contains(NoteRowsModel::ExtrasRole))
            continue;
        for (int row = call.at(0).toModelIndex().row(); row <= call.at(1).toModelIndex().row(); ++row)
            keys << model.index(row, 0).data(NoteRowsModel::KeyRole).toString();
    }
    return keys;
}

} // namespace

class TestNoteRowsModel : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_noterowsmodel"));
        test::signInForTests();
    }
    void init() { test::clearStore(); }

    // The storage, the bin and the search results, each under the model
    // tester while notes are added, edited, pinned, moved and removed.
    void everyListModelPassesTheModelTester()
    {
        test::store({test::note(test::ownId("a"), "Alpha", 300), test::note(test::ownId("b"), "Beta", 200),
                     test::note(test::ownId("c"), "Gamma", 100)},
                    {test::link(test::ownId("a"), "https://example.org", "x", 1)});
        test::BrowserApp f;
        f.app->windows().openBinWindow();
        QTRY_VERIFY(f.app->windows().binWindow());
        auto *bin = f.app->windows().binWindow()->findChild<BinScreen *>();
        QVERIFY(bin);
        QAbstractItemModelTester storageTester(f.screen->storageModel(),
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Results as the storage screen lists them (its own search would
        // replace these keys on every store change).
        auto *found = new LiveListModel(store(), LiveQuery<Notes>().inKeyOrder());
        NoteRowsModel results(store(), SettingsNotifier::shared(), {found}, false);
        QAbstractItemModelTester resultsTester(&results, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester binTester(bin->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        found->setKeys({test::ownId("c"), test::ownId("a")});
        QCOMPARE(keysOf(results), (QStringList{test::ownId("c"), test::ownId("a")}));
        test::store({test::note(test::ownId("d"), "Delta", 400)});
        Notes beta = stored(test::ownId("b"));
        beta.title = QStringLiteral("Beta edited");
        save(beta);
        togglePining(store(), test::ownId("c"));
        found->setKeys({test::ownId("a"), test::ownId("d"), test::ownId("c")});
        QCOMPARE(keysOf(results), (QStringList{test::ownId("a"), test::ownId("d"), test::ownId("c")}));
        QCOMPARE(results.index(0, 0).data().toString(), QStringLiteral("Alpha"));
        Notes binned = stored(test::ownId("a"));
        binned.idPostStatus = PostStatus::inBin;
        save(binned);
        QTRY_COMPARE(bin->model()->noteIds(), QStringList{test::ownId("a")});
        QCOMPARE(f.screen->storageModel()->noteIds(),
                 (QStringList{test::ownId("c"), test::ownId("d"), test::ownId("b")}));
        QCOMPARE(keysOf(results), (QStringList{test::ownId("a"), test::ownId("d"), test::ownId("c")}));
        found->setKeys({});
        QCOMPARE(results.rowCount(), 0);
    }

    // A child moving from one listed parent to another changes the count of
    // both rows and of no other, without any whole-store count.
    void extrasFollowOnlyTheRowsAChangeTouches()
    {
        Notes child = storeTwoParentsAndAChild();
        test::BrowserApp f;
        NoteRowsModel &model = *f.screen->storageModel();
        QCOMPARE(extrasAt(model, test::ownId("p1")).childCount, 1);
        QCOMPARE(extrasAt(model, test::ownId("p2")).childCount, 0);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        child.idParent = test::ownId("p2");
        save(child);
        QTRY_COMPARE(extrasAt(model, test::ownId("p2")).childCount, 1);
        QCOMPARE(extrasAt(model, test::ownId("p1")).childCount, 0);
        QStringList touched = extrasChanged(changed, model);
        touched.sort();
        QCOMPARE(touched, (QStringList{test::ownId("p1"), test::ownId("p2")}));

        // A new link shows on its note's row only; its title on the row's link.
        changed.clear();
        test::store({}, {test::link(test::ownId("x"), "https://example.com/a", "A link", 5)});
        QTRY_COMPARE(extrasAt(model, test::ownId("x")).links.size(), 1);
        QCOMPARE(extrasChanged(changed, model), QStringList{test::ownId("x")});

        // A removed link leaves its row (whose owner the store no longer
        // knows: the row is found by the link its extras name), and only it.
        changed.clear();
        QVERIFY(store().viewContext().removeWhere<Links>(Predicate::equals("postId", test::ownId("x"))) == 1);
        store().saveContextUi();
        QTRY_COMPARE(extrasAt(model, test::ownId("x")).links.size(), 0);
        QCOMPARE(extrasChanged(changed, model), QStringList{test::ownId("x")});

        // Editing the parent's title reaches the child's parent line
        // (a child listed in the results here).
        auto *found = new LiveListModel(store(), LiveQuery<Notes>().inKeyOrder());
        found->setKeys({test::ownId("c")});
        NoteRowsModel results(store(), SettingsNotifier::shared(), {found}, false);
        QCOMPARE(extrasAt(results, test::ownId("c")).parentTitle, QStringLiteral("Second parent"));
        Notes parent = stored(test::ownId("p2"));
        parent.title = QStringLiteral("Renamed parent");
        save(parent);
        QTRY_COMPARE(extrasAt(results, test::ownId("c")).parentTitle, QStringLiteral("Renamed parent"));
    }

    // While a sync answer is stored, the rows' extras follow the user's own
    // write at once (a child moved to another parent), and the answer's
    // writes (a link of another row) once it is in.
    void extrasFollowTheUsersWriteDuringAnAnswer()
    {
        Notes child = storeTwoParentsAndAChild();
        test::BrowserApp f;
        NoteRowsModel &model = *f.screen->storageModel();
        QCOMPARE(extrasAt(model, test::ownId("p1")).childCount, 1);

        auto answer = std::make_unique<ApplyingChanges>(store().changes());
        QTRY_VERIFY(store().changes().isApplying());
        std::thread([] {
            store().performAndWait([](StoreContext &background) {
                Links link = test::link(test::ownId("x"), "https://example.org/synced", "Synced", 5);
                QVERIFY(background.upsert(link));
                QVERIFY(store().saveContextBackground());
            });
        }).join();
        child.idParent = test::ownId("p2");
        save(child);
        QTRY_COMPARE(extrasAt(model, test::ownId("p2")).childCount, 1);
        QCOMPARE(extrasAt(model, test::ownId("p1")).childCount, 0);
        QCOMPARE(extrasAt(model, test::ownId("x")).links.size(), 0);

        answer.reset();
        QTRY_COMPARE(extrasAt(model, test::ownId("x")).links.size(), 1);
        QCOMPARE(extrasAt(model, test::ownId("p2")).childCount, 1);
    }

    void aLinkOrFileChangeReachesItsRowsInALongList_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("row"); // of the note whose link or attachment changes
        QTest::newRow("a link removed, a first row") << "link removed" << 2;
        QTest::newRow("a link removed, a row read last") << "link removed" << 2990;
        QTest::newRow("a link moved to another note") << "link moved" << 2300;
        QTest::newRow("an attachment removed") << "file removed" << 2500;
        QTest::newRow("an attachment removed, then a link") << "file, then link removed" << 2100;
    }
    // A storage list read to its end, 3,000 notes each holding a link (one
    // in ten an attachment too), no link or attachment changed yet: the
    // first change of one reaches the rows showing it (found by its key
    // among every row read) and no other row, wherever the row was read.
    void aLinkOrFileChangeReachesItsRowsInALongList()
    {
        QFETCH(QString, change);
        QFETCH(int, row);
        const int count = 3000;
        QList<Notes> notes;
        QList<Links> links;
        QList<Files> files;
        for (int i = 0; i < count; ++i) {
            // (row i of the list: the newest first)
            const QString id = test::ownId(QStringLiteral("n%1").arg(i));
            notes << test::note(id, "Listed", 100000 - i);
            links << test::link(id, QStringLiteral("https://example.org/%1").arg(i), "A link", 5);
            if (i % 10 == 0)
                files << test::file(id, QStringLiteral("report-%1.pdf").arg(i), 1000, 5);
        }
        test::store(notes, links, files);
        test::BrowserApp f;
        NoteRowsModel &model = *f.screen->storageModel();
        bool read = false;
        model.readToEnd([&read] { read = true; });
        QTRY_VERIFY_WITH_TIMEOUT(read, 60000);
        QCOMPARE(model.noteCount(), count);
        const QString owner = notes.at(row).postId, other = notes.at(row + 1).postId;
        QCOMPARE(extrasAt(model, owner).links.size(), 1);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        StoreContext &context = store().viewContext();
        QStringList touched{owner};
        if (change.startsWith(QLatin1String("file"))) {
            const Files file = files.at(row / 10);
            QVERIFY(context.removeWhere<Files>(Predicate::equals("fileId", file.fileId)) == 1);
            store().saveContextUi();
            QTRY_VERIFY(extrasAt(model, file.postId).files.isEmpty());
            QCOMPARE(extrasChanged(changed, model), QStringList{file.postId});
            changed.clear();
        }
        if (change.contains(QLatin1String("link removed"))) {
            QVERIFY(context.removeWhere<Links>(Predicate::equals("linkId", links.at(row).linkId)) == 1);
            store().saveContextUi();
            QTRY_VERIFY(extrasAt(model, owner).links.isEmpty());
        } else if (change == QLatin1String("link moved")) {
            Links moved = links.at(row);
            moved.postId = other;
            QVERIFY(context.upsert(moved));
            store().saveContextUi();
            QTRY_COMPARE(extrasAt(model, other).links.size(), 2);
            QVERIFY(extrasAt(model, owner).links.isEmpty());
            touched << other;
        } else {
            return;
        }
        QStringList extras = extrasChanged(changed, model);
        extras.sort();
        touched.sort();
        QCOMPARE(extras, touched);
        QCOMPARE(extrasAt(model, other).links.size(), change == QLatin1String("link moved") ? 2 : 1);
    }

    void rowsASyncBringsComeWithTheirExtras_data()
    {
        QTest::addColumn<int>("notes");
        QTest::newRow("a few: read here") << 3;
        QTest::newRow("more than a few: read in the background") << 40;
        QTest::newRow("many: the whole list read in the background") << 700;
    }

    // Notes an answer brings, written as the sync engine writes it, reach
    // the storage list with their children and links, whether the list
    // read them here or on the background context (with their extras).
    void rowsASyncBringsComeWithTheirExtras()
    {
        QFETCH(int, notes);
        test::store({test::note(test::ownId("old"), "Old", 1)});
        test::BrowserApp f;
        NoteRowsModel &model = *f.screen->storageModel();
        QCOMPARE(model.noteIds(), QStringList{test::ownId("old")});

        QList<Notes> answer;
        for (int i = 0; i < notes; ++i)
            answer << test::note(test::ownId(QStringLiteral("s%1").arg(i)), "Synced", 1000 + i);
        const QString newest = answer.last().postId;
        Notes child = test::note(test::ownId("child"), "Child", 10);
        child.idParent = newest;
        child.isOnWorkroomFirstLevel = 0;
        answer << child;
        QVERIFY(writeAsSync(answer, {test::link(newest, "https://example.org/synced", "A synced link", 5)}));
        QTRY_COMPARE(model.rowOf(newest), 0);
        QCOMPARE(extrasAt(model, newest).childCount, 1);
        QCOMPARE(extrasAt(model, newest).childIds, QStringList{test::ownId("child")});
        QCOMPARE(extrasAt(model, newest).links.size(), 1);
        QCOMPARE(extrasAt(model, newest).links.first().linkUrl, QStringLiteral("https://example.org/synced"));
    }

    void listedRowsFollowASync_data()
    {
        QTest::addColumn<bool>("many");            // the answer names more rows than a list patches
        QTest::addColumn<bool>("reordered");       // it reverses the listed notes' order
        QTest::addColumn<bool>("editedMeanwhile"); // notes edited here while the extras are read
        QTest::newRow("many named, listed rows stay in place") << true << false << false;
        QTest::newRow("many named, listed rows reordered: the list is reset") << true << true << false;
        QTest::newRow("many named, edits while the extras are read") << true << false << true;
        QTest::newRow("a few named, listed rows stay in place") << false << false << false;
        QTest::newRow("a few named, listed rows reordered: the list is reset") << false << true << false;
        QTest::newRow("a few named, edits while the extras are read") << false << false << true;
    }

    // An answer naming rows a storage window lists: once it is in, every
    // listed row shows the extras the store holds (the rows it touches, or
    // with more rows named than a list patches every listed row, read again
    // on the store's background context), also when the answer reorders the
    // list, and when notes are edited here while that read is under way (its
    // answer may not show them).
    void listedRowsFollowASync()
    {
        QFETCH(bool, many);
        QFETCH(bool, reordered);
        QFETCH(bool, editedMeanwhile);
        QList<Notes> listed;
        for (int i = 0; i < 100; ++i)
            listed << test::note(test::ownId(QStringLiteral("n%1").arg(i)), "Listed", 1000 + i);
        test::store(listed);
        test::BrowserApp f;
        NoteRowsModel &model = *f.screen->storageModel();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(model.noteCount(), 100);
        const QString top = listed.at(99).postId, second = listed.at(98).postId, third = listed.at(97).postId;

        // A child and a link of listed rows, new listed notes with a link
        // each, and (many) more notes than a list patches.
        QList<Notes> answer;
        QList<Links> answerLinks{test::link(second, "https://example.org/synced", "A synced link", 5)};
        for (int i = 0; i < 5; ++i) {
            answer << test::note(test::ownId(QStringLiteral("new%1").arg(i)), "New", 5000 + i);
            answerLinks << test::link(answer.last().postId, "https://example.org/new", "New link", 5);
        }
        for (int i = 0; many && i < int(LiveListModel::maxPatchedRows) + 50; ++i) {
            Notes other = test::note(test::ownId(QStringLiteral("s%1").arg(i)), "Synced", 10 + i);
            other.isOnWorkroomFirstLevel = 0;
            answer << other;
        }
        Notes child = test::note(test::ownId("child"), "Child", 5);
        child.idParent = top;
        child.isOnWorkroomFirstLevel = 0;
        answer << child;
        if (reordered)
            for (Notes note : listed) {
                note.tsSaved = 3000 - note.tsSaved;
                answer << note;
            }
        QSignalSpy applying(&store().changes(), &StoreChanges::applyingChanged);
        QVERIFY(writeAsSync(answer, answerLinks));
        if (editedMeanwhile) {
            // The background context is held until an edit here is saved:
            // the read of the extras the answer's end asks for sees it, and
            // not the edit after it, whose notice comes with the first's.
            QSemaphore held;
            store().perform([&held](StoreContext &) { held.acquire(); });
            QTRY_VERIFY(!applying.isEmpty() && !applying.last().first().toBool());
            test::store({}, {test::link(third, "https://example.org/first-edit", "First edit", 6)});
            held.release();
            std::thread([] { store().performAndWait([](StoreContext &) {}); }).join();
            test::store({}, {test::link(top, "https://example.org/second-edit", "Second edit", 7)});
        }

        // Every listed row as a fresh read of the store shows it.
        const auto shownAsStored = [&model] {
            QList<NoteRowKey> keys;
            for (const QString &key : model.noteIds())
                keys.append({key, model.extrasOf(key).idParent});
            const auto stored = readNoteRowExtras(store().viewContext(), keys);
            if (!stored)
                return false;
            for (const NoteRowKey &key : std::as_const(keys))
                if (!(model.extrasOf(key.postId) == stored.value().value(key.postId)))
                    return false;
            return true;
        };
        // (the rows the answer brings first: before them, the listed rows
        // alone may already show what the store holds)
        QTRY_COMPARE(model.keyAt(0), test::ownId("new4"));
        QTRY_COMPARE(extrasAt(model, second).links.size(), 1);
        QTRY_VERIFY(shownAsStored());
        QCOMPARE(extrasAt(model, top).childIds, QStringList{test::ownId("child")});
        QCOMPARE(extrasAt(model, top).links.size(), editedMeanwhile ? 1 : 0);
        QCOMPARE(extrasAt(model, third).links.size(), editedMeanwhile ? 1 : 0);
        QCOMPARE(extrasAt(model, test::ownId("new4")).links.size(), 1);
        QCOMPARE(model.keyAt(5), reordered ? listed.first().postId : top);
    }

    void extrasFollowAnEditOfOneAttribute_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("firstChildren");  // of the first parent, newest first
        QTest::addColumn<QStringList>("secondChildren"); // of the second
        QTest::addColumn<QString>("parentLine");         // of the older child
        QTest::newRow("parent retitled") << "retitle" << QStringList{"n", "o"} << QStringList{} << "Renamed";
        QTest::newRow("parent's title emptied: its comment")
            << "untitle" << QStringList{"n", "o"} << QStringList{} << "The comment";
        QTest::newRow("older child saved again") << "resave" << QStringList{"o", "n"} << QStringList{}
                                                 << "First parent";
        QTest::newRow("older child moved") << "move" << QStringList{"n"} << QStringList{"o"} << "Second parent";
    }

    // An edit as the editor writes it (an update naming the attributes it
    // changed) reaches every row whose extras it changes: the parent line of
    // the children of a retitled note, the order of a parent's children when
    // one is saved again, the counts of both parents of a moved child.
    void extrasFollowAnEditOfOneAttribute()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, firstChildren);
        QFETCH(QStringList, secondChildren);
        QFETCH(QString, parentLine);
        const QString first = test::ownId("p1"), second = test::ownId("p2");
        const QString older = test::ownId("o"), newer = test::ownId("n");
        Notes olderChild = test::note(older, "Older child", 50);
        olderChild.idParent = first;
        olderChild.isOnWorkroomFirstLevel = 0;
        Notes newerChild = test::note(newer, "Newer child", 60);
        newerChild.idParent = first;
        newerChild.isOnWorkroomFirstLevel = 0;
        test::store({test::note(first, "First parent", 300), test::note(second, "Second parent", 200), olderChild,
                     newerChild});
        test::BrowserApp f;
        NoteRowsModel &storage = *f.screen->storageModel();
        auto *found = new LiveListModel(store(), LiveQuery<Notes>().inKeyOrder());
        found->setKeys({older, newer});
        NoteRowsModel children(store(), SettingsNotifier::shared(), {found}, false);
        QCOMPARE(extrasAt(storage, first).childIds, (QStringList{newer, older}));
        QCOMPARE(extrasAt(children, older).parentTitle, QStringLiteral("First parent"));

        StoreContext &view = store().viewContext();
        if (edit == "retitle" || edit == "untitle") {
            Notes parent = stored(first);
            parent.title = edit == "retitle" ? QStringLiteral("Renamed") : QString();
            parent.comment = QStringLiteral("The comment");
            QVERIFY(view.update(parent));
        } else {
            Notes child = stored(older);
            if (edit == "resave")
                child.tsSaved = 70;
            else
                child.idParent = second;
            QVERIFY(view.update(child));
        }
        store().saveContextUi();
        const auto ids = [](const QStringList &suffixes) {
            QStringList out;
            for (const QString &suffix : suffixes)
                out << test::ownId(suffix);
            return out;
        };
        QTRY_COMPARE(extrasAt(storage, first).childIds, ids(firstChildren));
        QTRY_COMPARE(extrasAt(storage, second).childIds, ids(secondChildren));
        QCOMPARE(extrasAt(storage, first).childCount, firstChildren.size());
        QCOMPARE(extrasAt(storage, second).childCount, secondChildren.size());
        QTRY_COMPARE(extrasAt(children, older).parentTitle, parentLine);
        QCOMPARE(extrasAt(children, newer).parentTitle, edit == "retitle"   ? QStringLiteral("Renamed")
                                                        : edit == "untitle" ? QStringLiteral("The comment")
                                                                            : QStringLiteral("First parent"));
    }

    void aNoteWithManyChildrenCountsThemAndFollowsEveryChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("firstCount"); // the children of the note with many, after the change
        QTest::addColumn<int>("secondCount");
        const int many = maxHeldChildIds + 1;
        QTest::newRow("a child deleted") << "delete" << many - 1 << 1;
        QTest::newRow("a child moved to the other note") << "moveAway" << many - 1 << 2;
        QTest::newRow("the other note's child moved in") << "moveIn" << many + 1 << 0;
        QTest::newRow("a child added") << "add" << many + 1 << 1;
        QTest::newRow("a child saved again") << "resave" << many << 1;
        QTest::newRow("a child moved away by a sync") << "syncMoveAway" << many - 1 << 2;
    }

    // A note with more children than a row names keeps their count only,
    // and the count follows every change of its children: one that leaves
    // it is not named by the row, yet its count goes down. Back at
    // maxHeldChildIds children, the row names them again.
    void aNoteWithManyChildrenCountsThemAndFollowsEveryChange()
    {
        QFETCH(QString, change);
        QFETCH(int, firstCount);
        QFETCH(int, secondCount);
        const QString first = test::ownId("p1"), second = test::ownId("p2");
        QList<Notes> notes{test::note(first, "First parent", 300), test::note(second, "Second parent", 200)};
        const auto child = [](const QString &key, const QString &parent, qint64 saved) {
            Notes note = test::note(key, "Child " + key, saved);
            note.idParent = parent;
            note.isOnWorkroomFirstLevel = 0;
            return note;
        };
        for (int i = 0; i <= maxHeldChildIds; ++i)
            notes << child(test::ownId(QStringLiteral("c%1").arg(i)), first, 10 + i);
        notes << child(test::ownId("s"), second, 5);
        test::store(notes);
        test::BrowserApp f;
        NoteRowsModel &storage = *f.screen->storageModel();
        QCOMPARE(extrasAt(storage, first).childCount, maxHeldChildIds + 1);
        QVERIFY(extrasAt(storage, first).childIds.isEmpty());
        QCOMPARE(extrasAt(storage, second).childIds, QStringList{test::ownId("s")});

        StoreContext &view = store().viewContext();
        Notes moved = stored(test::ownId("c7"));
        if (change == "delete") {
            QVERIFY(view.remove(moved));
        } else if (change == "moveAway" || change == "syncMoveAway") {
            moved.idParent = second;
            if (change == "syncMoveAway")
                QVERIFY(writeAsSync({moved}, {}));
            else
                QVERIFY(view.update(moved));
        } else if (change == "moveIn") {
            Notes in = stored(test::ownId("s"));
            in.idParent = first;
            QVERIFY(view.update(in));
        } else if (change == "add") {
            Notes added = child(test::ownId("new"), first, 1000);
            QVERIFY(view.insert(added));
        } else {
            moved.tsSaved = 2000;
            QVERIFY(view.update(moved));
        }
        if (change != "syncMoveAway")
            store().saveContextUi();
        QTRY_COMPARE(extrasAt(storage, first).childCount, firstCount);
        QTRY_COMPARE(extrasAt(storage, second).childCount, secondCount);
        // Named once no more than a row names.
        QCOMPARE(extrasAt(storage, first).childIds.size(), firstCount <= maxHeldChildIds ? firstCount : 0);
        QCOMPARE(extrasAt(storage, second).childIds.size(), secondCount);
    }

    // The image strips: made for rows with pictures when they come, and made
    // again only for a row whose pictures changed, never on an edit of
    // another row's text.
    void stripsAreMadeAgainOnlyForRowsWhosePicturesChanged()
    {
        const QString withImage = test::ownId("i");
        test::store({test::note(withImage, "Pictures", 300), test::note(test::ownId("t"), "Text only", 200)}, {},
                    {test::file(withImage, "photo.jpg", 1024, 1)});
        test::BrowserApp f([](ScreenHooks &hooks) {
            hooks.imagesStrip = [](const QString &, const QList<Files> &files, const WindowEnv &, QWidget *parent) {
                return static_cast<QWidget *>(new QLabel(QString::number(files.size()), parent));
            };
        });
        NoteListView *list = f.screen->storageList();
        QTRY_COMPARE(list->imageStripsMade(), 1);

        Notes text = stored(test::ownId("t"));
        text.comment = QStringLiteral("edited");
        save(text);
        Notes pictures = stored(withImage);
        pictures.title = QStringLiteral("Pictures, retitled");
        save(pictures);
        QTRY_COMPARE(list->model()->index(f.screen->storageModel()->rowOf(withImage), 0).data().toString(),
                     QStringLiteral("Pictures, retitled"));
        QCoreApplication::processEvents();
        QCOMPARE(list->imageStripsMade(), 1);

        test::store({}, {}, {test::file(withImage, "second.png", 1024, 2)});
        QTRY_COMPARE(list->imageStripsMade(), 2);
        auto *strip = qobject_cast<QLabel *>(
            list->indexWidget(list->model()->index(f.screen->storageModel()->rowOf(withImage), 0)));
        QVERIFY(strip);
        QCOMPARE(strip->text(), QStringLiteral("2"));
    }
};

TSY_TEST_MAIN(TestNoteRowsModel)
#include "tst_noterowsmodel.moc"
