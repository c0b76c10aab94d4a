// The synchronisation run against the loopback test service: what it sends,
// how it ends, and what it does with the service's answer.

#include "SyncTestSupport.h"
#include "TestStore.h"
#include "api/Reachability.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteFacts.h"
#include "store/NoteSearch.h"
#include "store/Pinning.h"
#include "store/SearchIndexer.h"
#include "store/WorkFolders.h"
#include "sync/ApplySyncedNotes.h"
#include "sync/SyncOutcome.h"

using namespace tsy;
using namespace tsy::synctest;
using testservice::Answer;

namespace
{
// A long answer: two whole slices and part of a third (ApplySyncedNotes.h).
constexpr int longAnswerNotes = int(2 * syncedNotesPerTransaction + syncedNotesPerTransaction / 4);
// A note of the third slice, and the notes of the two slices before it.
constexpr int thirdSliceNote = int(2 * syncedNotesPerTransaction + syncedNotesPerTransaction / 10);
// With syncedNotesPerTransaction at 100, for example, longAnswerNotes is 200 + 25 = 225,
// thirdSliceNote is 200 + 10 = 210 and firstTwoSlices is 200. Index 210 therefore lies inside the
// third slice, which ends at 225, a quarter of a slice in.
constexpr int firstTwoSlices = int(2 * syncedNotesPerTransaction);
} // namespace

// init() gives each test a fresh store and a new account, so the shared SyncOutcome and the
// started service outlive a test. cleanup() waits for the work queues a run leaves busy.
class TestSyncRun : public QObject
{
    Q_OBJECT

    SignedInService m_service; // only its service is used: every test signs in a new account
    // init() sets this before each test to the account just signed in. Note ids come from
    // newId(m_userId), and the avatar name is built from it.
    QString m_userId;

    testservice::TestService &service() { return m_service.service; }
    // The recorded posts to the sync endpoint. init() clears the recordings, so counts and last()
    // refer to the current test's runs only.
    QList<testservice::RecordedRequest> syncRequests() { return service().requests(QStringLiteral("/api/sync_notes")); }

  private Q_SLOTS:
    // Thumbnail and avatar downloads started by a run end before the next test.
    void cleanup() { QVERIFY(drainWorkQueues()); }

    // A run nobody asked for (the gateway's message) waits after a run that
    // found the disk full, or one that failed as the run before it did; a
    // success ends the wait, and a first failure of another kind starts none.
    void unaskedRunsWaitAfterFailuresAlike_data()
    {
        // Recorded in order after a leading success. Plain ints are used so the enum values fit a
        // QList column.
        QTest::addColumn<QList<int>>("results"); // error codes, 0 for a success
        QTest::addColumn<bool>("waits");
        const int undefined = int(TsyError::undefined), full = int(TsyError::deviceStorageFull);
        QTest::newRow("a success") << QList<int>{0} << false;
        QTest::newRow("a failure") << QList<int>{undefined} << false;
        // Two equal failures in a row make an unasked run wait. In the next row the kinds differ,
        // and no wait follows.
        QTest::newRow("the same failure twice") << QList<int>{undefined, undefined} << true;
        QTest::newRow("two failures of two kinds") << QList<int>{int(TsyError::noInternet), undefined} << false;
        // A full disk alone is enough, unlike the single undefined failure above.
        QTest::newRow("a full disk") << QList<int>{full} << true;
        // The final success clears the wait that the two full-disk results left.
        QTest::newRow("a success after a full disk") << QList<int>{full, full, 0} << false;
    }
    // The outcome is one shared object. Recording a success first makes the row's first entry a
    // first failure. One more success at the end keeps later tests from inheriting a pending wait.
    void unaskedRunsWaitAfterFailuresAlike()
    {
        QFETCH(QList<int>, results);
        QFETCH(bool, waits);
        SyncOutcome &outcome = SyncOutcome::shared();
        outcome.record(packedSuccess);
        for (const int result : std::as_const(results))
            outcome.record(result == 0 ? packedSuccess : packResult(TsyError(result)));
        // Only whether some wait is asked for is checked, not how long it is.
        QCOMPARE(outcome.waitBeforeUnaskedRun().count() > 0, waits);
        outcome.record(packedSuccess);
    }

    void initTestCase()
    {
        // A failed start ends the whole case, since every test talks to this service. The sync
        // engine is started only after it.
        QVERIFY(m_service.start());
        startSyncEngine();
    }

    void init()
    {
        // Every test starts from an empty store, no scripted answers and no recorded requests. It
        // then signs in a new account, so notes that earlier tests left on the service are not
        // seen.
        clearStore();
        service().clearScripts();
        service().clearRequests();
        m_userId = signInNewAccount(service());
        // The avatar name is the account id plus ".png", and the service is given bytes for it.
        // Author rows read later carry this name.
        const QString ava = m_userId + QStringLiteral(".png");
        service().model().changeAccount(m_userId, [&](testservice::Account &a) { a.ava = ava; });
        service().model().setAvatar(ava, QByteArray("avatar"));
    }

    void nothingChangedStillSyncs()
    {
        // Another client's note is waiting on the service.
        const QString remoteId = newId(m_userId);
        // The note exists only on the service, so the run has nothing to send but must still bring
        // it down.
        QVERIFY(service().model().putNote(m_userId, noteRecord(remoteId, "from elsewhere")));

        // requestSync returns a handle. Once waitFor sees the run end, its result and whether it
        // went through the sync queue can be read.
        const auto run = requestSync(QStringLiteral("SheetSettings"));
        QVERIFY(waitFor(run));
        QCOMPARE(run->result.load(), 0);
        QVERIFY(run->onSyncQueue);

        QCOMPARE(syncRequests().size(), 1);
        const QJsonObject body = bodyOf(syncRequests().first());
        // With nothing local, deleted ids go as an empty string while both update lists go as
        // empty arrays. The previous sync time is 0 because the fresh store holds none.
        QCOMPARE(body["clients_notes_deleted"], QJsonValue(""));
        QCOMPARE(body["clients_notes_updated"], QJsonValue(QJsonArray()));
        QCOMPARE(body["clients_notes_storage_positions_updated"], QJsonValue(QJsonArray()));
        QCOMPARE(body["ts_sync_previous"].toInteger(), 0);

        const QList<Notes> notes = allRows<Notes>();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().title, QString("from elsewhere"));
        StorageUser settings;
        // Both stored times take the service's sync time. For example, if the service reports
        // 5000, both tsLastSyncNotes and tsLastSyncStoragePosition read 5000.
        const qint64 tsSync = service().model().syncTime();
        QCOMPARE(settings.tsLastSyncNotes(), tsSync);
        QCOMPARE(settings.tsLastSyncStoragePosition(), tsSync);
        // 1 is the error value a successful run leaves, as storageFullThenSuccess and the exits
        // rows also expect.
        QCOMPARE(settings.lastSyncNotesError(), 1);
        // The answer's author list gives one row. The two later runs below must not add duplicates
        // of it.
        QCOMPARE(allRows<Authors>().size(), 1);

        // The next run asks from the stored time; authors do not pile up.
        QCOMPARE(syncNow(), 0);
        // The second request carries the time the first run stored instead of 0.
        QCOMPARE(bodyOf(syncRequests().last())["ts_sync_previous"].toInteger(), tsSync);
        QVERIFY(service().model().putNote(m_userId, noteRecord(newId(m_userId), "second")));
        QCOMPARE(syncNow(), 0);
        QCOMPARE(allRows<Notes>().size(), 2);
        QCOMPARE(allRows<Authors>().size(), 1);
        // The author row keeps the avatar name that init() gave the account.
        QCOMPARE(allRows<Authors>().first().userAva, m_userId + ".png");
    }

    void localChangesReachTheService()
    {
        // Each of the three new notes leaves an update marker. A then gets a second marker from
        // its edit, and B a position marker from pinning.
        const QString a = newId(m_userId), b = newId(m_userId), c = newId(m_userId);
        createNote(a, "A", {{newId(m_userId), "https://a.example", a, "link A", 1}});
        createNote(b, "B");
        createNote(c, "C");
        // Saving the draft replaces A's links as a whole. The link A was created with is not in
        // the draft, so only the new one should be sent.
        saveNoteDataFromUi(PersistenceController::shared(),
                           NoteDraft{.postId = a,
                                     .title = QStringLiteral("A edited"),
                                     .comment = QStringLiteral("text"),
                                     .idParent = QString(),
                                     .idPostStatus = PostStatus::active,
                                     .isOnWorkroomFirstLevel = 1,
                                     .tsCreated = 0,
                                     .tsSaved = 0,
                                     .links = {{newId(m_userId), "https://a2.example", a, "link A2", 2}},
                                     .files = {}});
        // Pinning gives B storage position 1. That position travels in its own request list, not
        // inside the note.
        togglePining(PersistenceController::shared(), b);

        QCOMPARE(syncNow(), 0);
        const QJsonObject body = bodyOf(syncRequests().last());
        const QJsonArray sent = body["clients_notes_updated"].toArray();
        QStringList sentIds;
        // Every sent note carries links and files as arrays, even when they are empty.
        for (const QJsonValue &v : sent) {
            const QJsonObject note = v.toObject();
            sentIds << note["id_post"].toString();
            QVERIFY(note["links"].isArray());
            QVERIFY(note["files"].isArray());
        }
        // Sorting makes the comparison independent of the order in which the store returns
        // markers.
        sentIds.sort();
        QCOMPARE(sentIds, sorted({a, b, c})); // each once, though A has two markers
        for (const QJsonValue &v : sent) {
            if (v["id_post"] == QJsonValue(a)) {
                QCOMPARE(v["title"].toString(), QString("A edited"));
                QCOMPARE(v["links"].toArray().size(), 1);
                // The draft's link replaced the one A was created with.
                QCOMPARE(v["links"][0]["link_title"].toString(), QString("link A2"));
            }
        }
        QCOMPARE(body["clients_notes_storage_positions_updated"].toArray(),
                 QJsonArray({QJsonObject{{"id_post", b}, {"storage_position", 1}}}));
        // After the run the service holds B's position and all three notes, and both kinds of
        // local marker have been cleared.
        QCOMPARE(service().model().note(b)->storagePosition, 1);
        QCOMPARE(service().model().notes(m_userId).size(), 3);
        QVERIFY(allRows<SyncUpdated>().isEmpty());
        QVERIFY(allRows<SyncStoragePositionsUpdated>().isEmpty());

        // Deleted for good (bin first, then for good): ids sorted and joined.
        for (const QString &id : {c, a}) {
            // Each note is deleted twice: the first call moves it to the bin, the second removes
            // it for good. c is deleted before a, yet the request must list them sorted.
            deleteNoteFromUi(PersistenceController::shared(), id);
            deleteNoteFromUi(PersistenceController::shared(), id);
        }
        // Deleted for good on the background context.
        QTRY_COMPARE(allRows<SyncDeleted>().size(), 2);
        QCOMPARE(syncNow(), 0);
        // The ids go as one comma-joined string in sorted order, for example "a,c", not as an
        // array.
        QCOMPARE(bodyOf(syncRequests().last())["clients_notes_deleted"].toString(), sorted({a, c}).join(','));
        QVERIFY(service().model().note(a)->deleted);
        QVERIFY(service().model().note(c)->deleted);
        QVERIFY(allRows<SyncDeleted>().isEmpty());
        QVERIFY(allRows<SyncUpdated>().isEmpty());
        // Only B is left in the local store.
        QCOMPARE(postIdsOf(allRows<Notes>()), QStringList{b});
    }

    void exits_data()
    {
        // Kind picks how the run is made to end: a scripted HTTP answer, a cleared app token, or
        // no network together with a dead service address.
        QTest::addColumn<int>("kind"); // 0 scripted answer, 1 empty token, 2 offline
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");
        // The stored error value before the run and the one expected after it. Rows start from a
        // value that differs wherever a change must show: the 400 row starts at 13 and expects 1,
        // while the offline row keeps 13.
        QTest::addColumn<int>("errorBefore");
        QTest::addColumn<int>("errorAfter");
        QTest::addColumn<QString>("report"); // expected report text, "" for no report of the run

        // With no token, the run reports before any request and leaves the error value at 1.
        QTest::newRow("empty token") << 1 << 0 << QByteArray() << 0x102 << 1 << 1 << "токен не найден";
        // A 400 answer with error_code 2 gives its own result and no report of the run. The log
        // must show the authorization text instead.
        QTest::newRow("400, error_code 2")
            << 0 << 400 << QByteArray(R"({"error_code":2,"error_message":"bad token"})") << 0x102 << 13 << 1 << "";
        QTest::newRow("200, error_code 5")
            << 0 << 200 << QByteArray(R"({"error_code":5,"error_message":"service says no"})") << 0x101 << 1 << 1
            << "service says no ServiceSyncNotes(_:_:): ";
        QTest::newRow("500, not JSON") << 0 << 500 << QByteArray("<html>oops</html>") << 0x101 << 1 << 1
                                       << "неверный ответ. ServiceSyncNotes(_:_:): ";
        QTest::newRow("500, empty") << 0 << 500 << QByteArray() << 0x101 << 1 << 1 << "неверный ответ";
        QTest::newRow("401, JSON") << 0 << 401 << QByteArray(R"({"error_message":"who?"})") << 0x101 << 1 << 1
                                   << "неверный статус код: 401. ServiceSyncNotes(_:_:): ";
        // A 200 answer that lacks ts_sync is still a failed run.
        QTest::newRow("no ts_sync") << 0 << 200 << QByteArray(R"({"notes_updated":[]})") << 0x101 << 1 << 1
                                    << "не верное время синхронизации";
        QTest::newRow("offline") << 2 << 0 << QByteArray() << 0x105 << 13 << 13 << "ошибка: ";
    }
    void exits()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        QFETCH(int, errorBefore);
        QFETCH(int, errorAfter);
        QFETCH(QString, report);

        // One local note means one update marker, and every row expects it to be there afterwards:
        // a failed run settles nothing.
        const QString kept = newId(m_userId);
        createNote(kept, "kept");
        StorageUser().setLastSyncNotesError(errorBefore);
        // The sync time before the run, checked unchanged afterwards on every exit.
        const qint64 tsBefore = StorageUser().tsLastSyncNotes();
        // Kept so the service address can be put back after the offline row overrides it.
        const QByteArray serviceUrl = qgetenv("TSY_SERVICE_URL");
        if (kind == 0)
            service().script("POST", "/api/sync_notes", Answer::json(status, body));
        if (kind == 1)
            StorageUser().setAppToken(QString());
        if (kind == 2) {
            // The reachability override together with an address on port 1 makes the run fail
            // before any request reaches the test service.
            setReachabilityOverride(false);
            qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1"); // nothing listens there
        }
        // Reports and log lines are collected around this one run and inspected after it.
        const Reports reports;
        const LogCapture log;
        const int result = syncNow();
        // Both overrides are undone before the first QCOMPARE. A failed comparison returns from
        // the test and would otherwise leave them in place for later tests.
        setReachabilityOverride(std::nullopt);
        qputenv("TSY_SERVICE_URL", serviceUrl);

        QCOMPARE(result, expected);
        QCOMPARE(StorageUser().lastSyncNotesError(), qint64(errorAfter));
        QCOMPARE(StorageUser().tsLastSyncNotes(), tsBefore);
        QCOMPARE(allRows<SyncUpdated>().size(), 1); // nothing was settled
        // Only a scripted row reaches the service; an empty token or no network sends no request
        // at all.
        QCOMPARE(syncRequests().size(), kind == 0 ? 1 : 0);
        // Rows without report text must produce no report that names the sync call, and the
        // authorization text must appear in the log instead.
        if (report.isEmpty()) {
            QVERIFY2(reports.containing("ServiceSyncNotes").isEmpty(), qPrintable(reports.dump()));
            QVERIFY(log.contains("ошибка авторизации: ServiceSyncNotes(_:_:): "));
        } else {
            QVERIFY2(!reports.containing(report).isEmpty(), qPrintable(reports.dump()));
        }
    }

    // A redirected sync is a failed run: its notes are not posted again elsewhere.
    void redirectedSyncPostsNothingOn_data()
    {
        QTest::addColumn<int>("status");
        for (const int status : {302, 307, 308})
            QTest::newRow(QByteArray::number(status)) << status;
    }
    void redirectedSyncPostsNothingOn()
    {
        QFETCH(int, status);
        createNote(newId(m_userId), "private words");
        // The Location points at another path of the same test service, so a followed redirect
        // would show up there as a recorded request.
        const QByteArray elsewhere = QStringLiteral("https://localhost:%1/collect").arg(service().port()).toUtf8();
        service().script("POST", "/api/sync_notes", Answer::empty(status).withHeader("Location", elsewhere));
        const Reports reports;

        // The run ends as a failure instead of following the redirect.
        QCOMPARE(syncNow(), 0x101);

        QCOMPARE(syncRequests().size(), 1);
        // The note's text was posted once, and only to the sync endpoint.
        QCOMPARE(service().requests(QStringLiteral("/collect")).size(), 0);
        QCOMPARE(allRows<SyncUpdated>().size(), 1); // still waiting for the next run
        // Every redirect status must produce a report containing this code.
        QVERIFY2(!reports.containing(QStringLiteral("-1010")).isEmpty(), qPrintable(reports.dump()));
    }

    // Text with an unpaired UTF-16 surrogate is stored, read, sent and kept by
    // the service with U+FFFD in its place; no neighbour changes.
    void textStaysAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // A high and a low unit that form one valid pair together and are invalid alone. In the
        // expected text each unpaired unit becomes one replacement character, so string lengths
        // stay the same.
        const QChar high(0xD83D), low(0xDE00), replaced(QChar::ReplacementCharacter);
        const QString smile = QString(high) + low;
        QTest::newRow("high at the end") << QStringLiteral("AB") + high << QStringLiteral("AB") + replaced;
        QTest::newRow("high inside") << QStringLiteral("A") + high + QStringLiteral("BC")
                                     << QStringLiteral("A") + replaced + QStringLiteral("BC");
        QTest::newRow("low alone") << QStringLiteral("A") + low + QStringLiteral("B")
                                   << QStringLiteral("A") + replaced + QStringLiteral("B");
        // The lone high unit is replaced, while the valid pair after it survives.
        QTest::newRow("high before a pair") << QString(high) + smile << QString(replaced) + smile;
        // Low before high is not a pair, so both units are replaced, giving two replacement
        // characters.
        QTest::newRow("pair reversed") << QString(low) + high << QString(replaced) + replaced;
        QTest::newRow("valid pair") << QStringLiteral("A") + smile << QStringLiteral("A") + smile;
        // A string built from UTF-8 bytes with no lone surrogate, expected back unchanged.
        const QString family =
            QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
        QTest::newRow("emoji sequence") << family << family;
    }
    void textStaysAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        const QString postId = newId(m_userId);
        // createNote stores the given title, and a comment made of the title plus " text"; both
        // are checked after the store's replacement.
        createNote(postId, typed);

        const QList<Notes> stored = allRows<Notes>();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().title, kept);
        QCOMPARE(stored.first().comment, kept + QStringLiteral(" text"));

        // The same cleaned text must appear in the request, in the service's copy, and locally
        // after the answer is applied over the local row.
        QCOMPARE(syncNow(), 0);
        const QJsonArray sent = bodyOf(syncRequests().last())["clients_notes_updated"].toArray();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0]["title"].toString(), kept);
        QCOMPARE(service().model().note(postId)->record["title"].toString(), kept);
        QCOMPARE(allRows<Notes>().first().title, kept); // the answer's copy, applied again
    }

    void storageFullThenSuccess()
    {
        const QString postId = newId(m_userId), fileId = newId(m_userId);
        // The attachment is staged in the temp files folder, and the run uploads it from there
        // before it posts the sync.
        const QString staged = workFile(folderFilesTemp, fileId + ".pdf");
        QVERIFY(writeFile(staged, "pdf bytes"));
        createNote(postId, "with file", {}, {{fileId, "doc.pdf", 9, postId, nowMs(), "", staged}});
        // The upload endpoint refuses with error_code 13. The run stops there, before the sync
        // request, with its own result.
        service().script("POST", "/api/files/file",
                         Answer::json(400, QByteArray(R"({"error_code":13,"error_message":"full"})")));
        QCOMPARE(syncNow(), 0x103);
        // The run stores 13 as its error and raises the files-limit flag.
        QCOMPARE(StorageUser().lastSyncNotesError(), 13);
        QVERIFY(StorageUser().userExceededFilesLimit());
        QVERIFY(syncRequests().isEmpty());

        // The next run uploads the file and syncs: the file now in the service model shows the
        // refusal was not met again. The error returns to 1 and the flag is cleared.
        QCOMPARE(syncNow(), 0);
        QCOMPARE(StorageUser().lastSyncNotesError(), 1);
        QVERIFY(!StorageUser().userExceededFilesLimit());
        QVERIFY(service().model().file(fileId));
    }

    void unreadableAnswerChangesNothing_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the member
        QTest::newRow("note without private_comment") << "private_comment" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("link without link_title")
            << "links" << QJsonValue(QJsonArray{QJsonObject{{"id_link", "l"}, {"ts_created", 1}, {"link_url", "u"}}});
        QTest::newRow("is_public as a string") << "is_public" << QJsonValue("1");
        QTest::newRow("id_post_status beyond 16 bits") << "id_post_status" << QJsonValue(40000);
    }
    // The answer mixes a server copy of the local note, one malformed note, and a deletion of the
    // local note. If any member is unreadable, none of it may be applied.
    void unreadableAnswerChangesNothing()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        const QString local = newId(m_userId);
        createNote(local, "local");
        QJsonObject bad = noteRecord(newId(m_userId), "bad");
        // Undefined in the data table means the member is removed rather than set.
        if (value.isUndefined())
            bad.remove(member);
        else
            bad[member] = value;
        service().script("POST", "/api/sync_notes",
                         syncAnswer({{"notes_updated", QJsonArray{noteRecord(local, "server copy"), bad}},
                                     {"notes_deleted", local}}));
        const Reports reports;
        // The whole answer is refused. The local note keeps its title, its update marker stays,
        // and no sync time is stored, so the next run sends the note and asks again from 0.
        QCOMPARE(syncNow(), 0x101);
        QVERIFY(!reports.containing("неверный ответ").isEmpty());
        const QList<Notes> notes = allRows<Notes>();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().title, QString("local"));
        QCOMPARE(postIdsOf(allRows<SyncUpdated>()), QStringList{local});
        QCOMPARE(StorageUser().tsLastSyncNotes(), 0);
    }

    // The answer is read as a stream and applied a slice at a time: a fault
    // far into a long answer still leaves every slice before it unapplied.
    void faultLateInALongAnswerChangesNothing()
    {
        const QString local = newId(m_userId);
        createNote(local, "local");
        // The local note's server copy comes first, then longAnswerNotes remote notes, then the
        // malformed one last. The fault therefore sits well past the first two slices: with slices
        // of 100 it is at index 226 of 227.
        QJsonArray notes{noteRecord(local, "server copy")};
        for (int i = 0; i < longAnswerNotes; ++i)
            notes.append(noteRecord(newId(m_userId), QStringLiteral("remote %1").arg(i)));
        QJsonObject bad = noteRecord(newId(m_userId), "bad");
        bad.remove("title");
        notes.append(bad);
        service().script("POST", "/api/sync_notes", syncAnswer({{"notes_updated", notes}}));
        const Reports reports;

        QCOMPARE(syncNow(), 0x101);

        QVERIFY(!reports.containing("неверный ответ").isEmpty());
        const QList<Notes> stored = allRows<Notes>();
        // Not even the first slices, which come before the fault, were written.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().title, QString("local"));
        QCOMPARE(postIdsOf(allRows<SyncUpdated>()), QStringList{local});
        QCOMPARE(StorageUser().tsLastSyncNotes(), 0);

        // The same answer made whole is applied whole.
        notes.replace(notes.size() - 1, noteRecord(bad["id_post"].toString(), "good"));
        service().script("POST", "/api/sync_notes", syncAnswer({{"notes_updated", notes}}));
        QCOMPARE(syncNow(), 0);
        // Every remote note, plus the local note, plus the repaired one: with slices of 100 that
        // is 225 + 2 = 227 rows.
        QCOMPARE(allRows<Notes>().size(), longAnswerNotes + 2);
        QVERIFY(StorageUser().tsLastSyncNotes() > 0);
    }

    // A store write refused in the third slice of a long answer: the two
    // slices before it stay, the refused one leaves nothing behind, the
    // store's own text is reported, and no sync time is stored, so that the
    // next run asks for the notes again.
    void writeRefusedLateInALongAnswerStoresNoSyncTime()
    {
        QJsonArray notes;
        // Only the note at thirdSliceNote carries a link, whose id the trigger below refuses. All
        // other notes have no links.
        for (int i = 0; i < longAnswerNotes; ++i)
            notes.append(noteRecord(newId(m_userId), QStringLiteral("remote %1").arg(i),
                                    i == thirdSliceNote ? QJsonArray{linkRecord("refused", "link")} : QJsonArray{}));
        service().script("POST", "/api/sync_notes", syncAnswer({{"notes_updated", notes}}));
        // Runs one SQL write on a store context off the main thread, saves the background context,
        // and returns whether the write succeeded.
        const auto writeOnBackground = [](const QString &sql) {
            bool done = false;
            runOffMain([&] {
                done = PersistenceController::shared().performAndWait([&](StoreContext &context) {
                    const bool ok = context.write(sql, {}, "Links") >= 0;
                    PersistenceController::shared().saveContextBackground();
                    return ok;
                });
            });
            return done;
        };
        // A temp trigger exists only on the connection that created it. This one is created and
        // later dropped through the same kind of store call, and it aborts any insert of the link
        // with id 'refused'.
        QVERIFY(writeOnBackground("CREATE TEMP TRIGGER refuse_link BEFORE INSERT ON main.Links WHEN new.linkId = "
                                  "'refused' BEGIN SELECT RAISE(ABORT, 'link refused'); END"));
        const Reports reports;
        const int result = syncNow();
        // The trigger is dropped before any QCOMPARE, since a failed one returns early and would
        // leave the trigger for later tests.
        QVERIFY(writeOnBackground("DROP TRIGGER temp.refuse_link"));

        QCOMPARE(result, 0x101);
        // The store's own abort message reaches the report.
        QVERIFY(!reports.containing("link refused").isEmpty());
        // The first two slices were committed before the refusal and stay: with slices of 100,
        // that is 200 of 225 notes. The third slice is rolled back, and since only it had a link,
        // no link exists.
        QCOMPARE(allRows<Notes>().size(), firstTwoSlices);
        QVERIFY(allRows<Links>().isEmpty());
        // No sync time is stored, so the next run asks from 0 again.
        QCOMPARE(StorageUser().tsLastSyncNotes(), 0);
    }

    // A slice whose statements all pass but whose commit is refused (as a
    // full disk refuses the log's growth): the run fails, nothing of that
    // slice stays, no sync time is stored, and the next run brings the notes.
    void saveRefusedAtCommitStoresNoSyncTime()
    {
        QJsonArray notes;
        for (int i = 0; i < longAnswerNotes; ++i)
            notes.append(noteRecord(newId(m_userId), i == thirdSliceNote ? QStringLiteral("commit refused")
                                                                         : QStringLiteral("remote %1").arg(i)));
        service().script("POST", "/api/sync_notes", syncAnswer({{"notes_updated", notes}}));
        // Runs each statement on a store context off the main thread, ignores any rows, and stops
        // at the first statement that fails.
        const auto onBackground = [](const QStringList &statements) {
            bool done = false;
            runOffMain([&] {
                done = PersistenceController::shared().performAndWait([&](StoreContext &context) {
                    for (const QString &sql : statements) {
                        if (!context.select(sql, {}, [](const QSqlQuery &) {}))
                            return false;
                    }
                    return true;
                });
            });
            return done;
        };
        // A deferred foreign key is checked only at the commit.
        QVERIFY(onBackground({"PRAGMA foreign_keys=ON", "CREATE TEMP TABLE refusedParent(id TEXT PRIMARY KEY)",
                              "CREATE TEMP TABLE refusedChild(parent TEXT REFERENCES refusedParent(id) "
                              "DEFERRABLE INITIALLY DEFERRED)",
                              "CREATE TEMP TRIGGER refuseCommit AFTER INSERT ON main.Notes WHEN new.title = "
                              "'commit refused' BEGIN INSERT INTO refusedChild VALUES('none'); END"}));
        // The trigger set up above inserts a child row whose parent does not exist. Because the
        // key is deferred, the insert itself succeeds, and the violation makes the commit of the
        // third slice fail.
        const int result = syncNow();
        // The child table is dropped before its parent, and foreign keys are switched off again,
        // all before the comparisons below can return early.
        QVERIFY(onBackground({"DROP TRIGGER temp.refuseCommit", "DROP TABLE temp.refusedChild",
                              "DROP TABLE temp.refusedParent", "PRAGMA foreign_keys=OFF"}));

        QCOMPARE(result, 0x101);
        // Only the two slices committed before the refused one remain.
        QCOMPARE(allRows<Notes>().size(), firstTwoSlices);
        QCOMPARE(StorageUser().tsLastSyncNotes(), 0);
        // The same answer is scripted again. With the trigger gone, every note arrives, including
        // the one titled "commit refused".
        service().script("POST", "/api/sync_notes", syncAnswer({{"notes_updated", notes}}));
        QCOMPARE(syncNow(), 0);
        QCOMPARE(allRows<Notes>().size(), longAnswerNotes);
    }

    // The disk fills during a first sync (the store capped at the pages it
    // holds, as a full disk would leave it): the run ends saying the disk is
    // full, the sync time and the markers stay, and the next run, with room
    // again, brings every note.
    void diskFullDuringAFirstSyncLosesNoNote()
    {
        const QString local = newId(m_userId);
        createNote(local, "local");
        // 900 notes with titles of about 3000 characters each give the answer enough bulk to
        // overrun the capped store.
        constexpr int remoteNotes = 900;
        for (int i = 0; i < remoteNotes; ++i)
            QVERIFY(service().model().putNote(
                m_userId, noteRecord(newId(m_userId), QStringLiteral("remote %1 ").arg(i) + QString(3000, u'x'))));
        // The store may not grow beyond its current pages during the run. The cap is lifted before
        // the comparisons, so a failing check cannot leave it on.
        QVERIFY(capStoreGrowth(true));
        const int result = syncNow();
        QVERIFY(capStoreGrowth(false));

        // The run's result is the packed full-disk error.
        QCOMPARE(result, int(packResult(TsyError::deviceStorageFull)));
        // Some notes may have been written, but not all of them.
        QVERIFY(allRows<Notes>().size() < remoteNotes + 1);
        // Neither sync time is stored and the local note's marker stays, so the next run asks from
        // 0 and still sends the local note.
        QCOMPARE(StorageUser().tsLastSyncNotes(), 0);
        QCOMPARE(StorageUser().tsLastSyncStoragePosition(), 0);
        QCOMPARE(postIdsOf(allRows<SyncUpdated>()), QStringList{local});

        QCOMPARE(syncNow(), 0);
        // 900 remote notes plus the local one.
        QCOMPARE(allRows<Notes>().size(), remoteNotes + 1);
        QVERIFY(allRows<SyncUpdated>().isEmpty());
        QCOMPARE(StorageUser().tsLastSyncNotes(), service().model().syncTime());
    }

    void answerIsApplied()
    {
        const QString x = newId(m_userId), y = newId(m_userId), w = newId(m_userId);
        const QString f1 = newId(m_userId), f2 = newId(m_userId), f3 = newId(m_userId), fw = newId(m_userId);
        const QString l1 = newId(m_userId), l2 = newId(m_userId), l3 = newId(m_userId);
        // Stored locally and in sync: X pinned second with two files and two links.
        Notes nx;
        nx.postId = x;
        nx.title = "old";
        nx.tsSaved = 1900000000000LL; // newer than the service's copy: the service still wins
        nx.idPostStatus = PostStatus::active;
        // X sits at storage position 2; Y and W, copied from X, are set to position 0.
        nx.storagePosition = 2;
        Notes ny = nx, nw = nx;
        ny.postId = y;
        ny.storagePosition = 0;
        nw.postId = w;
        nw.storagePosition = 0;
        insertRows<Notes>({nx, ny, nw});
        // X has attachments f1 and f3, W has fw, and Y has one of its own; all are marked as
        // stored on the service.
        insertRows<Files>({{0, f1, "a.png", 1, x, 1, "s3", "", 0},
                           {0, f3, "c.png", 1, x, 1, "s3", "", 0},
                           {0, fw, "w.txt", 1, w, 1, "s3", "", 0},
                           {0, newId(m_userId), "y.txt", 1, y, 1, "s3", "", 0}});
        insertRows<Links>({{0, l1, "https://l1", x, "L1", 1},
                           {0, l3, "https://l3", x, "L3", 1},
                           {0, newId(m_userId), "https://ly", y, "LY", 1}});
        // Both of X's attachments have thumbnail rows, and f3's thumbnail also exists as a file.
        insertRows<Thumbs>({{0, f1}, {0, f3}});
        QVERIFY(writeFile(workFile(folderThumbs, f3), "thumb"));
        SyncUpdated marker;
        marker.postId = y;
        insertRows<SyncUpdated>({marker}); // y changed here, deleted on the service
        SyncStoragePositionsUpdated positionMarker;
        positionMarker.postId = y;
        // Y also has a pending position change, which its deletion must clear too.
        insertRows<SyncStoragePositionsUpdated>({positionMarker});

        // The service's X keeps l1 under a new title, adds l2 and drops l3. Of the files it keeps
        // f1, adds f2 and drops f3.
        QJsonObject rx = noteRecord(x, "new", QJsonArray{linkRecord(l1, "L1 new"), linkRecord(l2, "L2")},
                                    QJsonArray{fileRecord(f1, "a.png"), fileRecord(f2, "b.png")});
        rx["id_post_status"] = PostStatus::inBin;
        rx["id_parent"] = w;
        rx["is_on_workroom_1st_lvl"] = 0;
        rx["is_public"] = 1;
        rx["ts_public"] = 77;
        rx["ts_shared"] = 78;
        rx["is_on_channel_1st_lvl"] = 1;
        QJsonObject rw = noteRecord(w, "w");
        // W's record has no files member at all, and the run treats that as no files.
        rw.remove("files");
        // The same author appears twice, and the later entry is the one that must be stored.
        const QJsonArray authors{QJsonObject{{"id_user", "u1"}, {"name", "N1"}, {"ava", "a1.png"}},
                                 QJsonObject{{"id_user", "u1"}, {"name", "N1 renamed"}, {"ava", "a1.png"}}};
        // unknownId and the position for "nobody" name notes the store lacks; the run must still
        // succeed.
        service().script("POST", "/api/sync_notes",
                         syncAnswer({{"notes_updated", QJsonArray{rx, rw}},
                                     {"notes_deleted", y + ",unknownId"},
                                     {"notes_authors", authors},
                                     {"notes_storage_positions_updated",
                                      QJsonArray{QJsonObject{{"id_post", "nobody"}, {"storage_position", 5}}}}}));
        QCOMPARE(syncNow(), 0);

        const QList<Notes> notes = allRows<Notes>(Predicate::equals("postId", x));
        QCOMPARE(notes.size(), 1);
        const Notes &n = notes.first();
        QCOMPARE(n.title, QString("new"));
        QCOMPARE(n.comment, QString("new comment"));
        QCOMPARE(n.privateComment, QString("private new"));
        // rx does not set these times, so they come from noteRecord, and they replace X's newer
        // local tsSaved.
        QCOMPARE(n.tsSaved, 1700000000500LL);
        QCOMPARE(n.tsCreated, 1700000000000LL);
        QCOMPARE(n.idPostStatus, PostStatus::inBin);
        QCOMPARE(n.idParent, w);
        QCOMPARE(n.isOnWorkroomFirstLevel, qint16(0));
        QCOMPARE(n.isPublic, qint16(1));
        QCOMPARE(n.tsPublic, 77);
        QCOMPARE(n.tsShared, 78);
        QCOMPARE(n.isOnChannelFirstLevel, qint16(1));
        QCOMPARE(n.storagePosition, 2); // positions travel apart

        QList<Files> files = allRows<Files>(Predicate::equals("postId", x));
        QStringList fileIds;
        for (const Files &f : files) {
            fileIds << f.fileId;
            // Both remaining files, the kept f1 and the new f2, are marked as stored on the
            // service with no temp path.
            QCOMPARE(f.storageId, QString("s3"));
            QCOMPARE(f.fileTmpPath, QString());
        }
        fileIds.sort();
        QCOMPARE(fileIds, sorted({f1, f2}));
        const QList<Links> links = allRows<Links>(Predicate::equals("postId", x));
        QCOMPARE(links.size(), 2);
        for (const Links &l : links)
            QVERIFY(l.linkId == l1 ? l.title == "L1 new" : l.linkId == l2);
        QVERIFY(allRows<Files>(Predicate::equals("postId", w)).isEmpty()); // "files" absent: all go
        QCOMPARE(allRows<Links>(Predicate::in("postId", QStringList{w})).size(), 0);

        // Y is gone with its rows and markers.
        QVERIFY(allRows<Notes>(Predicate::equals("postId", y)).isEmpty());
        // The service's deletion wins over Y's local change and its pending position.
        QVERIFY(allRows<Files>(Predicate::equals("postId", y)).isEmpty());
        QVERIFY(allRows<Links>(Predicate::equals("postId", y)).isEmpty());
        QVERIFY(allRows<SyncUpdated>().isEmpty());
        QVERIFY(allRows<SyncStoragePositionsUpdated>().isEmpty());

        // The thumbnail of the attachment that went is dropped with its file.
        const QList<Thumbs> thumbs = allRows<Thumbs>();
        // f3's thumbnail row and its file are removed because f3 left the note; f1's row stays.
        QCOMPARE(thumbs.size(), 1);
        QCOMPARE(thumbs.first().fileId, f1);
        QVERIFY(!QFile::exists(workFile(folderThumbs, f3)));

        // One author row per author.
        const QList<Authors> stored = allRows<Authors>(Predicate::equals("userId", "u1"));
        // Two entries for u1 give one row, holding the later name.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().userName, QString("N1 renamed"));
    }

    // Links written by a sync wait for the search index: the storage search
    // finds a note by their titles before the indexer reaches them and
    // after, and never by a title the service changed or a link it dropped.
    void syncedLinksAreFoundWhileWaitingForTheIndex()
    {
        PersistenceController &store = PersistenceController::shared();
        // Indexing is paused so that synced links stay pending. The Resume guard restarts it when
        // the test returns, including an early return from a failed check.
        store.pauseSearchIndexing(true);
        struct Resume {
            ~Resume() { PersistenceController::shared().pauseSearchIndexing(false); }
        } resume;
        // Searches the way the UI does, for up to 100 notes, and returns the ids found.
        const auto found = [&store](const QString &text) {
            QStringList ids;
            for (const Notes &n : getNotesListSearchedFromUi(store, 100, text))
                ids << n.postId;
            return ids;
        };
        const QString x = newId(m_userId), l1 = newId(m_userId), l2 = newId(m_userId);
        const auto answerWithLinks = [&](const QJsonArray &links) {
            service().script("POST", "/api/sync_notes",
                             syncAnswer({{"notes_updated", QJsonArray{noteRecord(x, "plain", links)}}}));
        };
        // Both link titles must be searchable right after the run, even though the index has not
        // processed them.
        answerWithLinks({linkRecord(l1, "Quokka trail"), linkRecord(l2, "Wombat burrows")});
        QCOMPARE(syncNow(), 0);
        // At least the two new links are waiting for the index.
        QVERIFY(pendingSearchIndexCount(store.viewContext()).value() >= 2);
        // A lower-case query finds the capitalised title.
        QCOMPARE(found("quokka"), QStringList{x});
        QCOMPARE(found("wombat"), QStringList{x});

        // Retitled and dropped by the service while waiting.
        answerWithLinks({linkRecord(l1, "Bilby facts")});
        // l1 is renamed and l2 dropped while both still wait for the index.
        QCOMPARE(syncNow(), 0);
        QVERIFY(found("quokka").isEmpty());
        QVERIFY(found("wombat").isEmpty());
        QCOMPARE(found("bilby"), QStringList{x});

        store.pauseSearchIndexing(false);
        // Indexing resumes, and the test waits up to 10 seconds for the pending count to reach 0.
        // The results must stay as they were.
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(store.viewContext()).value(), qint64(0), 10000);
        QCOMPARE(found("bilby"), QStringList{x});
        QVERIFY(found("quokka").isEmpty());

        // Retitled and dropped once indexed.
        store.pauseSearchIndexing(true);
        // Now the links are indexed. The service drops l1 and brings back l2 under a new title.
        answerWithLinks({linkRecord(l2, "Numbat guide")});
        QCOMPARE(syncNow(), 0);
        // The dropped link's indexed title no longer matches, and the new title is found before
        // indexing.
        QVERIFY(found("bilby").isEmpty());
        QCOMPARE(found("numbat"), QStringList{x});
        store.pauseSearchIndexing(false);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(store.viewContext()).value(), qint64(0), 10000);
        QVERIFY(found("bilby").isEmpty());
        QCOMPARE(found("numbat"), QStringList{x});
    }

    void uploadedAttachmentEndsAsOneRow()
    {
        const QString postId = newId(m_userId), fileId = newId(m_userId);
        const QString staged = workFile(folderFilesTemp, fileId + ".txt");
        QVERIFY(writeFile(staged, "hello file"));
        // The file row is staged: it has a temp path and no storage id yet.
        createNote(postId, "with file", {}, {{fileId, "Notes.TXT", 10, postId, 123, "", staged}});

        // After the run the one row is the uploaded file. It is marked as on the service with its
        // temp path cleared and its name case kept. The staged copy is removed and its bytes are
        // on the service.
        QCOMPARE(syncNow(), 0);
        const QList<Files> files = allRows<Files>();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().fileId, fileId);
        QCOMPARE(files.first().storageId, QString("s3"));
        QCOMPARE(files.first().fileTmpPath, QString());
        QCOMPARE(files.first().fileName, QString("Notes.TXT"));
        QVERIFY(!QFile::exists(staged));
        QCOMPARE(service().model().file(fileId)->bytes, QByteArray("hello file"));
        // The sync request lists the file under the note, by its id.
        const QJsonArray sentFiles = bodyOf(syncRequests().last())["clients_notes_updated"][0]["files"].toArray();
        QCOMPARE(sentFiles.size(), 1);
        QCOMPARE(sentFiles[0]["id_file"].toString(), fileId);
    }

    void attachmentWithoutAnyCopyDoesNotStallRuns()
    {
        // A row that is neither on the service nor staged anywhere.
        const QString postId = newId(m_userId), fileId = newId(m_userId);
        createNote(postId, "note");
        // Empty storage id and empty temp path: no copy of the file exists anywhere.
        insertRows<Files>({{0, fileId, "lost.txt", 3, postId, 1, "", "", 0}});
        const Reports reports;
        // The run still succeeds and drops the row. It reports the file id and name, sends the
        // note with an empty file list, and clears the marker, so later runs do not retry the
        // file.
        QCOMPARE(syncNow(), 0);
        QVERIFY(allRows<Files>().isEmpty());
        QVERIFY(!reports.containing("файл не найден " + fileId + " у lost.txt").isEmpty());
        QCOMPARE(bodyOf(syncRequests().last())["clients_notes_updated"][0]["files"], QJsonValue(QJsonArray()));
        QVERIFY(allRows<SyncUpdated>().isEmpty());
    }

    // An answer that arrives after a newer local edit must not bring back the older text it was
    // asked with.
    void editDuringARunSurvives()
    {
        const QString postId = newId(m_userId);
        createNote(postId, "first");
        QCOMPARE(syncNow(), 0);

        // The service holds its answer to the edit while the note is edited again.
        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = postId,
                                                                      .title = QStringLiteral("second"),
                                                                      .comment = QStringLiteral("text"),
                                                                      .idParent = QString(),
                                                                      .idPostStatus = PostStatus::active,
                                                                      .isOnWorkroomFirstLevel = 1,
                                                                      .tsCreated = 0,
                                                                      .tsSaved = 0,
                                                                      .links = {},
                                                                      .files = {}});
        // The service holds its answer until releaseAll, giving the test a window to edit during
        // the run.
        service().script("POST", "/api/sync_notes", Answer::model().held());
        const auto run = requestSync();
        QVERIFY(service().waitForHeld(1));
        // This edit is made after the request carrying "second" was sent and before its answer
        // arrives.
        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = postId,
                                                                      .title = QStringLiteral("third"),
                                                                      .comment = QStringLiteral("text"),
                                                                      .idParent = QString(),
                                                                      .idPostStatus = PostStatus::active,
                                                                      .isOnWorkroomFirstLevel = 1,
                                                                      .tsCreated = 0,
                                                                      .tsSaved = 0,
                                                                      .links = {},
                                                                      .files = {}});
        service().releaseAll();
        QVERIFY(waitFor(run));
        QCOMPARE(run->result.load(), 0);
        QCOMPARE(allRows<Notes>().first().title, QString("third")); // not overwritten by "second"
        QCOMPARE(allRows<SyncUpdated>().size(), 1);                 // the newer marker stays

        // The next run sends "third", and the service's answer leaves it in place.
        QCOMPARE(syncNow(), 0);
        QCOMPARE(service().model().note(postId)->record["title"].toString(), QString("third"));
        QCOMPARE(allRows<Notes>().first().title, QString("third"));
        QVERIFY(allRows<SyncUpdated>().isEmpty());
    }

    void pinDuringARunSurvives()
    {
        const QString postId = newId(m_userId);
        createNote(postId, "pinned");
        QCOMPARE(syncNow(), 0);

        togglePining(PersistenceController::shared(), postId); // pinned first
        // Same pattern as the edit test: a held answer, then a change made between request and
        // answer.
        service().script("POST", "/api/sync_notes", Answer::model().held());
        const auto run = requestSync();
        QVERIFY(service().waitForHeld(1));
        togglePining(PersistenceController::shared(), postId); // and unpinned while the answer is on its way
        service().releaseAll();
        QVERIFY(waitFor(run));
        QCOMPARE(run->result.load(), 0);
        // The answer for the pinned state does not undo the local unpinning, and its position
        // marker stays for the next run.
        QCOMPARE(allRows<Notes>().first().storagePosition, 0);
        QCOMPARE(allRows<SyncStoragePositionsUpdated>().size(), 1);

        QCOMPARE(syncNow(), 0);
        // The next run brings the service to position 0 and clears the marker.
        QCOMPARE(service().model().note(postId)->storagePosition, 0);
        QCOMPARE(allRows<Notes>().first().storagePosition, 0);
        QVERIFY(allRows<SyncStoragePositionsUpdated>().isEmpty());
    }

    // A note from the service far past the editor's limits, pinned and then
    // taken off the storage list by the user: the service gets each change,
    // and neither side's texts lose a character.
    // An answer whose notes hold more text than is made ready for the store
    // at once: every note is written whole with its links, and a link the
    // service dropped goes from each of them, the last giant's too.
    void answerOfGiantNotesIsAppliedWhole()
    {
        QStringList ids;
        QList<QString> comments;
        // Five notes, with the even indices as giants: i = 0, 2 and 4 get 2,500,000 copies of a
        // letter picked by i plus an ending, the rest a short comment. The last note is therefore
        // a giant too.
        for (int i = 0; i < 5; ++i) {
            const QString postId = newId(m_userId);
            ids << postId;
            const bool giant = i % 2 == 0;
            QJsonObject record =
                noteRecord(postId, QStringLiteral("note %1").arg(i), {linkRecord(newId(m_userId), "kept")});
            comments << (giant ? QString(2'500'000, QChar(u'a' + i)) + QStringLiteral(" end %1").arg(i)
                               : QStringLiteral("small %1").arg(i));
            record["comment"] = comments.last();
            // Each note is on the service with one link titled "kept". Locally it is a bare row
            // with a stale link that the answer does not list.
            QVERIFY(service().model().putNote(m_userId, record));
            Notes stored;
            stored.postId = postId;
            stored.idPostStatus = PostStatus::active;
            insertRows<Notes>({stored});
            insertRows<Links>({{0, newId(m_userId), "https://stale", postId, "stale", 1}});
        }
        QCOMPARE(syncNow(), 0);
        for (int i = 0; i < ids.size(); ++i) {
            const QList<Notes> note = allRows<Notes>(Predicate::equals("postId", ids[i]));
            QCOMPARE(note.size(), 1);
            // QVERIFY is used rather than QCOMPARE, so a mismatch does not print millions of
            // characters.
            QVERIFY(note.first().comment == comments[i]);
            QCOMPARE(note.first().title, QStringLiteral("note %1").arg(i));
            const QList<Links> links = allRows<Links>(Predicate::equals("postId", ids[i]));
            // The stale link is gone and only the service's link remains, for giants and small
            // notes alike.
            QCOMPARE(links.size(), 1);
            QCOMPARE(links.first().title, QStringLiteral("kept"));
        }
    }

    void pinningAGiantNoteKeepsItsTexts()
    {
        const QString postId = newId(m_userId);
        QJsonObject record = noteRecord(postId, "giant");
        // The title ends with a non-ASCII letter and the comment starts with a character that
        // needs a surrogate pair, so a cut or re-encoding at either end would show.
        const QString title = QString(1'000'000, u't') + QStringLiteral("\u0436 end");
        const QString comment = QStringLiteral("\U0001F600 ") + QString(4'000'000, u'c') + QStringLiteral(" end");
        record["title"] = title;
        record["comment"] = comment;
        QVERIFY(service().model().putNote(m_userId, record));
        // The first run brings the giant note down.
        QCOMPARE(syncNow(), 0);

        // Pinning sends position 1 to the service.
        togglePining(PersistenceController::shared(), postId);
        QCOMPARE(syncNow(), 0);
        QCOMPARE(service().model().note(postId)->storagePosition, 1);

        // Taking the note off the first screen sends position 0 and clears the service's
        // first-level flag.
        togglePinOnTheFirstScreenFromUi(PersistenceController::shared(), postId);
        QCOMPARE(syncNow(), 0);
        QCOMPARE(service().model().note(postId)->storagePosition, 0);
        QCOMPARE(service().model().note(postId)->record["is_on_workroom_1st_lvl"].toInt(), 0);
        // Both texts must match in full on the service and locally after three round trips, with
        // no markers left.
        QVERIFY(service().model().note(postId)->record["title"].toString() == title);
        QVERIFY(service().model().note(postId)->record["comment"].toString() == comment);
        const Notes stored = allRows<Notes>().first();
        QCOMPARE(stored.storagePosition, 0);
        QCOMPARE(stored.isOnWorkroomFirstLevel, qint16(0));
        QVERIFY(stored.title == title);
        QVERIFY(stored.comment == comment);
        QVERIFY(allRows<SyncUpdated>().isEmpty());
        QVERIFY(allRows<SyncStoragePositionsUpdated>().isEmpty());
    }

    void unsafeNamesFromTheServiceTouchNoFile()
    {
        // A thumbnail row whose attachment is gone, named by the service with a path.
        const QString victim = workFile(folderThumbs, "../victim");
        // The name climbs out of the thumbnail folder to a file the run must not touch.
        QVERIFY(writeFile(victim, "keep"));
        insertRows<Thumbs>({{0, "../victim"}});
        const Reports reports;
        // The run succeeds, drops the thumbnail row, leaves the file outside the folder in place
        // and reports the skipped name.
        QCOMPARE(syncNow(), 0);
        QVERIFY(allRows<Thumbs>().isEmpty());
        QVERIFY(QFile::exists(victim));
        QVERIFY2(!reports.containing("unsafe file name skipped").isEmpty(), qPrintable(reports.dump()));
    }

    // A file name from the service is kept as the service sent it, in the
    // store and back on the wire with the next edit (other devices rely on
    // it); nothing that joins it into a path here is steered out of its folder.
    void hostileFileNamesKeepTheirNamesAndPickNoPath()
    {
        const QString x = newId(m_userId);
        // A name with an embedded NUL character.
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b.png");
        // A dotfile, two climbs to the parent folder, the NUL name, an empty name, and a climb
        // hidden behind a dotted folder.
        const QStringList sent{QStringLiteral(".bashrc"),
                               QStringLiteral("../.config/autostart/evil.desktop"),
                               QStringLiteral("../.profile"),
                               nul,
                               QString(),
                               QStringLiteral("photo.a/../../b")};
        QJsonArray files;
        QStringList fileIds;
        for (const QString &name : sent) {
            fileIds << newId(m_userId);
            files.append(fileRecord(fileIds.last(), name));
        }
        service().script("POST", "/api/sync_notes",
                         syncAnswer({{"notes_updated", QJsonArray{noteRecord(x, "x", {}, files)}}}));
        QCOMPARE(syncNow(), 0);
        QMap<QString, QString> names;
        for (const Files &file : allRows<Files>())
            names.insert(file.fileId, file.fileName);
        // Each name is stored exactly as sent.
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(names.value(fileIds.at(i)), sent.at(i));
            // The staged copy's path, the only one the sync makes of a name.
            const QString staged = stagedFilePath(fileIds.at(i), sent.at(i));
            // An empty staged path is accepted. Any other path must lie directly in the temp files
            // folder, compared with the folder of the path made for the plain name "x".
            QVERIFY2(staged.isEmpty() ||
                         QFileInfo(staged).absolutePath() == QFileInfo(workFile(folderFilesTemp, "x")).absolutePath(),
                     qPrintable(staged));
        }

        // An edit of the note sends the names back as they came.
        SyncUpdated marker;
        // A fresh update marker makes the next run send the note, and its files with it.
        marker.postId = x;
        insertRows<SyncUpdated>({marker});
        QCOMPARE(syncNow(), 0);
        const QJsonArray up = bodyOf(syncRequests().last())["clients_notes_updated"].toArray();
        QCOMPARE(up.size(), 1);
        QMap<QString, QString> sentBack;
        for (const QJsonValue &file : up.first()["files"].toArray())
            sentBack.insert(file["id_file"].toString(), file["file_name"].toString());
        // Every name goes back exactly as it arrived.
        for (qsizetype i = 0; i < sent.size(); ++i)
            QCOMPARE(sentBack.value(fileIds.at(i)), sent.at(i));
    }

    void downloadFolderIsTidied()
    {
        const QString fileId = newId(m_userId);
        // Only this file id has a row, so its download folder must stay.
        insertRows<Files>({{0, fileId, "kept.png", 1, newId(m_userId), 1, "s3", "", 0}});
        QVERIFY(writeFile(workFile(folderFilesDownloaded, fileId + "/kept.png"), "x"));
        // A folder named for a file id with no row is removed together with its contents.
        QVERIFY(writeFile(workFile(folderFilesDownloaded, "goneFileId/gone.png"), "x"));
        // A plain file at the top of the download folder is left alone.
        QVERIFY(writeFile(workFile(folderFilesDownloaded, "goneFileId2"), "plain file"));
        QCOMPARE(syncNow(), 0);
        QVERIFY(QFile::exists(workFile(folderFilesDownloaded, fileId + "/kept.png")));
        QVERIFY(!QFile::exists(workFile(folderFilesDownloaded, "goneFileId")));
        QVERIFY(QFile::exists(workFile(folderFilesDownloaded, "goneFileId2")));
    }

    void runsNeverOverlap()
    {
        // Every answer comes 300 ms late, long enough for the second request to be asked for while
        // the first is still open.
        service().script("POST", "/api/sync_notes", Answer::model().withDelay(std::chrono::milliseconds(300)));
        const auto first = requestSync();
        const auto second = requestSync();
        QVERIFY(waitFor(first));
        QVERIFY(waitFor(second));
        QCOMPARE(first->result.load(), 0);
        QCOMPARE(second->result.load(), 0);
        // The second request arrives only after the first was answered.
        const auto requests = syncRequests();
        QCOMPARE(requests.size(), 2);
        // The second request arrived at least 300 ms after the first, so not before the first
        // answer was sent.
        QVERIFY(requests[1].arrival >= requests[0].arrival + std::chrono::milliseconds(300));
    }
};

TSY_TEST_MAIN(TestSyncRun)
#include "tst_syncrun.moc"
