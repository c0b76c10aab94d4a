/*
 * Exercises the store's note write functions against a fixture that signs in once, empties the
 * store before each test and records the tag of every sync the runner is asked for. Each test
 * seeds notes with put() or putRow(), calls a write entry point, then reads the result back with
 * noteById(), view-context fetches and idsOf<> on the sync marker tables. Several tests hold the
 * store's write lock through a WriteLockHolder on another connection so that a write must wait.
 * They then learn when a deferred write has landed from WriteDone callbacks, QTRY_ polling or a
 * block queued with perform(). Data-driven slots share helpers that pick the acting user, take a
 * named action and check its effect and markers.
 */
#include "TestStore.h"
#include "store/AppInfo.h"
#include "store/DeleteNoteManager.h"
#include "store/LiveListModel.h"
#include "store/NoteFacts.h"
#include "store/NoteWrites.h"
#include "store/Pinning.h"
#include "store/SyncRequest.h"
#include "tst_notes_fixture.h"

#include <QDateTime>
#include <QSemaphore>
#include <atomic>
#include <memory>

using namespace notestest;

namespace
{

// Two link drafts whose third field is not kept as given: saveCreatesANewNote finds l1 stored with
// the saving note's own postId in that place, and l2 passes an empty one.
QList<LinkLite> twoLinks()
{
    return {{ownId("l1"), QStringLiteral("https://a.example"), QStringLiteral("ignored"), QStringLiteral("A"), 11},
            {ownId("l2"), QStringLiteral("https://b.example"), QString(), QStringLiteral("B"), 12}};
}

// One staged file draft; its fourth field, like the links' third, is stored as the saving note's
// postId, while the upper-case extension and the staged path come back unchanged.
QList<FileUiTemp> oneFile()
{
    return {{ownId("f1"), QStringLiteral("doc.PDF"), 2048, QStringLiteral("ignored"), 13, QString(),
             QStringLiteral("/tmp/staged/f1.pdf")}};
}

// Ids of the links stored for postId, read on the view context; the tests compare them with the
// draft's order, l1 then l2.
QStringList linkIds(const QString &postId)
{
    QStringList out;
    const auto rows = viewContext().fetch<Links>(Predicate::equals("postId", postId));
    for (const Links &l : rows.value())
        out << l.linkId;
    return out;
}

// Same as linkIds, for the Files table.
QStringList fileIds(const QString &postId)
{
    QStringList out;
    const auto rows = viewContext().fetch<Files>(Predicate::equals("postId", postId));
    for (const Files &f : rows.value())
        out << f.fileId;
    return out;
}

// Wall-clock milliseconds, used to bracket a write: a stored timestamp must fall between a value
// read before the call and one read after it.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A text of `size` UTF-16 units mixing ASCII, Cyrillic, an emoji (a pair of
// surrogates) and line breaks, different for each `seed`.
QString mixedText(qsizetype size, char16_t seed)
{
    QString text;
    text.reserve(size + 2);
    // Each piece is 12 UTF-16 units, with the emoji taking two, so the loop stops at the first
    // multiple of 12 not below size: 300'000 gives exactly 300'000 and 5'000 gives 5'004.
    const QString piece = QStringLiteral("word \u0436\u0451 \U0001F600\n") + QChar(seed);
    while (text.size() < size)
        text += piece;
    return text;
}

} // namespace

// Data-driven tests of the note writes; syncTags collects the tag of each sync the runner from
// initTestCase is asked to run, so a test can show that a write requested none.
class TestNotesWrites : public QObject
{
    Q_OBJECT

    QStringList syncTags;

  private Q_SLOTS:
    void initTestCase()
    {
        signIn();
        // The runner records the tag and, when a completion is passed, calls it with packedSuccess
        // at once, so a requested sync finishes inside the call.
        setSyncRunner([this](const QString &tag, SyncCompletion completion) {
            syncTags << tag;
            if (completion)
                completion(packedSuccess);
        });
    }
    // Each test starts from an empty store and no recorded tags; the sign-in from initTestCase is
    // not repeated here.
    void init()
    {
        clearStore();
        syncTags.clear();
    }

    // The note attribute changes a user makes from a row or a note's menu.
    static void attributeActions()
    {
        // The single column names the action that takeAction, tookAction and verifyMarkedForSync
        // all switch on; "on" and "off" use one toggle and differ only in the note's starting
        // state, which noteFor sets.
        QTest::addColumn<QString>("action");
        QTest::newRow("pin") << "pin";
        QTest::newRow("move under another note") << "move";
        QTest::newRow("off the first screen") << "off";
        QTest::newRow("back to the first screen") << "on";
        QTest::newRow("to the bin") << "bin";
        QTest::newRow("made public") << "public";
    }
    // A note on which `action` can be taken, by the user it needs (the public
    // toggle is for the allow-list's own notes), with `title` and `comment`.
    static Notes noteFor(const QString &action, const QString &title, const QString &comment)
    {
        // The public toggle acts only for an allow-listed user, so that row runs as the first
        // allowed id and every other row runs as the fixture's uid; the tests call signIn() again
        // once the action is taken.
        const QString user = action == QLatin1String("public") ? *publicToggleAllowedUserIds().cbegin() : uid;
        StorageUser().setUid(user);
        Notes note = activeNote(user + QStringLiteral("_acted_on"), title, comment);
        // "on" starts off the first screen so the toggle can put the note there; every other
        // action starts from a note on it, so "off" takes it off.
        note.isOnWorkroomFirstLevel = action == QLatin1String("on") ? 0 : 1;
        return put(note);
    }
    // Takes the action through the same entry point the UI uses; a write may land after the call
    // returns, so callers poll with tookAction. Anything not listed, that is "on" and "off", falls
    // through to the first-screen toggle.
    static void takeAction(const QString &action, const QString &postId, const QString &parentId)
    {
        PersistenceController &store = PersistenceController::shared();
        if (action == QLatin1String("new")) {
            // Both timestamps are set to now: positive timestamps make the save create a note
            // rather than update one, as saveCreatesANewNote shows.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            NoteDraft draft;
            draft.postId = postId + QStringLiteral("-new");
            draft.title = QStringLiteral("Written while the lock was held");
            draft.tsCreated = draft.tsSaved = now;
            saveNoteDataFromUi(store, draft);
        } else if (action == QLatin1String("pin"))
            togglePiningFromUi(store, postId);
        else if (action == QLatin1String("move"))
            QVERIFY(selectParentForNote(store, postId, QString(), 1, parentId));
        else if (action == QLatin1String("bin"))
            deleteNoteFromUi(store, postId);
        else if (action == QLatin1String("public"))
            toggleIsPublicFromUi(store, postId);
        else
            togglePinOnTheFirstScreenFromUi(store, postId);
    }
    // Whether the action's effect shows in n: pin gives storage position 1, a move or a bin also
    // takes the note off the first screen, and "on" or "off" compares the flag with 1 or 0. For
    // "new" it reads the created note and ignores n.
    static bool tookAction(const QString &action, const Notes &n, const QString &parentId)
    {
        if (action == QLatin1String("new"))
            return noteById(n.postId + QStringLiteral("-new")).title == QLatin1String("Written while the lock was held");
        if (action == QLatin1String("pin"))
            return n.storagePosition == 1;
        if (action == QLatin1String("move"))
            return n.idParent == parentId && n.isOnWorkroomFirstLevel == 0;
        if (action == QLatin1String("bin"))
            return n.idPostStatus == PostStatus::inBin && n.isOnWorkroomFirstLevel == 0;
        if (action == QLatin1String("public"))
            return n.isPublic == 1;
        return n.isOnWorkroomFirstLevel == (action == QLatin1String("on") ? 1 : 0);
    }
    static void verifyMarkedForSync(const QString &action, const QString &postId)
    {
        // Pinning marks the note in SyncStoragePositionsUpdated, every other action in
        // SyncUpdated; a new note is looked for under its "-new" id.
        const QStringList marked =
            action == QLatin1String("pin") ? idsOf<SyncStoragePositionsUpdated>() : idsOf<SyncUpdated>();
        QVERIFY(marked.contains(action == QLatin1String("new") ? postId + QStringLiteral("-new") : postId));
    }

    // A note over the size the main thread rewrites is pinned, moved and
    // taken off the first screen all the same: the change reaches the store
    // and a list of the note, and its texts stay whole.
    void attributesOfAGiantNoteChange_data() { attributeActions(); }
    void attributesOfAGiantNoteChange()
    {
        QFETCH(QString, action);
        PersistenceController &store = PersistenceController::shared();
        // The title and comment are far longer than the list's 100-unit cut, so the list row holds
        // a cut copy while the store must keep both texts whole.
        const Notes giant = noteFor(action, QString(300'000, u't'), QString(2'000'000, u'c'));
        Notes parent = put(activeNote(ownId("parent"), QStringLiteral("Parent")));
        // The list shows only the giant note, with title and comment cut to 100 units; a cut text
        // ends in U+2026, which the comment check after the action expects after 100 'c'.
        LiveListModel list(store, LiveQuery<Notes>()
                                      .cuttingTexts({{QStringLiteral("title"), QStringLiteral("comment")}, 100})
                                      .inKeyOrder({giant.postId}));
        QCOMPARE(list.rowCount(), 1);

        takeAction(action, giant.postId, parent.postId);
        // The action has already run as the user noteFor chose; only then is signIn() called
        // again.
        signIn();
        // Polled, because a note this size may be written after takeAction returns; both the store
        // and the live list must show the change.
        QTRY_VERIFY(tookAction(action, noteById(giant.postId), parent.postId));
        QTRY_VERIFY(list.rowCount() == 1 && tookAction(action, list.rowAt<Notes>(0), parent.postId));
        QCOMPARE(list.rowAt<Notes>(0).comment, QString(100, u'c') + QChar(0x2026));

        // The stored texts are compared whole, so an attribute write that put back a cut copy
        // would show here.
        const Notes stored = noteById(giant.postId);
        QCOMPARE(stored.title, giant.title);
        QCOMPARE(stored.comment, giant.comment);
        verifyMarkedForSync(action, giant.postId);
    }

    // While another connection holds the store's write lock (the sync storing
    // a giant note), a user's change of a small note does not wait for it on
    // the main thread (here it never could: the lock is held on this thread
    // until the call returns), and lands once the lock is free; so does a
    // new note saved meanwhile.
    void aChangeWaitsForTheWriteLockOffTheMainThread_data()
    {
        attributeActions();
        QTest::newRow("a new note saved") << "new";
    }
    void aChangeWaitsForTheWriteLockOffTheMainThread()
    {
        QFETCH(QString, action);
        PersistenceController &store = PersistenceController::shared();
        const Notes note = noteFor(action, QStringLiteral("Small"), QStringLiteral("A short comment"));
        Notes parent = put(activeNote(ownId("parent"), QStringLiteral("Parent")));
        // WriteLockHolder takes the write lock on the store file through its own connection, and
        // held() confirms it before the action is tried.
        WriteLockHolder lock(store.storePath());
        QVERIFY(lock.held());
        takeAction(action, note.postId, parent.postId);
        // Checked as soon as the call returns: with the lock held elsewhere the change cannot be
        // in the store yet, which shows the call returned without waiting for it.
        QVERIFY(!tookAction(action, noteById(note.postId), parent.postId));
        // Releasing the lock lets the waiting write commit; the QTRY_VERIFY below polls until it
        // has.
        QVERIFY(lock.release());
        signIn();
        QTRY_VERIFY(tookAction(action, noteById(note.postId), parent.postId));
        verifyMarkedForSync(action, note.postId);
    }

    // The user's writes land in the order they were made: a write handed to
    // the background context (the lock held elsewhere past the main thread's
    // wait), behind a read that takes its time there, is not overtaken by the
    // user's next write, made once the lock is free. The later one stands in
    // the store, and it is what the sync sends (the note its markers name).
    void aLaterWriteStandsOverAnEarlierHandedOne_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("two saves of a title") << "save";
        QTest::newRow("a move to X then to Y") << "move";
    }
    void aLaterWriteStandsOverAnEarlierHandedOne()
    {
        QFETCH(QString, write);
        PersistenceController &store = PersistenceController::shared();
        put(activeNote(ownId("n"), QStringLiteral("v0")));
        put(activeNote(ownId("x"), QStringLiteral("X")));
        put(activeNote(ownId("y"), QStringLiteral("Y")));
        // Shared and atomic, because the WriteDone callback is copied into each write and may run
        // off the test thread; only committed outcomes are counted.
        auto committed = std::make_shared<std::atomic<int>>(0);
        const WriteDone done = [committed](const WriteOutcome &outcome) {
            if (outcome.committed())
                ++*committed;
        };
        // act makes one user write of n: either a move under ownId(step) with no current parent
        // and off the storage list, or a save of step as the title.
        const auto act = [&](const QString &step) {
            if (write == QLatin1String("move")) {
                QVERIFY(selectParentForNote(store, ownId("n"), QString(), 0, ownId(step), done));
                return;
            }
            NoteDraft draft;
            draft.postId = ownId("n");
            draft.title = step;
            saveNoteDataFromUi(store, draft, done);
        };
        const bool move = write == QLatin1String("move");
        auto readGoesOn = std::make_shared<QSemaphore>();
        // This block holds the background context until the semaphore is released, so a write
        // handed there queues behind it.
        store.perform([readGoesOn](StoreContext &context) {
            readGoesOn->acquire();
            context.count<Notes>();
        });
        WriteLockHolder lock(store.storePath());
        QVERIFY(lock.held());
        // The first write meets the held lock, is handed to the background context and waits
        // behind the blocked read.
        act(move ? QStringLiteral("x") : QStringLiteral("v1"));
        QVERIFY(lock.release());
        // The second write is made with the lock free while the first is still queued; it must not
        // commit ahead of it, or the first would overwrite it.
        act(move ? QStringLiteral("y") : QStringLiteral("v2"));
        readGoesOn->release();
        // Both outcomes must have committed before the final state is read.
        QTRY_COMPARE(committed->load(), 2);

        const Notes after = noteById(ownId("n"));
        if (move)
            QCOMPARE(after.idParent, ownId("y"));
        else
            QCOMPARE(after.title, QStringLiteral("v2"));
        // Each write adds its own marker, so n appears twice.
        QCOMPARE(idsOf<SyncUpdated>(), (QStringList{ownId("n"), ownId("n")}));
    }

    // A second Delete of a note whose first one (to the bin) still waits
    // acts on the note as the user was shown it, in the bin: deleted for
    // good once the lock is let go, after the first.
    void aSecondDeleteFollowsTheFirstThatWaits()
    {
        PersistenceController &store = PersistenceController::shared();
        const QString n = ownId("n");
        put(activeNote(n, QStringLiteral("N")));
        // Counts committed outcomes only, from either delete.
        auto over = std::make_shared<std::atomic<int>>(0);
        const WriteDone done = [over](const WriteOutcome &outcome) {
            if (outcome.committed())
                ++*over;
        };
        WriteLockHolder lock(store.storePath());
        QVERIFY(lock.held());
        // Both deletes are issued while the lock is held; the second acts on the note as the first
        // leaves it, in the bin, which makes it a delete for good.
        deleteNoteFromUi(store, n, done);
        deleteNoteFromUi(store, n, done);
        QVERIFY(lock.release());
        // Two commits: the move to the bin and then the final delete.
        QTRY_COMPARE(over->load(), 2);
        QVERIFY(!exists(n));
        // The note deleted for good leaves a single SyncDeleted marker.
        QCOMPARE(idsOf<SyncDeleted>(), QStringList{n});
    }

    // The user's changes that decide on the note (its place on the storage
    // list, a move, a deletion, the cycle check of a move) decide in their
    // write on what the store holds then, not on what it held when asked:
    // here the lock is held elsewhere and the holder changes the note before
    // it lets go.
    void aWriteDecidesOnWhatTheStoreHoldsThen_data()
    {
        QTest::addColumn<QString>("decider");
        QTest::newRow("onto the storage list, the note binned meanwhile") << "storage";
        QTest::newRow("moved off the list, the note pinned meanwhile") << "settings";
        QTest::newRow("to the bin, a child arrived meanwhile") << "delete";
        QTest::newRow("under a note that went under it meanwhile") << "parent";
    }
    void aWriteDecidesOnWhatTheStoreHoldsThen()
    {
        QFETCH(QString, decider);
        PersistenceController &store = PersistenceController::shared();
        const QString n = ownId("n");
        const QString p = ownId("p");
        put(activeNote(n, QStringLiteral("N")));
        put(activeNote(p, QStringLiteral("P")));
        auto over = std::make_shared<std::atomic<bool>>(false);
        // Records any outcome, committed or not, because the parent case is expected to be refused
        // and still reports back.
        const WriteDone done = [over](const WriteOutcome &) { over->store(true); };
        WriteLockHolder lock(store.storePath());
        QVERIFY(lock.held());
        // Runs SQL on the lock holder's connection while the user's write waits. Each arg() fills
        // the lowest %n left, so values go to %1, %2 and %3 in turn: {inBin, p, n} puts n in the
        // bin under p.
        const auto meanwhile = [&lock](const QString &sql, const QStringList &values) {
            QString statement = sql;
            for (const QString &value : values)
                statement = statement.arg(value);
            QVERIFY(lock.write(statement));
        };
        // storage: n is toggled onto the list, and meanwhile it goes to the bin under p.
        if (decider == QLatin1String("storage")) {
            togglePinOnTheFirstScreenFromUi(store, n, done);
            meanwhile(QStringLiteral("UPDATE Notes SET idPostStatus = %1, idParent = '%2' WHERE postId = '%3'"),
                      {QString::number(PostStatus::inBin), p, n});
        } else if (decider == QLatin1String("settings")) {
            saveNoteSettingsFromUi(store, n, p, 0, done);
            meanwhile(QStringLiteral("UPDATE Notes SET storagePosition = 1, isOnWorkroomFirstLevel = 1 WHERE postId = "
                                     "'%1'"),
                      {n});
        } else if (decider == QLatin1String("delete")) {
            deleteNoteFromUi(store, n, done);
            meanwhile(QStringLiteral("INSERT INTO Notes(postId, idParent, idPostStatus) VALUES('%1', '%2', %3)"),
                      {ownId("child"), n, QString::number(PostStatus::active)});
        } else {
            // parent: n is moved under p, and meanwhile p is put under n, so the move would now
            // close a cycle.
            QVERIFY(selectParentForNote(store, n, QString(), 0, p, done));
            meanwhile(QStringLiteral("UPDATE Notes SET idParent = '%1' WHERE postId = '%2'"), {n, p});
        }
        // No outcome has come while the lock is held, so every write above is still waiting when
        // the holder's change lands.
        QVERIFY(!over->load());
        QVERIFY(lock.release());
        QTRY_VERIFY(over->load());

        const Notes after = noteById(n);
        if (decider == QLatin1String("storage")) {
            // (restored from the bin, as the toggle does for a note there)
            QCOMPARE(after.idPostStatus, PostStatus::active);
            QCOMPARE(after.idParent, QString());
            QCOMPARE(after.isOnWorkroomFirstLevel, qint16(1));
        } else if (decider == QLatin1String("settings")) {
            QCOMPARE(after.idParent, p);
            QCOMPARE(after.isOnWorkroomFirstLevel, qint16(0));
            QCOMPARE(after.storagePosition, 0);
            QCOMPARE(idsOf<SyncStoragePositionsUpdated>(), QStringList{n});
        } else if (decider == QLatin1String("delete")) {
            QCOMPARE(after.idPostStatus, PostStatus::inBin);
            QCOMPARE(noteById(ownId("child")).idPostStatus, PostStatus::inBin);
            QCOMPARE(sorted(idsOf<SyncUpdated>()), sorted({n, ownId("child")}));
        } else {
            QCOMPARE(after.idParent, QString());
            QCOMPARE(noteById(p).idParent, n);
            QCOMPARE(idsOf<SyncUpdated>(), QStringList());
        }
    }

    // Both timestamps positive create the note with exactly the given
    // links and files.
    void saveCreatesANewNote()
    {
        put(activeNote(ownId("p")));
        // Both timestamps are positive, so this creates n under the existing p, with the helper
        // links and file.
        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = ownId("n"),
                                                                      .title = QStringLiteral("Title"),
                                                                      .comment = QStringLiteral("Body"),
                                                                      .idParent = ownId("p"),
                                                                      .idPostStatus = PostStatus::active,
                                                                      .isOnWorkroomFirstLevel = 1,
                                                                      .tsCreated = 100,
                                                                      .tsSaved = 200,
                                                                      .links = twoLinks(),
                                                                      .files = oneFile()});
        Notes expected = activeNote(ownId("n"), QStringLiteral("Title"), QStringLiteral("Body"));
        expected.idParent = ownId("p");
        expected.isOnWorkroomFirstLevel = 1;
        expected.tsCreated = 100;
        expected.tsSaved = 200;
        Notes stored = noteById(ownId("n"));
        // rowId is assigned by the store, so it is copied into expected before the whole-row
        // compare.
        expected.rowId = stored.rowId;
        QCOMPARE(stored, expected);

        const auto links = viewContext().fetch<Links>().value();
        QCOMPARE(links.size(), 2);
        // The stored link carries n as its postId in place of the draft's third field.
        QCOMPARE(links[0], (Links{links[0].rowId, ownId("l1"), QStringLiteral("https://a.example"), ownId("n"),
                                  QStringLiteral("A"), 11}));
        const auto files = viewContext().fetch<Files>().value();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].postId, ownId("n"));
        // The file keeps its name's case, size and staged path, and takes n as its postId.
        QCOMPARE(files[0].toFileUiTemp(), (FileUiTemp{ownId("f1"), QStringLiteral("doc.PDF"), 2048, ownId("n"), 13,
                                                      QString(), QStringLiteral("/tmp/staged/f1.pdf")}));
        QCOMPARE(idsOf<SyncUpdated>(), QStringList{ownId("n")});
    }

    // A new note is never written under a parent the store no longer
    // holds (deleted for good while the editor was open, or by a write that
    // waited before this one): the save is refused and nothing is marked.
    void aNewNoteIsNeverWrittenUnderAMissingParent()
    {
        // Filled by the callback; qWaitFor spins the event loop until it arrives, since the
        // refusal may come after the call returns.
        std::optional<WriteOutcome> outcome;
        saveNoteDataFromUi(PersistenceController::shared(),
                           NoteDraft{.postId = ownId("n"),
                                     .title = QStringLiteral("Title"),
                                     .comment = QStringLiteral("Body"),
                                     .idParent = ownId("gone"),
                                     .idPostStatus = PostStatus::active,
                                     .isOnWorkroomFirstLevel = 0,
                                     .tsCreated = 100,
                                     .tsSaved = 200,
                                     .links = twoLinks(),
                                     .files = oneFile()},
                           [&outcome](const WriteOutcome &done) { outcome = done; });
        QVERIFY(QTest::qWaitFor([&outcome] { return outcome.has_value(); }));
        // Refused as a whole: no note, none of the draft's links and no marker.
        QVERIFY(!outcome->committed());
        QVERIFY(!exists(ownId("n")));
        QCOMPARE(viewContext().fetch<Links>().value().size(), 0);
        QCOMPARE(idsOf<SyncUpdated>(), QStringList());
    }

    void saveUpdatesOnlyTitleCommentLinksAndFiles_data()
    {
        // Every row has at least one zero timestamp, which sends the save down the update path.
        QTest::addColumn<qint64>("tsCreated");
        QTest::addColumn<qint64>("tsSaved");
        QTest::newRow("0 and 0") << qint64(0) << qint64(0);
        QTest::newRow("created only") << qint64(5) << qint64(0);
        QTest::newRow("saved only") << qint64(0) << qint64(5);
    }

    // Any other pair of timestamps updates title and comment and
    // replaces links and files; one more SyncUpdated each time.
    void saveUpdatesOnlyTitleCommentLinksAndFiles()
    {
        QFETCH(qint64, tsCreated);
        QFETCH(qint64, tsSaved);
        // The note holds fields the update must leave alone (parent, timestamps, private comment,
        // public state, storage position), and it starts with one old link and one SyncUpdated
        // marker.
        Notes before = activeNote(ownId("n"), QStringLiteral("old"), QStringLiteral("old body"));
        before.idParent = ownId("p");
        before.tsCreated = 1;
        before.tsSaved = 2;
        before.privateComment = QStringLiteral("private");
        before.isPublic = 1;
        before.tsPublic = 3;
        before.storagePosition = 2;
        before = put(before);
        putRow(Links{0, ownId("old_link"), QStringLiteral("x"), ownId("n"), {}, 1});
        putRow(SyncUpdated{0, ownId("n")});

        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = ownId("n"),
                                                                      .title = QStringLiteral("new"),
                                                                      .comment = QStringLiteral("new body"),
                                                                      .idParent = QString(),
                                                                      .idPostStatus = PostStatus::inBin,
                                                                      .isOnWorkroomFirstLevel = 0,
                                                                      .tsCreated = tsCreated,
                                                                      .tsSaved = tsSaved,
                                                                      .links = twoLinks(),
                                                                      .files = oneFile()});
        // Only title and comment change; the draft's empty parent and inBin status are not
        // applied.
        Notes expected = before;
        expected.title = QStringLiteral("new");
        expected.comment = QStringLiteral("new body");
        QCOMPARE(noteById(ownId("n")), expected);
        QCOMPARE(linkIds(ownId("n")), (QStringList{ownId("l1"), ownId("l2")}));
        QCOMPARE(fileIds(ownId("n")), QStringList{ownId("f1")});
        // The seeded marker plus the one from this save: markers add up rather than merge.
        QCOMPARE(idsOf<SyncUpdated>(), (QStringList{ownId("n"), ownId("n")}));

        // An update with empty links and files removes the stored ones.
        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = ownId("n"),
                                                                      .title = QStringLiteral("new"),
                                                                      .comment = QString(),
                                                                      .idParent = QString(),
                                                                      .idPostStatus = PostStatus::active,
                                                                      .isOnWorkroomFirstLevel = 0,
                                                                      .tsCreated = 0,
                                                                      .tsSaved = 0,
                                                                      .links = {},
                                                                      .files = {}});
        QCOMPARE(linkIds(ownId("n")), QStringList());
        QCOMPARE(fileIds(ownId("n")), QStringList());
        // A third marker, one for each save so far plus the seeded one.
        QCOMPARE(idsOf<SyncUpdated>().size(), 3);

        // The update path never creates a note, but still marks it.
        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = ownId("missing"),
                                                                      .title = QStringLiteral("t"),
                                                                      .comment = QString(),
                                                                      .idParent = QString(),
                                                                      .idPostStatus = PostStatus::active,
                                                                      .isOnWorkroomFirstLevel = 1,
                                                                      .tsCreated = tsCreated,
                                                                      .tsSaved = tsSaved,
                                                                      .links = {},
                                                                      .files = {}});
        // The update finds no row for the missing id and creates none, yet its marker is still the
        // last one added.
        QVERIFY(!exists(ownId("missing")));
        QCOMPARE(idsOf<SyncUpdated>().last(), ownId("missing"));
    }

    void privateCommentIsSavedAndMarked()
    {
        put(activeNote(ownId("n")));
        savePrivateCommentFromUi(PersistenceController::shared(), ownId("n"), QStringLiteral("secret"));
        // A missing note is not created, yet its id is marked after n's.
        savePrivateCommentFromUi(PersistenceController::shared(), ownId("missing"), QStringLiteral("x"));
        QCOMPARE(noteById(ownId("n")).privateComment, QStringLiteral("secret"));
        QCOMPARE(idsOf<SyncUpdated>(), (QStringList{ownId("n"), ownId("missing")}));
    }

    void takingANoteOffTheStorageListUnpinsIt()
    {
        // a is on the list at position 1 and b at position 2.
        Notes a = activeNote(ownId("a"));
        a.isOnWorkroomFirstLevel = 1;
        a.storagePosition = 1;
        put(a);
        Notes b = a;
        b.postId = ownId("b");
        b.storagePosition = 2;
        put(b);
        // Taking a off clears its position but leaves b at 2; a gets both an update and a position
        // marker.
        togglePinOnTheFirstScreenFromUi(PersistenceController::shared(), ownId("a"));
        QCOMPARE(noteById(ownId("a")).isOnWorkroomFirstLevel, qint16(0));
        QCOMPARE(noteById(ownId("a")).storagePosition, 0);
        QCOMPARE(noteById(ownId("b")).storagePosition, 2);
        QCOMPARE(idsOf<SyncUpdated>(), QStringList{ownId("a")});
        QCOMPARE(idsOf<SyncStoragePositionsUpdated>(), QStringList{ownId("a")});

        // Toggling back puts a on the list again and adds a second SyncUpdated.
        togglePinOnTheFirstScreenFromUi(PersistenceController::shared(), ownId("a"));
        QCOMPARE(noteById(ownId("a")).isOnWorkroomFirstLevel, qint16(1));
        QCOMPARE(idsOf<SyncUpdated>(), (QStringList{ownId("a"), ownId("a")}));
        // Unlike a save or a private comment, the toggle marks nothing for a missing note.
        togglePinOnTheFirstScreenFromUi(PersistenceController::shared(), ownId("missing"));
        QCOMPARE(idsOf<SyncUpdated>().size(), 2);
    }

    // Putting a bin note back on the storage list reactivates its bin
    // descendants but leaves an active descendant's subtree alone.
    void restoringFromTheBinReactivatesBinDescendants()
    {
        // Puts a note with the given parent and status; root's parent "gone" is never put.
        auto note = [](const QString &id, const QString &parent, qint16 status) {
            Notes n = activeNote(ownId(id));
            n.idParent = parent.isEmpty() ? QString() : ownId(parent);
            n.idPostStatus = status;
            put(n);
        };
        note(QStringLiteral("root"), QStringLiteral("gone"), PostStatus::inBin);
        note(QStringLiteral("binChild"), QStringLiteral("root"), PostStatus::inBin);
        note(QStringLiteral("binGrandchild"), QStringLiteral("binChild"), PostStatus::inBin);
        note(QStringLiteral("activeChild"), QStringLiteral("root"), PostStatus::active);
        note(QStringLiteral("binUnderActive"), QStringLiteral("activeChild"), PostStatus::inBin);

        // root is in the bin, so the toggle restores it: active, parent cleared, on the first
        // level.
        togglePinOnTheFirstScreenFromUi(PersistenceController::shared(), ownId("root"));
        const Notes root = noteById(ownId("root"));
        QCOMPARE(root.idPostStatus, PostStatus::active);
        QCOMPARE(root.idParent, QString());
        QCOMPARE(root.isOnWorkroomFirstLevel, qint16(1));
        // binChild keeps root as its parent and stays off the first level; only the toggled note
        // goes onto the list.
        QCOMPARE(noteById(ownId("binChild")).idPostStatus, PostStatus::active);
        QCOMPARE(noteById(ownId("binChild")).idParent, ownId("root"));
        QCOMPARE(noteById(ownId("binChild")).isOnWorkroomFirstLevel, qint16(0));
        QCOMPARE(noteById(ownId("binGrandchild")).idPostStatus, PostStatus::active);
        // binUnderActive stays in the bin, as its parent activeChild was already active.
        QCOMPARE(noteById(ownId("binUnderActive")).idPostStatus, PostStatus::inBin);
        // Markers follow the order root, binChild, binGrandchild; activeChild and binUnderActive
        // get none.
        QCOMPARE(idsOf<SyncUpdated>(), (QStringList{ownId("root"), ownId("binChild"), ownId("binGrandchild")}));
    }

    void publicToggle_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("postId");
        QTest::addColumn<qint16>("status");
        QTest::addColumn<bool>("changes");
        // Each refused row differs from the first in one condition; the someone-else row only has
        // a postId that does not begin with the allowed id.
        const QString allowed = *publicToggleAllowedUserIds().cbegin();
        QTest::newRow("own active note") << allowed << allowed + QStringLiteral("_n") << PostStatus::active << true;
        QTest::newRow("user outside the allow-list") << uid << ownId("n") << PostStatus::active << false;
        QTest::newRow("note in the bin") << allowed << allowed + QStringLiteral("_n") << PostStatus::inBin << false;
        QTest::newRow("someone else's note")
            << allowed << QStringLiteral("otheruser1_n") << PostStatus::active << false;
    }

    // The public toggle works only for the allow-list, on the user's own active notes.
    void publicToggle()
    {
        QFETCH(QString, user);
        QFETCH(QString, postId);
        QFETCH(qint16, status);
        QFETCH(bool, changes);
        StorageUser().setUid(user);
        Notes n = activeNote(postId);
        n.idPostStatus = status;
        // tsShared and the channel flag are set so the test can see that making a note public
        // keeps them and making it private clears them.
        n.tsShared = 7;
        n.isOnChannelFirstLevel = 1;
        put(n);

        // Each toggle is over once its outcome came: a busy store lock (the
        // search indexer after put()) hands the write to the background context.
        const auto toggle = [&postId] {
            auto done = std::make_shared<std::atomic<bool>>(false);
            toggleIsPublicFromUi(PersistenceController::shared(), postId,
                                 [done](const WriteOutcome &) { done->store(true); });
            QTRY_VERIFY(done->load());
        };
        // before and a later now() bracket the tsPublic the toggle writes.
        const qint64 before = now();
        toggle();
        const Notes madePublic = noteById(postId);
        signIn();
        // A refused toggle changes nothing and marks nothing.
        if (!changes) {
            QCOMPARE(madePublic.isPublic, qint16(0));
            QCOMPARE(idsOf<SyncUpdated>(), QStringList());
            return;
        }
        QCOMPARE(madePublic.isPublic, qint16(1));
        QVERIFY(madePublic.tsPublic >= before && madePublic.tsPublic <= now());
        QCOMPARE(madePublic.tsShared, 7);
        QCOMPARE(madePublic.isOnChannelFirstLevel, qint16(1));

        // The second toggle runs as the same user again, since signIn() was called in between.
        StorageUser().setUid(user);
        toggle();
        signIn();
        const Notes madePrivate = noteById(postId);
        QCOMPARE(madePrivate.isPublic, qint16(0));
        // Making a note private zeroes tsPublic, tsShared and the channel flag.
        QCOMPARE(madePrivate.tsPublic, 0);
        QCOMPARE(madePrivate.tsShared, 0);
        QCOMPARE(madePrivate.isOnChannelFirstLevel, qint16(0));
        QCOMPARE(idsOf<SyncUpdated>(), (QStringList{postId, postId}));
    }

    void selectParent_data()
    {
        // Only a top-level note leaves the storage list when moved, and a nested one keeps its
        // flag. A position marker is written whenever the note ends off the list, even when it was
        // already off.
        QTest::addColumn<QString>("currentParent");
        QTest::addColumn<qint16>("onStorage");
        QTest::addColumn<qint16>("expectedOnStorage");
        QTest::addColumn<QStringList>("positionMarkers");
        QTest::newRow("top-level storage note leaves the list")
            << QString() << qint16(1) << qint16(0) << QStringList{ownId("moved")};
        QTest::newRow("nested storage note stays") << ownId("old") << qint16(1) << qint16(1) << QStringList();
        QTest::newRow("nested note off the list")
            << ownId("old") << qint16(0) << qint16(0) << QStringList{ownId("moved")};
    }

    // A move logs "click_save_location_note" with the right Booleans; the
    // "select_parent" sync is its caller's to request (the picker and the
    // drop, checked there), never the store function's.
    void selectParent()
    {
        QFETCH(QString, currentParent);
        QFETCH(qint16, onStorage);
        QFETCH(qint16, expectedOnStorage);
        QFETCH(QStringList, positionMarkers);
        Notes moved = activeNote(ownId("moved"));
        moved.idParent = currentParent;
        moved.isOnWorkroomFirstLevel = onStorage;
        // moved sits at position 3 with a child in the bin; both have tsSaved 1, so the test can
        // tell whose saved time the move refreshes.
        moved.storagePosition = 3;
        moved.tsSaved = 1;
        put(moved);
        Notes child = activeNote(ownId("child"));
        child.idParent = ownId("moved");
        child.idPostStatus = PostStatus::inBin;
        child.tsSaved = 1;
        put(child);
        put(activeNote(ownId("newParent")));

        // Where the event log stands, so that eventsSince() returns only what the move logs.
        const qsizetype events = eventCount();
        const qint64 before = now();
        QVERIFY(selectParentForNote(PersistenceController::shared(), ownId("moved"), currentParent, onStorage,
                                    ownId("newParent")));

        const Notes after = noteById(ownId("moved"));
        QCOMPARE(after.idParent, ownId("newParent"));
        QCOMPARE(after.isOnWorkroomFirstLevel, expectedOnStorage);
        // Position 3 is kept only when the note stays on the list; otherwise it is 0.
        QCOMPARE(after.storagePosition, expectedOnStorage == 1 ? 3 : 0);
        QVERIFY(after.tsSaved >= before);
        // The child in the bin is reactivated and marked, but its tsSaved stays 1.
        QCOMPARE(noteById(ownId("child")).idPostStatus, PostStatus::active);
        QCOMPARE(noteById(ownId("child")).tsSaved, 1);
        QCOMPARE(idsOf<SyncStoragePositionsUpdated>(), positionMarkers);
        QCOMPARE(idsOf<SyncUpdated>(), (QStringList{ownId("moved"), ownId("child")}));
        // The store function requested no sync; requesting one is left to its caller.
        QVERIFY(syncTags.isEmpty());
        const auto logged = eventsSince(events);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0][QStringLiteral("event")].toString(), QStringLiteral("click_save_location_note"));
        // onStorage echoes the value passed in, and hasParent is true since a new parent is set.
        QCOMPARE(logged[0][QStringLiteral("parameters")].toObject(),
                 (QJsonObject{{QStringLiteral("onStorage"), onStorage == 1}, {QStringLiteral("hasParent"), true}}));
    }

    void movingUnderItsOwnSubtreeIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        // Each target is root itself or a note below it, so moving root there would make it its
        // own ancestor.
        QTest::newRow("itself") << ownId("root");
        QTest::newRow("child") << ownId("child");
        QTest::newRow("grandchild") << ownId("grandchild");
    }

    void movingUnderItsOwnSubtreeIsRefused()
    {
        QFETCH(QString, target);
        put(activeNote(ownId("root")));
        Notes child = activeNote(ownId("child"));
        child.idParent = ownId("root");
        put(child);
        Notes grandchild = activeNote(ownId("grandchild"));
        grandchild.idParent = ownId("child");
        put(grandchild);

        // Refused with false; the onStorage 1 passed in is not applied, nothing is marked and no
        // sync is requested.
        QVERIFY(!selectParentForNote(PersistenceController::shared(), ownId("root"), QString(), 1, target));

        QCOMPARE(noteById(ownId("root")).idParent, QString());
        QCOMPARE(noteById(ownId("root")).isOnWorkroomFirstLevel, qint16(0));
        QVERIFY(idsOf<SyncUpdated>().isEmpty());
        QVERIFY(syncTags.isEmpty());
    }

    void oneAttributeChangesKeepLongTexts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("updated");    // SyncUpdated markers
        QTest::addColumn<QStringList>("positioned"); // SyncStoragePositionsUpdated markers
        // updated and positioned list the marker ids each action must leave; pin and up also
        // position other, which shares the pinned list with the long note.
        const QStringList none;
        const QStringList note{ownId("long")};
        QTest::newRow("pin") << "pin" << none << QStringList{ownId("long"), ownId("other")};
        QTest::newRow("unpin") << "unpin" << none << note;
        QTest::newRow("move up among the pinned") << "up" << none << QStringList{ownId("long"), ownId("other")};
        QTest::newRow("off the storage list") << "storage off" << note << note;
        QTest::newRow("back from the bin") << "restore" << note << none;
        QTest::newRow("move under another note") << "move" << note << note;
    }

    // A change of one attribute (pin, place, storage list, bin, parent) of a
    // note with long texts leaves every text as it was, byte for byte, and
    // marks the change for the sync.
    void oneAttributeChangesKeepLongTexts()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, updated);
        QFETCH(QStringList, positioned);
        Notes other = activeNote(ownId("other"), QStringLiteral("other"));
        other.isOnWorkroomFirstLevel = 1;
        other.storagePosition = 1;
        put(other);
        // About 300k, 1.2M and 5k UTF-16 units of mixed text with surrogate pairs, so any cut or
        // re-encoding of a text would show.
        Notes note = activeNote(ownId("long"), mixedText(300'000, u'a'), mixedText(1'200'000, u'b'));
        note.privateComment = mixedText(5'000, u'c');
        // Restore starts in the bin and off the list; unpin, up, storage off and move start pinned
        // at 2 below other at 1; pin starts unpinned.
        note.isOnWorkroomFirstLevel = action == QLatin1String("restore") ? 0 : 1;
        note.storagePosition = action == QLatin1String("unpin") || action == QLatin1String("up") ||
                                       action == QLatin1String("storage off") || action == QLatin1String("move")
                                   ? 2
                                   : 0;
        note.idPostStatus = action == QLatin1String("restore") ? PostStatus::inBin : PostStatus::active;
        put(note);

        PersistenceController &store = PersistenceController::shared();
        // Pin and unpin share togglePining: the starting position decides which of the two
        // happens.
        if (action == QLatin1String("pin") || action == QLatin1String("unpin"))
            togglePining(store, note.postId);
        else if (action == QLatin1String("up"))
            actionPinUpOrDown(store, note.postId, true);
        else if (action == QLatin1String("storage off") || action == QLatin1String("restore"))
            togglePinOnTheFirstScreenFromUi(store, note.postId);
        else if (action == QLatin1String("move"))
            saveNoteSettingsFromUi(store, note.postId, other.postId, 0);
        // A note this long is written on the background context: a block
        // queued after the write runs once it is done.
        auto written = std::make_shared<std::atomic<bool>>(false);
        store.perform([written](StoreContext &) { written->store(true); });
        QTRY_VERIFY(written->load());

        const Notes after = noteById(note.postId);
        // Sizes are compared first for a readable failure; the whole texts go through QVERIFY,
        // which, unlike QCOMPARE, does not print megabytes of text on a mismatch.
        QCOMPARE(after.title.size(), note.title.size());
        QVERIFY(after.title == note.title);
        QCOMPARE(after.comment.size(), note.comment.size());
        QVERIFY(after.comment == note.comment);
        QVERIFY(after.privateComment == note.privateComment);
        // Only pin and up end at position 1; up starts at 2, below other.
        if (action == QLatin1String("pin") || action == QLatin1String("up"))
            QCOMPARE(after.storagePosition, 1);
        else
            QCOMPARE(after.storagePosition, 0);
        QCOMPARE(after.idPostStatus, PostStatus::active);
        QCOMPARE(after.isOnWorkroomFirstLevel,
                 qint16(action == QLatin1String("storage off") || action == QLatin1String("move") ? 0 : 1));
        QCOMPARE(after.idParent, action == QLatin1String("move") ? other.postId : QString());
        // Both marker lists are sorted, so only which ids are marked is checked, not the order of
        // the markers.
        QCOMPARE(sorted(idsOf<SyncUpdated>()), sorted(updated));
        QCOMPARE(sorted(idsOf<SyncStoragePositionsUpdated>()), sorted(positioned));
    }

    void movingToTheStorageRoot()
    {
        Notes n = activeNote(ownId("n"));
        n.idParent = ownId("p");
        n.idPostStatus = PostStatus::inBin;
        put(n);
        // n is in the bin under p, which is never put; moving it to the root with onStorage 1
        // makes it active and puts it on the list, with one SyncUpdated and no sync request.
        saveNoteSettingsFromUi(PersistenceController::shared(), ownId("n"), QString(), 1);
        const Notes after = noteById(ownId("n"));
        QCOMPARE(after.idParent, QString());
        QCOMPARE(after.isOnWorkroomFirstLevel, qint16(1));
        QCOMPARE(after.idPostStatus, PostStatus::active);
        QCOMPARE(idsOf<SyncUpdated>(), QStringList{ownId("n")});
        QVERIFY(syncTags.isEmpty());
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included right after the
// main macro.
TSY_TEST_MAIN(TestNotesWrites)
#include "tst_notes_writes.moc"
