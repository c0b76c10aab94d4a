/*
 * Produces a first sync's notes, both as objects and as the service's JSON answer, from fixed
 * seeds so that a given count always yields the same output. benchSyncNote turns a randomNote row
 * into a SyncNotes with a private comment, two links and one file. The JSON writers build the
 * answer's outer object by hand and append one encoded note at a time.
 */
#include "BenchSyncAnswer.h"

#include "BenchText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace tsy::bench
{

namespace
{

SyncNotes benchSyncNote(QRandomGenerator &rng, int i)
{
    const Notes row = randomNote(rng, i);
    SyncNotes note;
    note.idPost = row.postId;
    note.tsCreated = row.tsCreated;
    note.title = row.title;
    note.comment = row.comment;
    note.tsSaved = row.tsSaved;
    note.idPostStatus = row.idPostStatus;
    // Asks for 0-199 characters; randomText finishes the word it is on, and 0 gives an empty text.
    note.privateComment = randomText(rng, int(rng.bounded(200)));
    // Indexes 0, 10, 20 and so on, one note in ten.
    note.isOnWorkroomFirstLevel = i % 10 == 0 ? 1 : 0;
    QList<SyncNoteLinks> links;
    for (int k = 0; k < 2; ++k)
        links.append({row.postId + QStringLiteral("L%1").arg(k), row.tsCreated,
                      QStringLiteral("https://example.org/") + randomText(rng, 20).trimmed().replace(' ', '/'),
                      randomText(rng, 24).trimmed()});
    note.links = links;
    note.files = QList<SyncNoteFiles>{{row.postId + QStringLiteral("F"), row.tsCreated,
                                       randomText(rng, 12).trimmed() + QStringLiteral(".png"), 1000 + i}};
    return note;
}

} // namespace

QList<SyncNotes> benchSyncNotes(int count)
{
    // Uses the same seed 7 as benchSyncAnswerJson and draws in the same order, so both give the
    // same notes for the same count.
    QRandomGenerator rng(7);
    QList<SyncNotes> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i)
        notes.append(benchSyncNote(rng, i));
    return notes;
}

QByteArray benchSyncAnswerJson(int count)
{
    // Written note by note: a document of every note at once would take
    // several times the answer's size.
    QByteArray json = R"({"ts_sync":1800000000000,"notes_deleted":"","notes_authors":[],)"
                      R"("notes_storage_positions_updated":[],"notes_updated":[)";
    QRandomGenerator rng(7);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            json += ',';
        // When encoding gives no value, value_or appends no bytes for that note.
        json += encodeJson(benchSyncNote(rng, i)).value.value_or(QByteArray());
    }
    // Closes the notes_updated array and the outer object.
    json += "]}";
    return json;
}

QByteArray giantSyncAnswerJson(int count, int titleChars, int commentChars)
{
    QByteArray json = R"({"ts_sync":1800000000000,"notes_deleted":"","notes_authors":[],)"
                      R"("notes_storage_positions_updated":[],"notes_updated":[)";
    // Seed 11 keeps the giant notes apart from the seed-7 benchmark notes.
    QRandomGenerator rng(11);
    for (int i = 0; i < count; ++i) {
        SyncNotes note = benchSyncNote(rng, i);
        // The title and comment are drawn after benchSyncNote's draws and replace the ones it
        // made.
        note.title = randomText(rng, titleChars);
        note.comment = randomText(rng, commentChars);
        if (i > 0)
            json += ',';
        json += encodeJson(note).value.value_or(QByteArray());
    }
    json += "]}";
    return json;
}

} // namespace tsy::bench
