// "/api/sync_notes" answered by the model: changes since the client's sync
// times, deletions, pin positions, authors, and the strict request reading.
#include "HttpClient.h"
#include "SyncJson.h"
#include "TestEnv.h"
#include "TestService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tsy::testservice;

namespace
{

// A full note holding every member the strict reader requires. badRequestsChangeNothing removes or
// retypes one member of it. firstSync compares the echo with this whole object, so each value must
// come back unchanged.
QJsonObject noteRecord(const QString &id, const QString &title)
{
    return QJsonObject{
        {"id_post", id},
        {"ts_created", qint64(1700000000000)},
        {"title", title},
        {"comment", "c"},
        {"is_public", 0},
        {"ts_public", 0},
        {"ts_shared", 0},
        {"ts_saved", qint64(1700000000001)},
        {"id_post_status", 1},
        {"private_comment", ""},
        {"id_parent", ""},
        {"is_on_workroom_1st_lvl", 1},
        {"is_on_channel_1st_lvl", 0},
        {"links", QJsonArray{QJsonObject{
                      {"id_link", id + "_L"}, {"ts_created", 5}, {"link_url", "https://e.org"}, {"link_title", "e"}}}},
        {"files", QJsonArray{}}};
}

} // namespace

// The service and model are rebuilt in init, so each slot starts with no notes and a sync time of
// 0.
class TestNotes : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestService> service;
    Account account;
    QString token;

    // Posts compact JSON with the token. On an unexpected status it logs the body and returns an
    // empty object, so later checks fail on missing values.
    QJsonObject sync(const QJsonObject &body, long expectedStatus = 200)
    {
        const HttpResult r = postJson(*service, QStringLiteral("/api/sync_notes"),
                                      QJsonDocument(body).toJson(QJsonDocument::Compact), token);
        if (r.status != expectedStatus)
            qWarning() << "status" << r.status << r.body;
        return r.status == expectedStatus ? QJsonDocument::fromJson(r.body).object() : QJsonObject();
    }

  private Q_SLOTS:
    void init()
    {
        service = std::make_unique<TestService>(); // a fresh model for every test
        QVERIFY(service->start());
        account = service->model().createAccount(QStringLiteral("n@example.com"), QStringLiteral("pw"));
        token = service->model().signIn(account.userId);
    }

    void firstSyncStoresAndEchoesWithAuthors()
    {
        const QString id = account.userId + QStringLiteral("_aaaaaaaaaa");
        const QJsonObject answer = sync(syncRequestJson(0, {}, {noteRecord(id, "one")}));
        // A first sync from 0 with one note returns a positive ts_sync, an empty deletion string,
        // the unchanged note and its author.
        QVERIFY(answer.value("ts_sync").toInteger() > 0);
        QCOMPARE(answer.value("notes_deleted").toString(), QString());
        const QJsonArray notes = answer.value("notes_updated").toArray();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.at(0).toObject(), noteRecord(id, "one"));
        const QJsonArray authors = answer.value("notes_authors").toArray();
        QCOMPARE(authors.size(), 1);
        QCOMPARE(authors.at(0).toObject().value("id_user").toString(), account.userId);
        QCOMPARE(authors.at(0).toObject().value("ava").toString(), account.ava);
        QCOMPARE(service->model().notes(account.userId).size(), 1);
        // The model's sync time equals the ts_sync that was returned.
        QCOMPARE(service->model().syncTime(), answer.value("ts_sync").toInteger());
    }

    void onlyChangesSincePreviousComeBack()
    {
        const QString a = account.userId + QStringLiteral("_aaaaaaaaaa");
        const QString b = account.userId + QStringLiteral("_bbbbbbbbbb");
        const qint64 t1 = sync(syncRequestJson(0, {}, {noteRecord(a, "a")})).value("ts_sync").toInteger();
        // Syncing again from t1 with nothing changed returns t1 itself and no notes.
        QJsonObject answer = sync(syncRequestJson(t1));
        QCOMPARE(answer.value("notes_updated").toArray().size(), 0);
        QCOMPARE(answer.value("ts_sync").toInteger(), t1);

        // Another client of the user changes b and deletes a.
        QVERIFY(service->model().putNote(account.userId, noteRecord(b, "b")));
        service->model().deleteNote(a);
        answer = sync(syncRequestJson(t1));
        const qint64 t2 = answer.value("ts_sync").toInteger();
        // The change moves the clock, so t2 > t1; b comes back and a is listed as deleted.
        QVERIFY(t2 > t1);
        QCOMPARE(answer.value("notes_updated").toArray().size(), 1);
        QCOMPARE(answer.value("notes_updated").toArray().at(0).toObject().value("id_post").toString(), b);
        QCOMPARE(answer.value("notes_deleted").toString(), a);
        // From scratch: everything alive, every deletion.
        answer = sync(syncRequestJson(0));
        QCOMPARE(answer.value("notes_updated").toArray().size(), 1);
        QCOMPARE(answer.value("notes_deleted").toString(), a);
        // From t2 nothing has been deleted since, so the string is empty.
        QCOMPARE(sync(syncRequestJson(t2)).value("notes_deleted").toString(), QString());
    }

    void clientDeletionsAndPositions()
    {
        const QString a = account.userId + QStringLiteral("_aaaaaaaaaa");
        const QString b = account.userId + QStringLiteral("_bbbbbbbbbb");
        const qint64 t1 =
            sync(syncRequestJson(0, {}, {noteRecord(a, "a"), noteRecord(b, "b")})).value("ts_sync").toInteger();
        // Client deletions are a comma-separated id string. The unknown id does not make the
        // request fail, and a is still deleted.
        QJsonObject answer = sync(syncRequestJson(t1, a + QStringLiteral(",unknown"), {},
                                                  {QJsonObject{{"id_post", b}, {"storage_position", 2}}}));
        QVERIFY(service->model().note(a)->deleted);
        QCOMPARE(service->model().note(b)->storagePosition, 2);
        const QJsonArray positions = answer.value("notes_storage_positions_updated").toArray();
        QCOMPARE(positions.size(), 1);
        QCOMPARE(positions.at(0).toObject().value("storage_position").toInt(), 2);
        // Positions follow their own previous time.
        const qint64 t2 = answer.value("ts_sync").toInteger();
        // The fifth argument is the previous time for positions alone: with 0 there, the position
        // set at t2 comes back; with t2 there, nothing does.
        QCOMPARE(sync(syncRequestJson(t2, {}, {}, {}, 0)).value("notes_storage_positions_updated").toArray().size(), 1);
        QCOMPARE(sync(syncRequestJson(0, {}, {}, {}, t2)).value("notes_storage_positions_updated").toArray().size(), 0);
        // A note deleted for good does not come back through an old update.
        sync(syncRequestJson(t2, {}, {noteRecord(a, "stale")}));
        QVERIFY(service->model().note(a)->deleted);
    }

    void anotherUsersNoteIsNotOverwritten()
    {
        const auto other = service->model().createAccount(QStringLiteral("o@example.com"), QStringLiteral("pw"));
        const QString id = other.userId + QStringLiteral("_cccccccccc");
        // The note is owned by another account, and this user both updates and deletes it.
        QVERIFY(service->model().putNote(other.userId, noteRecord(id, "theirs")));
        sync(syncRequestJson(0, id, {noteRecord(id, "mine")}));
        // The title is unchanged and the note is not deleted, so neither change by the wrong user
        // took effect.
        QCOMPARE(service->model().note(id)->record.value("title").toString(), QStringLiteral("theirs"));
        QVERIFY(!service->model().note(id)->deleted);
    }

    void badRequestsChangeNothing_data()
    {
        // A member with a leading "@" names a top-level body member to drop; any other names a
        // note member. An undefined value means remove it.
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("note without private_comment") << "private_comment" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("is_public as text") << "is_public" << QJsonValue("1");
        // 40000 lies outside the int16 range −32768 to 32767, and 1.5 below is not an integer.
        QTest::newRow("id_post_status out of int16") << "id_post_status" << QJsonValue(40000);
        QTest::newRow("ts_saved fraction") << "ts_saved" << QJsonValue(1.5);
        QTest::newRow("null title") << "title" << QJsonValue(QJsonValue::Null);
        QTest::newRow("links as object") << "links" << QJsonValue(QJsonObject());
        QTest::newRow("no clients_notes_deleted") << "@clients_notes_deleted" << QJsonValue(QJsonValue::Undefined);
    }
    void badRequestsChangeNothing()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QJsonObject note = noteRecord(account.userId + QStringLiteral("_dddddddddd"), "d");
        QJsonObject body = syncRequestJson(0, {}, {});
        if (member.startsWith(QLatin1Char('@'))) {
            body.remove(member.mid(1));
        } else {
            if (value.isUndefined())
                note.remove(member);
            else
                note.insert(member, value);
        }
        // The note is inserted after the edit, so the row that drops a top-level member still
        // sends a valid note.
        body.insert("clients_notes_updated", QJsonArray{note});
        const QJsonObject answer = sync(body, 400);
        // Error 8 with no notes stored and a sync time still 0: the request is refused as a whole
        // before anything changes.
        QCOMPARE(answer.value("error_code").toInt(), 8);
        QVERIFY(service->model().notes(account.userId).isEmpty());
        QCOMPARE(service->model().syncTime(), 0);
    }

    void withoutSessionRefused()
    {
        const HttpResult r = postJson(*service, QStringLiteral("/api/sync_notes"),
                                      QJsonDocument(syncRequestJson(0)).toJson(), QStringLiteral("nope"));
        // An unknown token is refused with 401 before the body is read.
        QCOMPARE(r.status, 401L);
    }
};

TSY_TEST_MAIN(TestNotes)
#include "tst_notes.moc"
