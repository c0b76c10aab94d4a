/*
 * Exercises deletion through the store's UI entry points: deleteNoteFromUi moves an active note's
 * subtree to the bin, or removes a bin note's subtree along with its links, attachment rows and
 * staged copies, and emptyBinFromUi removes only the bin notes. Each case starts from an empty
 * store and seeds rows with put and putRow. It then calls one entry point and waits with
 * drainBackground, because removals may be written on the background context. Results are read
 * back as note rows, the Sync marker tables, the QueueDeleteS3File queue, files on disk, and the
 * analytics events logged after a count taken just before the call.
 */
#include "TestStore.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteFacts.h"
#include "store/WorkFolders.h"
#include "tst_notes_fixture.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <memory>
#include <optional>

using namespace notestest;

namespace
{

// Builds a Files row that ties fileId to the note postId, with fileSize fixed at 10, the size the
// editor query case expects back. storageId is passed as given, empty or "s3", so the cases can
// show that it does not decide what deletion queues.
Files attachment(const QString &fileId, const QString &postId, const QString &fileName, const QString &storageId)
{
    Files f;
    f.fileId = fileId;
    f.postId = postId;
    f.fileName = fileName;
    f.fileSize = 10;
    f.storageId = storageId;
    return f;
}

// Path of an attachment's staged copy: documentsFolder, then folderFilesTemp, then the name
// stagedFileName builds. The bin deletion case checks that ownId("f1") with "Photo.JPG" gives a
// name ending in "_f1.jpg", so the extension comes out lower case.
QString stagedPath(const QString &fileId, const QString &fileName)
{
    return documentsFolder() + QLatin1Char('/') + folderFilesTemp + QLatin1Char('/') + stagedFileName(fileId, fileName);
}

// Leaves a one-byte staged copy so a case can check whether deletion removed it. mkpath runs first
// because the temp folder need not exist yet.
void stage(const QString &fileId, const QString &fileName)
{
    QDir().mkpath(documentsFolder() + QLatin1Char('/') + folderFilesTemp);
    QFile file(stagedPath(fileId, fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// What the store's background context was given to do is done once a block
// queued after it runs.
void drainBackground()
{
    // The flag is shared so that, if QTRY_VERIFY gives up and returns, the block can still run
    // later without writing to a destroyed local.
    auto done = std::make_shared<std::atomic<bool>>(false);
    PersistenceController::shared().perform([done](StoreContext &) { done->store(true); });
    QTRY_VERIFY(done->load());
}

} // namespace

class TestNotesDelete : public QObject
{
    Q_OBJECT

    // root (under "parent") -> child (pinned 1) -> grandchild; root -> child2.
    void buildTree(const QString &grandchildComment = {})
    {
        // The root's own parent stays active through every deletion; the cases check that it keeps
        // its status, its link and its attachment.
        put(activeNote(ownId("parent")));
        Notes root = activeNote(ownId("root"), QStringLiteral("root"));
        // The root carries first-level, public and tsPublic values so that moving it to the bin
        // can be seen zeroing them.
        root.idParent = ownId("parent");
        root.isOnWorkroomFirstLevel = 1;
        root.isPublic = 1;
        root.tsPublic = 99;
        put(root);
        Notes child = activeNote(ownId("child"));
        child.idParent = ownId("root");
        // Only child has a storagePosition, so only child should get a SyncStoragePositionsUpdated
        // marker when the tree is binned.
        child.storagePosition = 1;
        child.isOnWorkroomFirstLevel = 1;
        put(child);
        Notes grandchild = activeNote(ownId("grandchild"), {}, grandchildComment);
        grandchild.idParent = ownId("child");
        put(grandchild);
        Notes child2 = activeNote(ownId("child2"));
        child2.idParent = ownId("root");
        put(child2);
    }

  private Q_SLOTS:
    void initTestCase() { signIn(); }
    void init() { clearStore(); }

    // Expected order: the start id first, then each level in turn, so root's children child and
    // child2 come before grandchild.
    void subtreeWalkIsBreadthFirstAndEndsOnCycles()
    {
        buildTree();
        QCOMPARE(getNoteAndTreeAttachedFromUi(PersistenceController::shared(), ownId("root"), false),
                 (QStringList{ownId("root"), ownId("child"), ownId("child2"), ownId("grandchild")}));

        // a -> b -> a, and a child listed under two parents.
        Notes a = activeNote(QStringLiteral("a"));
        // b is under a and a is under b, so a walk that did not stop at notes already seen would
        // never end; each id must appear once.
        a.idParent = QStringLiteral("b");
        put(a);
        Notes b = activeNote(QStringLiteral("b"));
        b.idParent = QStringLiteral("a");
        b.idPostStatus = PostStatus::inBin;
        put(b);
        Notes c = activeNote(QStringLiteral("c"));
        c.idParent = QStringLiteral("b");
        c.idPostStatus = PostStatus::inBin;
        put(c);
        QCOMPARE(getNoteAndTreeAttachedFromUi(PersistenceController::shared(), QStringLiteral("a"), false),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // skipActive leaves out an active descendant with all below it.
        QCOMPARE(getNoteAndTreeAttachedFromUi(PersistenceController::shared(), QStringLiteral("b"), true),
                 (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(getNoteAndTreeAttachedFromUi(PersistenceController::shared(), QStringLiteral("missing"), false),
                 QStringList{QStringLiteral("missing")});
    }

    // Deleting an active note moves its whole subtree to the bin.
    void deletingAnActiveNoteMovesItsSubtreeToTheBin()
    {
        buildTree();
        // Counted before the call, so eventsSince gives only what this deletion logged.
        const qsizetype events = eventCount();
        deleteNoteFromUi(PersistenceController::shared(), ownId("root"));
        drainBackground();

        const QStringList subtree{ownId("root"), ownId("child"), ownId("child2"), ownId("grandchild")};
        // Every note of the subtree, not just the root, goes to the bin with its first-level,
        // public, tsPublic and position fields zeroed.
        for (const QString &id : subtree) {
            const Notes n = noteById(id);
            QCOMPARE(n.idPostStatus, PostStatus::inBin);
            QCOMPARE(n.isOnWorkroomFirstLevel, qint16(0));
            QCOMPARE(n.isPublic, qint16(0));
            QCOMPARE(n.tsPublic, 0);
            QCOMPARE(n.storagePosition, 0);
        }
        // Only the subtree's top loses its parent. The links inside keep the subtree's shape in
        // the bin, and the parent outside stays active.
        QCOMPARE(noteById(ownId("root")).idParent, QString());
        QCOMPARE(noteById(ownId("child")).idParent, ownId("root"));
        QCOMPARE(noteById(ownId("grandchild")).idParent, ownId("child"));
        QCOMPARE(noteById(ownId("parent")).idPostStatus, PostStatus::active);
        // Only child had a position to clear, so it alone gets a positions marker. Every subtree
        // note gets a SyncUpdated marker, in the walk's breadth-first order.
        QCOMPARE(idsOf<SyncStoragePositionsUpdated>(), QStringList{ownId("child")});
        QCOMPARE(idsOf<SyncUpdated>(), subtree);
        const auto logged = eventsSince(events);
        // One click_delete_note event per call, with isFromBin false because the root was active.
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0][QStringLiteral("event")].toString(), QStringLiteral("click_delete_note"));
        QCOMPARE(logged[0][QStringLiteral("parameters")].toObject(),
                 (QJsonObject{{QStringLiteral("isFromBin"), false}}));
    }

    // Deleting a note in the bin removes its subtree for good, a subtree
    // holding a giant note too (its removal runs on the background context).
    void deletingABinNoteRemovesItsSubtreeForGood_data()
    {
        QTest::addColumn<qsizetype>("commentLength");
        QTest::newRow("ordinary notes") << qsizetype(0);
        QTest::newRow("a 1.5 MB note among them") << qsizetype(1'500'000);
    }
    void deletingABinNoteRemovesItsSubtreeForGood()
    {
        QFETCH(qsizetype, commentLength);
        buildTree(QString(commentLength, u'c'));
        // This first deletion bins the whole tree, so the second deletion below works on bin
        // notes.
        deleteNoteFromUi(PersistenceController::shared(), ownId("root"));
        drainBackground();
        // An active descendant of a bin note goes too.
        Notes activeUnder = activeNote(ownId("activeUnder"));
        activeUnder.idParent = ownId("grandchild");
        put(activeUnder);
        // l1 hangs on child, inside the subtree, and l2 on parent, outside it; only l2 should
        // remain.
        putRow(Links{0, ownId("l1"), QStringLiteral("https://a"), ownId("child"), {}, 0});
        putRow(Links{0, ownId("l2"), QStringLiteral("https://b"), ownId("parent"), {}, 0});
        // f1 and f2 are own attachments inside the subtree, otheruser1_f3 carries another user's
        // id prefix, and f4 belongs to parent, outside the subtree.
        putRow(attachment(ownId("f1"), ownId("root"), QStringLiteral("Photo.JPG"), QString()));
        putRow(attachment(ownId("f2"), ownId("grandchild"), QStringLiteral("README"), QStringLiteral("s3")));
        putRow(
            attachment(QStringLiteral("otheruser1_f3"), ownId("child"), QStringLiteral("a.pdf"), QStringLiteral("s3")));
        putRow(attachment(ownId("f4"), ownId("parent"), QStringLiteral("keep.png"), QString()));
        stage(ownId("f1"), QStringLiteral("Photo.JPG"));
        stage(ownId("f4"), QStringLiteral("keep.png"));
        QVERIFY(QFile::exists(stagedPath(ownId("f1"), QStringLiteral("Photo.JPG"))));
        QVERIFY(stagedPath(ownId("f1"), QStringLiteral("Photo.JPG")).endsWith(QStringLiteral("_f1.jpg")));
        // Drops the markers the first deletion left, so the checks below see only the second
        // deletion's.
        clearMarkers();

        const qsizetype events = eventCount();
        deleteNoteFromUi(PersistenceController::shared(), ownId("root"));
        drainBackground();

        const QStringList subtree{ownId("root"), ownId("child"), ownId("child2"), ownId("grandchild"),
                                  ownId("activeUnder")};
        for (const QString &id : subtree)
            QVERIFY2(!exists(id), qPrintable(id));
        QVERIFY(exists(ownId("parent")));
        // idsOf gathers every QString member of a row, so the one remaining link shows as its id,
        // its url, its postId and an empty field, in declaration order.
        QCOMPARE(idsOf<Links>(), (QStringList{ownId("l2"), QStringLiteral("https://b"), ownId("parent"), QString()}));
        QCOMPARE(viewContext().count<Files>().value(), 1);
        // Rows are removed, not updated, so every subtree note gets a SyncDeleted marker in walk
        // order and none gets a SyncUpdated one.
        QCOMPARE(idsOf<SyncDeleted>(), subtree);
        QCOMPARE(idsOf<SyncUpdated>(), QStringList());
        // Only the user's own attachments are queued for the service, whatever their storageId.
        QCOMPARE(idsOf<QueueDeleteS3File>(), (QStringList{ownId("f1"), ownId("f2")}));
        // The staged copy of a deleted attachment goes from disk, while f4's copy, outside the
        // subtree, stays.
        QVERIFY(!QFile::exists(stagedPath(ownId("f1"), QStringLiteral("Photo.JPG"))));
        QVERIFY(QFile::exists(stagedPath(ownId("f4"), QStringLiteral("keep.png"))));
        const auto logged = eventsSince(events);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0][QStringLiteral("parameters")].toObject(),
                 (QJsonObject{{QStringLiteral("isFromBin"), true}}));
    }

    // With no row for the id, nothing is changed or marked, yet the click is still logged once,
    // with isFromBin false.
    void deletingAnUnknownNoteOnlyLogs()
    {
        put(activeNote(ownId("a")));
        const qsizetype events = eventCount();
        deleteNoteFromUi(PersistenceController::shared(), ownId("nothing"));
        QCOMPARE(noteById(ownId("a")).idPostStatus, PostStatus::active);
        QCOMPARE(idsOf<SyncUpdated>(), QStringList());
        QCOMPARE(idsOf<SyncDeleted>(), QStringList());
        QCOMPARE(eventsSince(events).size(), 1);
        QCOMPARE(eventsSince(events)[0][QStringLiteral("parameters")].toObject(),
                 (QJsonObject{{QStringLiteral("isFromBin"), false}}));
    }

    void emptyingTheBinDeletesExactlyTheBinNotes()
    {
        Notes binRoot = activeNote(ownId("binRoot"));
        binRoot.idPostStatus = PostStatus::inBin;
        put(binRoot);
        Notes binChild = binRoot;
        binChild.postId = ownId("binChild");
        binChild.idParent = ownId("binRoot");
        put(binChild);
        // An active note under a bin note. Unlike deleting a single bin note, emptying the bin
        // leaves this note in place, its idParent still naming the removed binChild.
        Notes activeChild = activeNote(ownId("activeChild"));
        activeChild.idParent = ownId("binChild");
        put(activeChild);
        put(activeNote(ownId("other")));
        putRow(attachment(ownId("f1"), ownId("binChild"), QStringLiteral("x.txt"), QStringLiteral("s3")));

        const qsizetype events = eventCount();
        emptyBinFromUi(PersistenceController::shared());
        drainBackground();
        QVERIFY(!exists(ownId("binRoot")));
        QVERIFY(!exists(ownId("binChild")));
        QVERIFY(exists(ownId("activeChild")));
        QCOMPARE(noteById(ownId("activeChild")).idParent, ownId("binChild"));
        QVERIFY(exists(ownId("other")));
        // Sorted, since this case fixes which notes are marked but not in what order.
        QCOMPARE(sorted(idsOf<SyncDeleted>()), sorted({ownId("binRoot"), ownId("binChild")}));
        QCOMPARE(idsOf<QueueDeleteS3File>(), QStringList{ownId("f1")});
        const auto logged = eventsSince(events);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0][QStringLiteral("event")].toString(), QStringLiteral("click_confirm_empty_bin"));
        QVERIFY(logged[0][QStringLiteral("parameters")].toObject().isEmpty());
    }

    void deletionForGoodReportsItsOutcome_data()
    {
        QTest::addColumn<bool>("emptyingTheBin");
        QTest::addColumn<bool>("room");
        QTest::newRow("a bin note, stored") << false << true;
        QTest::newRow("a bin note, refused") << false << false;
        QTest::newRow("the bin emptied, stored") << true << true;
        QTest::newRow("the bin emptied, refused") << true << false;
    }

    // A deletion for good is written on the background context; its caller
    // learns the outcome once it is over, and a refused one changes nothing
    // stored (the staged copy of an attachment stays with its row).
    void deletionForGoodReportsItsOutcome()
    {
        QFETCH(bool, emptyingTheBin);
        QFETCH(bool, room);
        Notes binNote = activeNote(ownId("bin"), QStringLiteral("in the bin"));
        binNote.idPostStatus = PostStatus::inBin;
        put(binNote);
        putRow(attachment(ownId("f1"), ownId("bin"), QStringLiteral("a.png"), QString()));
        stage(ownId("f1"), QStringLiteral("a.png"));
        clearMarkers();

        // With room false the store is set to refuse writes, which the outcome reports as
        // diskFull; the QVERIFY checks that the setting took.
        QVERIFY(leaveStoreNoRoom(!room));
        // Its destructor gives the store room again on every exit from the case, including an
        // early return from a failed check, so later cases are not refused.
        struct Lift {
            ~Lift() { leaveStoreNoRoom(false); }
        } lift;
        // Stays empty until the callback runs, so has_value below tells whether the caller was
        // told at all.
        auto outcome = std::make_shared<std::optional<WriteOutcome>>();
        const WriteDone written = [outcome](const WriteOutcome &done) { *outcome = done; };
        if (emptyingTheBin)
            emptyBinFromUi(PersistenceController::shared(), written);
        else
            deleteNoteFromUi(PersistenceController::shared(), ownId("bin"), written);
        drainBackground();
        QVERIFY(outcome->has_value());
        QCOMPARE((*outcome)->committed(), room);
        if (!room)
            QVERIFY((*outcome)->refusal->diskFull);
        // A refused deletion leaves the note, its file row and its staged copy, and writes no
        // SyncDeleted marker. A stored one removes all three and marks the note.
        QCOMPARE(exists(ownId("bin")), !room);
        QCOMPARE(viewContext().count<Files>().value(), room ? 0 : 1);
        QCOMPARE(QFile::exists(stagedPath(ownId("f1"), QStringLiteral("a.png"))), !room);
        QCOMPARE(idsOf<SyncDeleted>().contains(ownId("bin")), room);
    }

    void attachmentQueriesOfTheEditor()
    {
        putRow(attachment(ownId("f1"), ownId("n"), QStringLiteral("a.png"), QString()));
        putRow(attachment(ownId("f2"), ownId("n"), QStringLiteral("b.png"), QStringLiteral("s3")));
        putRow(attachment(ownId("f3"), ownId("m"), QStringLiteral("c.png"), QStringLiteral("s3")));
        auto ids = [](const QList<FileUiTemp> &files) {
            QStringList out;
            for (const FileUiTemp &f : files)
                out << f.fileId;
            return out;
        };
        QCOMPARE(ids(getNotesFilesFromUi(PersistenceController::shared(), ownId("n"))),
                 (QStringList{ownId("f1"), ownId("f2")}));
        // Returns the files of n not named in the kept list, so f2 drops out; an empty list
        // returns all of n's files.
        QCOMPARE(ids(getNotesFilesToDeleteFromUi(PersistenceController::shared(), ownId("n"), {ownId("f2")})),
                 QStringList{ownId("f1")});
        QCOMPARE(ids(getNotesFilesToDeleteFromUi(PersistenceController::shared(), ownId("n"), {})),
                 (QStringList{ownId("f1"), ownId("f2")}));
        QCOMPARE(ids(getFilesIdsToDeleteUi(PersistenceController::shared(), {ownId("n"), ownId("m")})),
                 (QStringList{ownId("f1"), ownId("f2"), ownId("f3")}));
        const FileUiTemp first = getNotesFilesFromUi(PersistenceController::shared(), ownId("n")).first();
        // Compared whole, so a change to any FileUiTemp field, including the size of 10 set by
        // attachment, shows up here.
        QCOMPARE(first, (FileUiTemp{ownId("f1"), QStringLiteral("a.png"), 10, ownId("n"), 0, QString(), QString()}));
    }

  private:
    // Clears the two marker tables with an empty predicate and saves, leaving SyncDeleted and
    // queue rows as they are.
    static void clearMarkers()
    {
        viewContext().removeWhere<SyncUpdated>({});
        viewContext().removeWhere<SyncStoragePositionsUpdated>({});
        saveContextUi();
    }
};

TSY_TEST_MAIN(TestNotesDelete)
#include "tst_notes_delete.moc"
