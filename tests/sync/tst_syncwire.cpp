// Writing the sync request and reading the service's answer strictly.

#include "TestEnv.h"
#include "api/JsonReader.h"
#include "api/SyncWire.h"
#include "api/SyncWireAnswer.h"
#include "store/NoteFacts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tsy;

namespace
{

// Builds a note that carries every member the reader requires, with one link and one file. Each
// rejection case starts from this and removes or alters exactly one member, so that member alone
// causes the failure.
QJsonObject noteJson(const QString &id)
{
    return QJsonObject{
        {"id_post", id},
        {"ts_created", 1700000000000LL},
        {"title", "t"},
        {"comment", "c"},
        {"is_public", 0},
        {"ts_public", 0},
        {"ts_shared", 0},
        {"ts_saved", 1700000000001LL},
        {"id_post_status", int(PostStatus::active)},
        {"private_comment", ""},
        {"id_parent", ""},
        {"is_on_workroom_1st_lvl", 1},
        {"is_on_channel_1st_lvl", 0},
        {"links",
         QJsonArray{QJsonObject{{"id_link", "l1"}, {"ts_created", 5}, {"link_url", "https://a"}, {"link_title", "A"}}}},
        {"files",
         QJsonArray{QJsonObject{{"id_file", "f1"}, {"ts_created", 6}, {"file_name", "x.png"}, {"file_size", 12}}}}};
}

// Builds a complete answer: a sync time, the deleted ids as one comma-joined string, the note n1,
// one author, and one storage position for n1. The values here are the ones readsAFullAnswer
// expects.
QJsonObject answerJson()
{
    return QJsonObject{
        {"ts_sync", 1700000000123LL},
        {"notes_deleted", "a,b"},
        {"notes_updated", QJsonArray{noteJson("n1")}},
        {"notes_authors", QJsonArray{QJsonObject{{"id_user", "u"}, {"name", "N"}, {"ava", "u.png"}}}},
        {"notes_storage_positions_updated", QJsonArray{QJsonObject{{"id_post", "n1"}, {"storage_position", 2}}}}};
}

QByteArray bytes(const QJsonObject &o)
{
    // Compact output has no spaces or newlines. The later byte replacements depend on that, since
    // they search for exact text such as "id_post":"n440".
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Applies `edit` to the first note of the answer.
QByteArray withNote(const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject answer = answerJson();
    // QJsonArray and QJsonObject are values, so the edited note has to be written back into the
    // array, and the array back into the answer. Without those two assignments the edit would be
    // lost.
    QJsonArray notes = answer["notes_updated"].toArray();
    QJsonObject note = notes[0].toObject();
    edit(note);
    notes[0] = note;
    answer["notes_updated"] = notes;
    return bytes(answer);
}

// Reads an answer the way the sync run does, as a stream, into one record.
JsonResult<RespSyncedNotes> readAnswer(const QByteArray &json)
{
    // Reads the answer the same way the streaming path does. A failure passes the error through
    // unchanged; otherwise toRecord gathers every note into the single record the older callers
    // expect.
    const JsonResult<SyncAnswer> read = SyncAnswer::read(json);
    if (!read.value)
        return {std::nullopt, read.error};
    return {read.value->toRecord(), std::nullopt};
}

// An answer of `count` notes n0, n1, ...
QByteArray answerOfNotes(int count)
{
    // The answer holds only ts_sync and the notes. For example, a count of 7 gives the ids n0 to
    // n6 in document order.
    QJsonArray notes;
    for (int i = 0; i < count; ++i)
        notes.append(noteJson(QStringLiteral("n%1").arg(i)));
    return bytes(QJsonObject{{"ts_sync", 1}, {"notes_updated", notes}});
}

QStringList idsOf(const QList<SyncNotes> &notes)
{
    // Keeps the idPost values in order, so comparing slices checks both which notes came and in
    // what order.
    QStringList ids;
    for (const SyncNotes &note : notes)
        ids << note.idPost;
    return ids;
}

} // namespace

// Tests for encoding the sync request and for reading the answer, where one bad member anywhere
// must fail the whole read with a decoding error, and the notes are handed out in bounded slices.
class TestSyncWire : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void writesEveryRequestMember()
    {
        ReqSyncNotes request;
        // This value is one past 2^53. The raw-text check below shows the writer emits the integer
        // digit for digit instead of routing it through a double.
        request.tsSyncPrevious = 9007199254740993LL; // beyond a double's exact range
        request.syncNotesDeleted = "a,b,c";
        SyncNotes note;
        note.idPost = "p1";
        note.title = "T \"q\"";
        note.idPostStatus = PostStatus::inBin;
        note.isOnWorkroomFirstLevel = 1;
        note.links = QList<SyncNoteLinks>{};
        note.files = QList<SyncNoteFiles>{{"f", 1, "x.pdf", 42}};
        request.syncNotesUpdated = {note};
        request.tsSyncStoragePositionPrevious = 7;
        request.syncNotesStoragePositionsUpdated = {{"p1", 2}};

        const JsonResult<QByteArray> encoded = encodeJson(request);
        QVERIFY(encoded.value);
        // The request must be a single compact line.
        QVERIFY(!encoded.value->contains('\n'));
        QVERIFY(encoded.value->contains("\"ts_sync_previous\":9007199254740993"));
        const QJsonObject o = QJsonDocument::fromJson(*encoded.value).object();
        // The five members are the two sync times and the three lists. Their names carry the
        // clients_ prefix, unlike the member names the answer uses.
        QCOMPARE(o.keys().size(), 5);
        QCOMPARE(o["clients_notes_deleted"].toString(), QString("a,b,c"));
        QCOMPARE(o["ts_sync_storage_position_previous"].toInteger(), 7);
        const QJsonObject n = o["clients_notes_updated"].toArray().at(0).toObject();
        // The count is 15 because links and files are both set here. An empty list is written as
        // [], as the next checks show.
        QCOMPARE(n.keys().size(), 15);
        QCOMPARE(n["title"].toString(), QString("T \"q\""));
        QCOMPARE(n["id_post_status"].toInteger(), PostStatus::inBin);
        QCOMPARE(n["is_on_workroom_1st_lvl"].toInteger(), 1);
        QVERIFY(n["links"].isArray());
        QCOMPARE(n["links"].toArray().size(), 0);
        QCOMPARE(n["files"].toArray().at(0).toObject()["file_size"].toInteger(), 42);
        QCOMPARE(
            o["clients_notes_storage_positions_updated"].toArray().at(0).toObject()["storage_position"].toInteger(), 2);
    }

    void writesAnEmptyRequestWithAllMembers()
    {
        // A default request still writes every string and list, as "" or [], rather than leaving
        // them out.
        const JsonResult<QByteArray> encoded = encodeJson(ReqSyncNotes{});
        QVERIFY(encoded.value);
        const QJsonObject o = QJsonDocument::fromJson(*encoded.value).object();
        QCOMPARE(o["clients_notes_deleted"], QJsonValue(""));
        QCOMPARE(o["clients_notes_updated"], QJsonValue(QJsonArray()));
        QCOMPARE(o["clients_notes_storage_positions_updated"], QJsonValue(QJsonArray()));
        QCOMPARE(o["ts_sync_previous"].toInteger(), 0);
    }

    void absentListsAreLeftOut()
    {
        // When a note's optional lists are unset, those members are omitted entirely rather than
        // written as null.
        SyncNotes note;
        note.idPost = "p";
        const JsonResult<QByteArray> encoded = encodeJson(note);
        QVERIFY(encoded.value);
        QVERIFY(!encoded.value->contains("links"));
        QVERIFY(!encoded.value->contains("files"));
        QVERIFY(!encoded.value->contains("null"));
    }

    void readsAFullAnswer()
    {
        // The error message is included in the verify output, so a failure shows why the read was
        // rejected.
        const JsonResult<RespSyncedNotes> decoded = readAnswer(bytes(answerJson()));
        QVERIFY2(decoded.value, qPrintable(decoded.error ? decoded.error->fullDescription() : QString()));
        const RespSyncedNotes &r = *decoded.value;
        QCOMPARE(r.tsSync, std::optional<qint64>(1700000000123LL));
        QCOMPARE(r.syncNotesDeleted, std::optional<QString>("a,b"));
        // A normal answer carries no error_code.
        QVERIFY(!r.errorCode);
        QCOMPARE(r.syncNotesUpdated->size(), 1);
        const SyncNotes &n = r.syncNotesUpdated->first();
        QCOMPARE(n.idPost, QString("n1"));
        QCOMPARE(n.tsSaved, 1700000000001LL);
        QCOMPARE(n.isOnWorkroomFirstLevel, qint16(1));
        QCOMPARE(*n.links, (QList<SyncNoteLinks>{{"l1", 5, "https://a", "A"}}));
        QCOMPARE(*n.files, (QList<SyncNoteFiles>{{"f1", 6, "x.png", 12}}));
        QCOMPARE(*r.syncNotesAuthors, (QList<RespSyncNotesAuthors>{{"u", "N", "u.png"}}));
        QCOMPARE(*r.syncNotesStoragePositionsUpdated, (QList<SyncNoteStoragePosition>{{"n1", 2}}));
    }

    void writtenNoteReadsBackTheSame()
    {
        // Round trip: the encoded note is wrapped in a notes_updated array and read back.
        // Non-ASCII text, a newline, a negative time, a filled list and an empty list must all
        // compare equal through SyncNotes equality.
        SyncNotes note;
        note.idPost = "p";
        note.comment = "ünï\ncode";
        note.tsPublic = -5;
        note.links = QList<SyncNoteLinks>{{"l", 1, "u", "t"}};
        note.files = QList<SyncNoteFiles>{};
        const JsonResult<QByteArray> encoded = encodeJson(note);
        QVERIFY(encoded.value);
        // This answer has no ts_sync, which also shows that member is optional.
        const JsonResult<RespSyncedNotes> decoded = readAnswer(R"({"notes_updated":[)" + *encoded.value + "]}");
        QVERIFY(decoded.value);
        QCOMPARE(decoded.value->syncNotesUpdated, std::optional<QList<SyncNotes>>({note}));
    }

    void optionalMembersMayBeMissingOrNull()
    {
        // Only an error: every other member is absent.
        auto decoded = readAnswer(R"({"error_code":5,"error_message":"boom"})");
        QVERIFY(decoded.value);
        QCOMPARE(decoded.value->errorCode, std::optional<qint64>(5));
        QVERIFY(!decoded.value->tsSync && !decoded.value->syncNotesUpdated && !decoded.value->syncNotesDeleted);

        // A null list and a missing list both read as "no list", while [] reads as a present but
        // empty list.
        decoded = readAnswer(R"({"ts_sync":1,"notes_updated":null})");
        QVERIFY(decoded.value);
        QVERIFY(!decoded.value->syncNotesUpdated);
        decoded = readAnswer(R"({"ts_sync":1,"notes_updated":[]})");
        QVERIFY(decoded.value);
        QVERIFY(decoded.value->syncNotesUpdated && decoded.value->syncNotesUpdated->isEmpty());

        // A note without "links" has no list, which differs from an empty one.
        const QByteArray noLinks = withNote([](QJsonObject &n) { n.remove("links"); });
        decoded = readAnswer(noLinks);
        QVERIFY(decoded.value);
        QVERIFY(!decoded.value->syncNotesUpdated->first().links);
        QVERIFY(decoded.value->syncNotesUpdated->first().files);
    }

    void valuesAreNotCheckedBeyondKind()
    {
        // The reader checks only JSON kind and integer range. An unlisted status value 2, an empty
        // id, a negative time and an unknown nested member all pass through unchanged.
        const auto decoded = readAnswer(withNote([](QJsonObject &n) {
            n["id_post_status"] = 2;
            n["id_post"] = "";
            n["ts_created"] = -1;
            n["extra"] = QJsonObject{{"x", 1}};
        }));
        QVERIFY(decoded.value);
        QCOMPARE(decoded.value->syncNotesUpdated->first().idPostStatus, qint16(2));
        QCOMPARE(decoded.value->syncNotesUpdated->first().tsCreated, -1LL);
    }

    void rejectsTheWholeAnswer_data()
    {
        // Each row breaks a single rule inside an otherwise valid answer. The cases include a
        // missing or null required member, a wrong kind, a fraction, a boolean in place of an
        // integer, and a member name in the wrong case. Any one of them fails the entire answer;
        // the bad note or author is never skipped.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("note without private_comment") << withNote([](QJsonObject &n) { n.remove("private_comment"); });
        QTest::newRow("null required title") << withNote([](QJsonObject &n) { n["title"] = QJsonValue::Null; });
        QTest::newRow("is_public as a string") << withNote([](QJsonObject &n) { n["is_public"] = "1"; });
        // 40000 is above 32767, the largest value a qint16 can hold.
        QTest::newRow("id_post_status beyond 16 bits") << withNote([](QJsonObject &n) { n["id_post_status"] = 40000; });
        QTest::newRow("fractional ts_saved") << withNote([](QJsonObject &n) { n["ts_saved"] = 1.5; });
        QTest::newRow("boolean flag") << withNote([](QJsonObject &n) { n["is_on_channel_1st_lvl"] = true; });
        QTest::newRow("id_post in capitals") << withNote([](QJsonObject &n) {
            n["ID_POST"] = n["id_post"];
            n.remove("id_post");
        });
        QTest::newRow("link without link_title") << withNote([](QJsonObject &n) {
            n["links"] = QJsonArray{QJsonObject{{"id_link", "l"}, {"ts_created", 1}, {"link_url", "u"}}};
        });
        QTest::newRow("file size as a string") << withNote([](QJsonObject &n) {
            n["files"] =
                QJsonArray{QJsonObject{{"id_file", "f"}, {"ts_created", 1}, {"file_name", "a"}, {"file_size", "1"}}};
        });
        QTest::newRow("links as an object") << withNote([](QJsonObject &n) { n["links"] = QJsonObject(); });
        QJsonObject a = answerJson();
        a["notes_authors"] = QJsonArray{QJsonObject{{"id_user", "u"}, {"name", "N"}}};
        QTest::newRow("author without ava") << bytes(a);
        a = answerJson();
        a["ts_sync"] = "1";
        QTest::newRow("ts_sync as a string") << bytes(a);
        a = answerJson();
        a["notes_deleted"] = QJsonArray{"a"};
        QTest::newRow("notes_deleted as an array") << bytes(a);
        a = answerJson();
        a["notes_storage_positions_updated"] = QJsonArray{QJsonObject{{"id_post", "x"}}};
        QTest::newRow("position without storage_position") << bytes(a);
        QTest::newRow("error_code as a fraction") << QByteArray(R"({"error_code":2.5})");
        // This number is 2^64, which does not fit in a qint64.
        QTest::newRow("ts_sync beyond 64 bits") << QByteArray(R"({"ts_sync":18446744073709551616})");
        // An empty body, non-JSON text and a top-level array are all rejected in the same way as
        // bad members.
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("an array") << QByteArray("[]");
    }
    void rejectsTheWholeAnswer()
    {
        QFETCH(QByteArray, json);
        const JsonResult<RespSyncedNotes> decoded = readAnswer(json);
        QVERIFY(!decoded.value);
        QVERIFY(decoded.error);
        // Every rejection reports the decoding domain, so callers can tell a bad answer apart from
        // a transport failure.
        QCOMPARE(decoded.error->domain, NetError::Domain::decoding);
    }

    // Bytes no JSON parser may take, and a note made wrong far into a long answer.
    void rejectsMalformedBytes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("invalid UTF-8 in a title")
            << withNote([](QJsonObject &n) { n["title"] = "@@"; }).replace("@@", "\xC3\x28");
        // Anything after the document fails the read, whether it follows a NUL byte or is a second
        // document.
        QTest::newRow("text after a NUL byte") << bytes(answerJson()) + QByteArray(1, '\0') + "{}";
        QTest::newRow("a second document") << bytes(answerJson()) + " {}";
        QTest::newRow("cut short") << bytes(answerJson()).chopped(3);
        QTest::newRow("nested too deep in an ignored member")
            << QByteArray(R"({"ts_sync":1,"extra":)") + QByteArray(1100, '[') + QByteArray(1100, ']') + "}";
        QByteArray late = answerOfNotes(450);
        // Only note n440 changes kind. The read still fails as a whole, so every note is checked
        // before any can be handed out.
        late.replace(R"("id_post":"n440")", R"("id_post":440)");
        QTest::newRow("note 440 of 450 with a number for its id") << late;
    }
    void rejectsMalformedBytes()
    {
        QFETCH(QByteArray, json);
        // SyncAnswer::read is called directly here, which shows the failure comes from read itself
        // and not later from readNotes.
        const JsonResult<SyncAnswer> read = SyncAnswer::read(json);
        QVERIFY(!read.value);
        QVERIFY(read.error);
        QCOMPARE(read.error->domain, NetError::Domain::decoding);
    }

    void ignoredMembersMayNestDeeplyAndHoldAnything()
    {
        // The ignored members x and y contain decoys named notes_updated and ts_sync with wrong
        // kinds. Only the top-level members count.
        const QByteArray json = R"({"x":{"notes_updated":5,"a":[[{"b":null}],true,1.5,"s"]},"ts_sync":7,)"
                                R"("notes_updated":[],"y":[1,{"ts_sync":"no"}]})";
        const JsonResult<RespSyncedNotes> decoded = readAnswer(json);
        QVERIFY2(decoded.value, qPrintable(decoded.error ? decoded.error->description : QString()));
        QCOMPARE(decoded.value->tsSync, std::optional<qint64>(7));
        QVERIFY(decoded.value->syncNotesUpdated && decoded.value->syncNotesUpdated->isEmpty());
    }

    // Of a member given twice, the last counts, "notes_updated" included.
    void theLastOfARepeatedMemberCounts()
    {
        const QByteArray json = R"({"ts_sync":1,"notes_updated":[)" + bytes(noteJson("first")) +
                                R"(],"ts_sync":2,"notes_updated":[)" + bytes(noteJson("second")) + "]}";
        const JsonResult<SyncAnswer> read = SyncAnswer::read(json);
        QVERIFY(read.value);
        QCOMPARE(read.value->head().tsSync, std::optional<qint64>(2));
        QCOMPARE(read.value->noteCount(), 1);
        QCOMPARE(idsOf(*read.value->toRecord().syncNotesUpdated), QStringList{"second"});

        const JsonResult<SyncAnswer> nulled =
            SyncAnswer::read(R"({"notes_updated":[)" + bytes(noteJson("a")) + R"(],"notes_updated":null})");
        QVERIFY(nulled.value);
        QVERIFY(!nulled.value->hasNotes());
        QVERIFY(!nulled.value->toRecord().syncNotesUpdated);
    }

    // The notes come in document order, a slice at a time (of a number of
    // notes, or of their texts' characters), from memory or from the file the
    // answer arrived in; the caller may stop early.
    void handsTheNotesOverInSlices_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("memory") << false;
        QTest::newRow("file") << true;
    }
    void handsTheNotesOverInSlices()
    {
        QFETCH(bool, fromFile);
        const QByteArray json = answerOfNotes(7);
        // The file row writes the same bytes into a temporary folder and reads them through
        // DownloadedFile. Both rows then expect identical results.
        QTemporaryDir folder;
        JsonResult<SyncAnswer> read;
        if (fromFile) {
            const QString path = folder.filePath("answer.json");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(json);
            file.close();
            read = SyncAnswer::read(DownloadedFile(path));
        } else {
            read = SyncAnswer::read(json);
        }
        QVERIFY(read.value);
        const SyncAnswer &answer = *read.value;
        QVERIFY(answer.hasNotes());
        QCOMPARE(answer.noteCount(), 7);
        // head() carries the other members but no note list. The notes are reached only through
        // readNotes or toRecord.
        QVERIFY(!answer.head().syncNotesUpdated);

        QList<QStringList> slices;
        // With at most 3 notes per slice, the 7 notes arrive as 3, 3 and 1.
        QVERIFY(answer.readNotes(3, [&](QList<SyncNotes> &&slice) {
            slices << idsOf(slice);
            return true;
        }));
        QCOMPARE(slices, (QList<QStringList>{{"n0", "n1", "n2"}, {"n3", "n4", "n5"}, {"n6"}}));
        // Bounded by their texts too (two characters a note here).
        slices.clear();
        // The third argument bounds the text characters per slice. Each note's title "t" and
        // comment "c" add up to 2, so a limit of 4 allows two notes. That gives slices of 2, 2, 2
        // and 1, even though the count limit of 3 would allow more.
        QVERIFY(answer.readNotes(
            3,
            [&](QList<SyncNotes> &&slice) {
                slices << idsOf(slice);
                return true;
            },
            4));
        QCOMPARE(slices, (QList<QStringList>{{"n0", "n1"}, {"n2", "n3"}, {"n4", "n5"}, {"n6"}}));
        // The answer can be read again after readNotes, and toRecord still yields all seven notes
        // with their files.
        QCOMPARE(*answer.toRecord().syncNotesUpdated->at(6).files, (QList<SyncNoteFiles>{{"f1", 6, "x.png", 12}}));

        int handed = 0;
        // The callback returns false for the second slice. readNotes then returns false and makes
        // no third call, even though 7 notes at 2 per slice would fill 4 slices.
        QVERIFY(!answer.readNotes(2, [&](QList<SyncNotes> &&) { return ++handed < 2; }));
        QCOMPARE(handed, 2);
    }
};

TSY_TEST_MAIN(TestSyncWire)
#include "tst_syncwire.moc"
