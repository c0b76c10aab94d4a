/*
 * Tests the read side of the note store: display titles cut by user-perceived characters, the
 * rating prompt's character threshold, head reads of long texts checked against SQLite's substr(),
 * counts for settings, and the fetch requests behind lists. Each case starts from an empty store,
 * seeds rows with put, putRow or raw SQL, and compares what the reads give with values worked out
 * independently, often by SQL itself.
 */
#include "TestStore.h"
#include "store/ActiveNoteCharacters.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/TextHeads.h"
#include "tst_notes_fixture.h"

using namespace notestest;

namespace
{

// Concatenates unit times times; zero or fewer gives an empty string.
QString repeat(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// One user-perceived character made of seven code points.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

} // namespace

class TestNotesReads : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { signIn(); }
    void init() { clearStore(); }

    void displayTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("expected");
        // thirty holds 30 ASCII characters, so adding "k" makes 31, one over the cut.
        const QString thirty = repeat(QStringLiteral("abcdefghij"), 3);
        QTest::newRow("30 characters whole") << thirty << "c" << thirty;
        QTest::newRow("31 cut to 30 and ...") << thirty + "k"
                                              << "" << thirty + "...";
        // With no title the comment is used, with its line breaks turned into spaces.
        QTest::newRow("empty title: comment lines joined") << ""
                                                           << "first\nsecond"
                                                           << "first second";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "...";
        // Each family is four surrogate pairs and three joiners, 11 UTF-16 units. So 30 of them
        // are 330 QChars, yet they count as 30 characters and stay whole.
        QTest::newRow("30 emoji whole") << repeat(family, 30) << "" << repeat(family, 30);
        QTest::newRow("31 emoji cut") << repeat(family, 31) << "" << repeat(family, 30) + "...";
        QTest::newRow("combining marks are part of a character")
            << repeat(QStringLiteral("e\u0301"), 31) << "" << repeat(QStringLiteral("e\u0301"), 30) + "...";
        QTest::newRow("line breaks inside the cut") << ""
                                                    << "a\nb\nc"
                                                    << "a b c";
    }

    // Display titles cut at 30 user-perceived characters.
    void displayTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, comment);
        QFETCH(QString, expected);
        Notes n = activeNote(ownId("n"), title, comment);
        QCOMPARE(noteDisplayTitle(n), expected);
    }

    void displayTitleOfNoNoteAndParentTitle()
    {
        QCOMPARE(noteDisplayTitle(std::nullopt), QStringLiteral("..."));
        // No notes gives an empty string, while a note without text gives the ellipsis.
        QCOMPARE(firstNoteTitle({}), QString());
        QCOMPARE(firstNoteTitle({activeNote(ownId("p"))}), QStringLiteral("..."));
        const QString long_ = repeat(QStringLiteral("0123456789"), 11) + QStringLiteral("\nx");
        // long_ is 110 digits, a line break and "x", 112 QChars in all. The result is the first
        // 100 QChars, with no ellipsis and no line break reached.
        QCOMPARE(firstNoteTitle({activeNote(ownId("p"), QString(), long_)}), long_.left(100));
        // The title is preferred over the comment and returned with its line break kept, unlike
        // the display title.
        QCOMPARE(firstNoteTitle({activeNote(ownId("p"), QStringLiteral("a\nb"), QStringLiteral("c"))}),
                 QStringLiteral("a\nb"));
    }

    void activeNotesHoldCharacters_data()
    {
        QTest::addColumn<QStringList>("titles"); // of active notes; comments are "" but for the last
        QTest::addColumn<QString>("comment");
        QTest::addColumn<int>("atLeast");
        QTest::addColumn<bool>("holds");
        const QString combined = QStringLiteral("a\u0301\u0302\u0303\u0304"); // one character, five code points
        // The texts are "abc", "de" and the comment "f", 6 characters in all, so a threshold of 6
        // holds and 7 does not.
        QTest::newRow("short texts, just enough") << QStringList{"abc", "de"} << "f" << 6 << true;
        QTest::newRow("short texts, one short") << QStringList{"abc", "de"} << "f" << 7 << false;
        QTest::newRow("a long text alone") << QStringList{repeat("x", 400)} << "" << 300 << true;
        // 299 families are 299 characters, one short of 300, though they hold far more code
        // points.
        QTest::newRow("families of seven code points") << QStringList{repeat(family, 299)} << "" << 300 << false;
        QTest::newRow("families, enough") << QStringList{repeat(family, 300)} << "" << 300 << true;
        QTest::newRow("combining marks, one short") << QStringList{repeat(combined, 299)} << "" << 300 << false;
        // 200 combined characters in the title and 100 in the comment reach exactly 300.
        QTest::newRow("combining marks, enough")
            << QStringList{repeat(combined, 200)} << repeat(combined, 100) << 300 << true;
        QTest::newRow("a giant comment") << QStringList{"a"} << QString(3'000'000, u'c') << 300 << true;
        // Read a batch of notes at a time: the count goes on across batches.
        QTest::newRow("many short notes, just enough") << QStringList(100, QStringLiteral("abc")) << "" << 300 << true;
        // 100 notes of 3 characters make 300, so 301 fails, even though the count spans batches.
        QTest::newRow("many short notes, one short") << QStringList(100, QStringLiteral("abc")) << "" << 301 << false;
    }

    // The rating prompt's threshold reads only the heads of long texts, yet
    // decides as the count of every character does.
    void activeNotesHoldCharacters()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, comment);
        QFETCH(int, atLeast);
        QFETCH(bool, holds);
        for (qsizetype i = 0; i < titles.size(); ++i) {
            Notes n = activeNote(ownId(QString::number(i)), titles.at(i));
            if (i == titles.size() - 1)
                n.comment = comment;
            put(n);
        }
        // The bin note's 1000 characters would tip every "one short" row if they were counted, so
        // these rows show that bin notes are left out.
        Notes binned = activeNote(ownId("bin"), repeat("b", 1000));
        binned.idPostStatus = PostStatus::inBin;
        put(binned);
        PersistenceController &store = PersistenceController::shared();
        // The threshold check and the full count must agree on every row.
        QCOMPARE(tsy::activeNotesHoldCharacters(store, atLeast), holds);
        QCOMPARE(getAllActiveNotesSymbolsCount(store) >= atLeast, holds);
    }

    // Texts read only in part: the start of each stored value as SQL's
    // substr() gives it, invalid bytes included, without loading the rest.
    void cutReadsMatchSubstr_data()
    {
        QTest::addColumn<QString>("value"); // an SQL expression for the stored comment
        QTest::addColumn<int>("chars");
        QTest::newRow("ASCII, cut") << "'abcdefghijkl'" << 5;
        QTest::newRow("ASCII, exactly the cut") << "'abcde'" << 5;
        QTest::newRow("shorter than the cut") << "'abc'" << 10;
        QTest::newRow("empty") << "''" << 5;
        QTest::newRow("NULL") << "NULL" << 5;
        QTest::newRow("a number") << "12345678" << 3;
        QTest::newRow("bytes held as a blob") << "X'61C3A962636465'" << 3;
        QTest::newRow("two-byte character at the cut") << "'abcd' || char(233) || 'fgh'" << 4;
        QTest::newRow("two-byte character inside the cut") << "'abcd' || char(233) || 'fgh'" << 5;
        QTest::newRow("three-byte characters") << "'ab' || char(8364, 8364, 8364) || 'c'" << 4;
        QTest::newRow("four-byte character at the cut") << "'abc' || char(128512) || 'd'" << 3;
        QTest::newRow("four-byte character inside the cut") << "'abc' || char(128512) || 'd'" << 4;
        QTest::newRow("only four-byte characters") << "char(128512, 128513, 128514, 128515, 128516)" << 3;
        QTest::newRow("lone surrogate bytes at the cut") << "CAST(X'6162EDA08063' AS TEXT)" << 3;
        QTest::newRow("stray continuation bytes") << "CAST(X'61808080626364' AS TEXT)" << 3;
        QTest::newRow("a lead byte and many continuation bytes")
            << "CAST(X'61C3808080808080808080808080808080808062' AS TEXT)" << 2;
        QTest::newRow("a cut inside a run of continuation bytes")
            << "CAST(X'61C380808080808080808080808080808080808062' AS TEXT)" << 1;
        QTest::newRow("a lead byte at the end") << "CAST(X'616263F0' AS TEXT)" << 4;
        QTest::newRow("noncharacter") << "'a' || char(65535) || 'b'" << 3;
        QTest::newRow("the other noncharacter") << "'a' || char(65534) || 'b'" << 3;
        QTest::newRow("zero byte inside") << "CAST(X'6100626364' AS TEXT)" << 3;
        // SQLite's printf repeats the %c character to the given precision, so this builds
        // 3,000,000 x characters followed by y.
        QTest::newRow("3 MB, cut") << "printf('%.*c', 3000000, 'x') || 'y'" << 2000;
        QTest::newRow("3 MB of two-byte characters")
            << "replace(printf('%.*c', 3000000, 'x'), 'x', char(1078))" << 2000;
    }
    void cutReadsMatchSubstr()
    {
        QFETCH(QString, value);
        QFETCH(int, chars);
        // A long text before the value in the row, as a giant note's title
        // is before its comment; no declared type, so that any value stays
        // as it was given.
        QVERIFY(rawSql(QStringLiteral("CREATE TABLE IF NOT EXISTS HeadCases(before, body)")));
        // IF NOT EXISTS keeps one table across data rows, and the DELETE leaves only this row's
        // value at rowid 7, which every read below names.
        QVERIFY(rawSql(QStringLiteral("DELETE FROM HeadCases")));
        // before holds 100,000 t characters ahead of body in the row.
        QVERIFY(rawSql(QStringLiteral("INSERT INTO HeadCases(rowid, before, body) "
                                      "VALUES(7, printf('%.*c', 100000, 't'), %1)")
                           .arg(value)));
        StoreContext &view = viewContext();
        QString type, substrOfOne, substrOfTwo, cutRead;
        std::optional<QString> head;
        {
            // (for one read: its handles end with it)
            TextHeads heads(view.connectionName(), "HeadCases");
            // One query returns the value's type, substr() at chars and at chars + 1 as the
            // references, and the store's cutColumnSql expression for chars + 1.
            QVERIFY(view.select(QStringLiteral("SELECT typeof(body), substr(body, 1, ?), substr(body, 1, ?), %1 "
                                               "FROM HeadCases WHERE rowid = 7")
                                    .arg(StoreContext::cutColumnSql(QStringLiteral("body"), chars + 1)),
                                {chars, chars + 1},
                                [&](const QSqlQuery &q) {
                                    type = q.value(0).toString();
                                    storedetail::readValue(q.value(1), substrOfOne);
                                    storedetail::readValue(q.value(2), substrOfTwo);
                                    // The store's cut read at chars + 1, given heads, the table,
                                    // the column and rowid 7; it must equal substr() at chars + 1.
                                    cutRead = view.cutText(q.value(3), heads, QStringLiteral("HeadCases"), "body", 7,
                                                           chars + 1);
                                    head = heads.head("body", 7, chars);
                                })
                        .ok());
        }
        // The head of a text, read alone; none of a value that has no bytes.
        if (type == QLatin1String("text")) {
            // A head missing for a text value reads as "(none)" and fails against substr().
            QCOMPARE(head.value_or(QStringLiteral("(none)")), substrOfOne);
            // ...holding no more memory than its characters take (a long
            // list keeps the heads of every row).
            if (!head->isEmpty())
                QCOMPARE(head->capacity(), head->size());
        }
        // Values with no bytes, NULL and numbers, give no head at all.
        if (type == QLatin1String("null") || type == QLatin1String("integer"))
            QVERIFY(!head);
        // A read that cuts it: what substr() gave.
        QCOMPARE(cutRead, substrOfTwo);

        // A fetch of notes that cuts the comment (never NULL there): the
        // start substr() gave, then an ellipsis when the text goes on.
        if (type == QLatin1String("null"))
            return;
        Notes n = put(activeNote(ownId("a"), QStringLiteral("title"), QStringLiteral("comment")));
        // SQL copies the case's values straight into the note, so title and comment hold exactly
        // the stored bytes, with no round trip through QString.
        const int written = view.write(QStringLiteral("UPDATE Notes SET title = (SELECT before FROM HeadCases), "
                                                      "comment = (SELECT body FROM HeadCases) WHERE rowid = ?"),
                                       {n.rowId}, QStringLiteral("Notes"));
        QVERIFY2(written == 1, qPrintable(view.pendingFailure() ? view.pendingFailure()->description : QString()));
        saveContextUi();
        QString expected;
        // Reading chars + 1 characters lets storedetail::cutText tell whether the text goes on
        // past chars, and so whether an ellipsis follows.
        QVERIFY(view.select(QStringLiteral("SELECT substr(comment, 1, ?) FROM Notes WHERE rowid = ?"),
                            {chars + 1, n.rowId},
                            [&](const QSqlQuery &q) { storedetail::readValue(q.value(0), expected); })
                    .ok());
        storedetail::cutText(expected, chars);
        // The fetch names only comment for cutting, at chars; the title stays at its 100,000
        // characters.
        const auto cut = view.fetch<Notes>(Predicate::equals("postId", n.postId), {}, -1,
                                           {{QStringLiteral("comment")}, chars});
        QVERIFY(cut.ok());
        QCOMPARE(cut.value().size(), 1);
        QCOMPARE(cut.value().first().comment, expected);
        QCOMPARE(cut.value().first().title.size(), 100000); // not named: whole
    }

    // Counts of notes, characters, pending changes and pending bytes.
    void countsForTheRatingPromptAndSettings()
    {
        for (int i = 0; i < 20; ++i) {
            Notes n = activeNote(ownId(QString::number(i)));
            // Notes 0 to 4 go to the bin, leaving 15 active.
            n.idPostStatus = i < 5 ? PostStatus::inBin : PostStatus::active;
            if (i == 0)
                n.title = QStringLiteral("in the bin, not counted");
            if (i == 7) {
                n.title = repeat(family, 30);
                n.comment = QStringLiteral("e\u0301t\u00e9"); // 3 characters
            }
            put(n);
        }
        QCOMPARE(getNotesCountFromUi(PersistenceController::shared()), 15);
        // Only note 7 has text: 30 families in its title and 3 characters in its comment make 33.
        // Note 0's title is in the bin.
        QCOMPARE(getAllActiveNotesSymbolsCount(PersistenceController::shared()), 33);

        putRow(SyncUpdated{0, ownId("7")});
        putRow(SyncUpdated{0, ownId("7")});
        putRow(SyncDeleted{0, ownId("8")});
        putRow(SyncStoragePositionsUpdated{0, ownId("9")});
        // Four marker rows, two of them SyncUpdated rows for the same note, give a count of 3.
        const Result<qint64> unsynced = getUnsyncedCountFromUi(PersistenceController::shared());
        QVERIFY(unsynced.ok());
        QCOMPARE(unsynced.value(), 3);

        auto file = [](const QString &id, qint64 size, const QString &storageId, const QString &tmp) {
            Files f;
            f.fileId = ownId(id);
            f.fileSize = size;
            f.storageId = storageId;
            f.fileTmpPath = tmp;
            putRow(f);
        };
        file(QStringLiteral("staged1"), 100, QString(), QStringLiteral("/t/a"));
        file(QStringLiteral("staged2"), 23, QString(), QStringLiteral("/t/b"));
        file(QStringLiteral("uploaded"), 1000, QStringLiteral("s3"), QStringLiteral("/t/c"));
        file(QStringLiteral("fromService"), 5000, QStringLiteral("s3"), QString());
        file(QStringLiteral("noCopy"), 7000, QString(), QString());
        const Result<qint64> bytes = getNotUploadedFilesInBytesFromUi(PersistenceController::shared());
        QVERIFY(bytes.ok());
        // 100 + 23 = 123: only staged1 and staged2, which have no storageId and a temp path, are
        // counted; uploaded, fromService and noCopy add nothing.
        QCOMPARE(bytes.value(), 123);
    }

    void oneShotReadsAndRequests()
    {
        Notes top = activeNote(ownId("top"), QStringLiteral("top"));
        top.tsSaved = 10;
        put(top);
        for (int i = 0; i < 3; ++i) {
            Notes child = activeNote(ownId(QStringLiteral("c%1").arg(i)));
            child.idParent = ownId("top");
            child.tsSaved = 100 + i;
            // c2 is in the bin but still has top as its parent.
            child.idPostStatus = i == 2 ? PostStatus::inBin : PostStatus::active;
            put(child);
        }
        Notes binRoot = activeNote(ownId("binRoot"));
        binRoot.idPostStatus = PostStatus::inBin;
        put(binRoot);
        putRow(Links{0, ownId("l1"), QStringLiteral("u1"), ownId("top"), {}, 1});
        putRow(Links{0, ownId("l2"), QStringLiteral("u2"), ownId("top"), {}, 2});

        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), ownId("top"))->title, QStringLiteral("top"));
        QVERIFY(!getNoteDataFromUi(PersistenceController::shared(), ownId("none")));
        // Unknown ids are dropped; sorted, since this case does not fix the order.
        QCOMPARE(sorted(postIds(getNotesDataForListFromUi(PersistenceController::shared(),
                                                          {ownId("c0"), ownId("c1"), ownId("none")}))),
                 sorted({ownId("c0"), ownId("c1")}));
        QCOMPARE(getNotesLinksFromUi(PersistenceController::shared(), ownId("top")).size(), 2);
        // Every bin note is listed for removal, c2 under an active parent included.
        QCOMPARE(sorted(getNotesForRemoveFromUi(PersistenceController::shared())),
                 sorted({ownId("c2"), ownId("binRoot")}));

        StoreContext &view = viewContext();
        // Children come newest tsSaved first (102, 101, 100), bin child c2 included.
        QCOMPARE(postIds(childNotesFetchRequest(ownId("top")).fetch(view).value()),
                 (QStringList{ownId("c2"), ownId("c1"), ownId("c0")}));
        // c2 is in the bin too but has a parent, and is left out.
        QCOMPARE(postIds(binRootNotesFetchRequest().fetch(view).value()), QStringList{ownId("binRoot")});
        const auto links = linksFetchRequest(ownId("top")).fetch(view).value();
        // The link built with 2 in its last field comes before the one built with 1.
        QCOMPARE(links.first().linkId, ownId("l2"));
        QCOMPARE(FetchRequest<Links>::entityName(), QStringLiteral("Links"));
    }

    void storageListsSplitPinnedAndUnpinned()
    {
        auto note = [](const QString &id, qint64 position, qint64 saved, qint64 created,
                       qint16 status = PostStatus::active, qint16 onStorage = 1) {
            Notes n = activeNote(ownId(id));
            n.storagePosition = position;
            n.tsSaved = saved;
            n.tsCreated = created;
            n.idPostStatus = status;
            n.isOnWorkroomFirstLevel = onStorage;
            put(n);
        };
        note("u_old", 0, 1, 1);
        note("u_new", 0, 5, 1);
        note("u_sameSavedNewer", 0, 5, 9);
        note("p2", 2, 1, 1);
        note("p1", 1, 1, 1);
        note("p2b", 2, 7, 1);
        note("bin", 0, 99, 1, PostStatus::inBin);
        note("offStorage", 0, 99, 1, PostStatus::active, 0);
        StoreContext &view = viewContext();
        // Unpinned, active, first-level notes only, ordered by tsSaved descending, then tsCreated
        // descending, so u_sameSavedNewer (5, 9) leads u_new (5, 1).
        QCOMPARE(postIds(storageNotesFetchRequest().fetch(view).value()),
                 (QStringList{ownId("u_sameSavedNewer"), ownId("u_new"), ownId("u_old")}));
        // Pinned notes ascend by position; the tie at 2 goes to p2b, saved at 7, before p2, saved
        // at 1.
        QCOMPARE(postIds(pinnedNotesFetchRequest().fetch(view).value()),
                 (QStringList{ownId("p1"), ownId("p2b"), ownId("p2")}));
    }
};

TSY_TEST_MAIN(TestNotesReads)
#include "tst_notes_reads.moc"
