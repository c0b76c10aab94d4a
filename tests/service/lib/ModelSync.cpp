// Note synchronisation in the model: "/api/sync_notes" and the test's note access.
#include "Model.h"
#include "Wire.h"

#include <QDateTime>
#include <QJsonArray>
#include <set>

namespace tsy::testservice
{

namespace
{

// Reads one note of "clients_notes_updated" strictly and returns it with the
// service's own members only; absent "links" or "files" become empty lists.
bool readNote(const QJsonObject &in, int index, QJsonObject &out, QString *error)
{
    // Each label passed to JsonReader names the spot in the request, so an error message points to
    // the exact note, e.g. "clients_notes_updated[2]".
    JsonReader r(in, QStringLiteral("clients_notes_updated[%1]").arg(index));
    QString idPost, title, comment, privateComment, idParent;
    qint64 tsCreated = 0, isPublic = 0, tsPublic = 0, tsShared = 0, tsSaved = 0, status = 0, workroom = 0, channel = 0;
    QJsonArray links, files;
    bool hasLinks = false, hasFiles = false;
    // Members are read in a fixed order and the && chain stops at the first one that is missing or
    // has the wrong type, so only the first problem is reported; only "links" and "files" may be
    // absent.
    const bool ok = r.string("id_post", idPost) && r.integer("ts_created", tsCreated) && r.string("title", title) &&
                    r.string("comment", comment) && r.int16("is_public", isPublic) &&
                    r.integer("ts_public", tsPublic) && r.integer("ts_shared", tsShared) &&
                    r.integer("ts_saved", tsSaved) && r.int16("id_post_status", status) &&
                    r.string("private_comment", privateComment) && r.string("id_parent", idParent) &&
                    r.int16("is_on_workroom_1st_lvl", workroom) && r.int16("is_on_channel_1st_lvl", channel) &&
                    r.optionalArray("links", links, hasLinks) && r.optionalArray("files", files, hasFiles);
    if (!ok) {
        *error = r.error();
        return false;
    }
    // A note must have a non-empty id, because the id is the key under which syncNotes and
    // putNotes store it.
    if (idPost.isEmpty()) {
        *error = QStringLiteral("clients_notes_updated[%1]: \"id_post\" is empty").arg(index);
        return false;
    }
    QJsonArray outLinks;
    for (int i = 0; i < links.size(); ++i) {
        // A non-object entry turns into an empty object here, and the isObject check below rejects
        // it before any member is read, which leaves the reader's error empty and selects the "not
        // an object" message.
        JsonReader lr(links.at(i).toObject(), QStringLiteral("clients_notes_updated[%1].links[%2]").arg(index).arg(i));
        QString id, url, linkTitle;
        qint64 ts = 0;
        if (!links.at(i).isObject() || !lr.string("id_link", id) || !lr.integer("ts_created", ts) ||
            !lr.string("link_url", url) || !lr.string("link_title", linkTitle)) {
            *error = lr.error().isEmpty() ? QStringLiteral("a link is not an object") : lr.error();
            return false;
        }
        // Each link is rebuilt from its four known members, so extra members sent by the client
        // are dropped and never echoed back.
        outLinks.append(QJsonObject{{QStringLiteral("id_link"), id},
                                    {QStringLiteral("ts_created"), ts},
                                    {QStringLiteral("link_url"), url},
                                    {QStringLiteral("link_title"), linkTitle}});
    }
    QJsonArray outFiles;
    for (int i = 0; i < files.size(); ++i) {
        JsonReader fr(files.at(i).toObject(), QStringLiteral("clients_notes_updated[%1].files[%2]").arg(index).arg(i));
        QString id, name;
        qint64 ts = 0, size = 0;
        if (!files.at(i).isObject() || !fr.string("id_file", id) || !fr.integer("ts_created", ts) ||
            !fr.string("file_name", name) || !fr.integer("file_size", size)) {
            *error = fr.error().isEmpty() ? QStringLiteral("a file is not an object") : fr.error();
            return false;
        }
        // Files are rebuilt the same way as links, keeping only id, creation time, name and size.
        outFiles.append(QJsonObject{{QStringLiteral("id_file"), id},
                                    {QStringLiteral("ts_created"), ts},
                                    {QStringLiteral("file_name"), name},
                                    {QStringLiteral("file_size"), size}});
    }
    // The stored record holds exactly these members, whatever else the input had, so what later
    // syncs return is always in this normalized shape.
    out = QJsonObject{{QStringLiteral("id_post"), idPost},
                      {QStringLiteral("ts_created"), tsCreated},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("comment"), comment},
                      {QStringLiteral("is_public"), isPublic},
                      {QStringLiteral("ts_public"), tsPublic},
                      {QStringLiteral("ts_shared"), tsShared},
                      {QStringLiteral("ts_saved"), tsSaved},
                      {QStringLiteral("id_post_status"), status},
                      {QStringLiteral("private_comment"), privateComment},
                      {QStringLiteral("id_parent"), idParent},
                      {QStringLiteral("is_on_workroom_1st_lvl"), workroom},
                      {QStringLiteral("is_on_channel_1st_lvl"), channel},
                      {QStringLiteral("links"), outLinks},
                      {QStringLiteral("files"), outFiles}};
    return true;
}

} // namespace

qint64 Model::nextSyncTime()
{
    // Returns the current time in milliseconds, but always strictly above the last value handed
    // out: if the clock reads 1000 and lastSyncTime_ is already 1000, the result is 1001, so two
    // changes never share a version.
    lastSyncTime_ = std::max(QDateTime::currentMSecsSinceEpoch(), lastSyncTime_ + 1);
    return lastSyncTime_;
}

void Model::notifyNotesLocked(const QString &userId, const QString &exceptToken, QList<Push> &pushes)
{
    // Queues the push for the caller to deliver later; exceptToken names the connection that
    // should not get it, and an empty one excludes no connection.
    pushes.append({userId, exceptToken, QStringLiteral("sync_notes")});
}

Answer Model::syncNotes(const QString &userId, const QString &token, const QJsonObject &body, QList<Push> &pushes)
{
    // Read the whole request first: a bad request changes nothing.
    JsonReader r(body);
    qint64 tsPrevious = 0, tsPositionsPrevious = 0;
    QString deletedText;
    QJsonArray updated, positions;
    // Every top-level member is required; "clients_notes_deleted" is a comma-separated string of
    // ids, not an array.
    if (!r.integer("ts_sync_previous", tsPrevious) || !r.string("clients_notes_deleted", deletedText) ||
        !r.array("clients_notes_updated", updated) ||
        !r.integer("ts_sync_storage_position_previous", tsPositionsPrevious) ||
        !r.array("clients_notes_storage_positions_updated", positions))
        return errorAnswer(400, codes::invalidInput, r.error());
    // Notes are validated and normalized into a separate list so that a bad note at any index
    // returns 400 before notes_ is touched.
    QList<QJsonObject> notes;
    for (int i = 0; i < updated.size(); ++i) {
        QJsonObject note;
        QString error;
        if (!updated.at(i).isObject())
            return errorAnswer(400, codes::invalidInput,
                               QStringLiteral("clients_notes_updated[%1] is not an object").arg(i));
        if (!readNote(updated.at(i).toObject(), i, note, &error))
            return errorAnswer(400, codes::invalidInput, error);
        notes.append(note);
    }
    QList<QPair<QString, qint64>> positionList;
    for (int i = 0; i < positions.size(); ++i) {
        // Same pattern as links in readNote: a non-object entry is read as an empty object and
        // reported by the isObject check.
        JsonReader pr(positions.at(i).toObject(), QStringLiteral("clients_notes_storage_positions_updated[%1]").arg(i));
        QString id;
        qint64 position = 0;
        if (!positions.at(i).isObject() || !pr.string("id_post", id) || !pr.integer("storage_position", position))
            return errorAnswer(400, codes::invalidInput,
                               pr.error().isEmpty() ? QStringLiteral("a position is not an object") : pr.error());
        positionList.append({id, position});
    }

    // Apply: deletions, then notes, then positions, all at one new sync time.
    bool changed = false;
    qint64 ts = 0;
    // Takes one sync time lazily on the first real change and reuses it for every later change in
    // this request, so a request that changes nothing does not advance lastSyncTime_ and does not
    // trigger a push.
    const auto stamp = [&] {
        if (!ts)
            ts = nextSyncTime();
        changed = true;
        return ts;
    };
    // Empty segments are skipped, so "a,,b" deletes "a" and "b"; unknown, foreign or already
    // deleted ids are ignored without taking a stamp.
    for (const QString &id : deletedText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto it = notes_.find(id);
        if (it == notes_.end() || it->second.ownerId != userId || it->second.deleted)
            continue;
        it->second.deleted = true;
        it->second.deletedVersion = stamp();
    }
    // Deletions run first, so a note both deleted and updated in the same request stays deleted,
    // because the update loop skips deleted notes.
    for (const QJsonObject &record : notes) {
        const QString id = record.value(QStringLiteral("id_post")).toString();
        auto it = notes_.find(id);
        // A deleted note keeps its entry with the deleted flag, so its id can never be written
        // again through sync.
        if (it != notes_.end() && (it->second.ownerId != userId || it->second.deleted))
            continue; // another user's note, or one deleted for good
        // operator[] creates the entry for a new id; for an existing note the whole record is
        // replaced, not merged.
        StoredNote &stored = notes_[id];
        stored.ownerId = userId;
        stored.record = record;
        stored.version = stamp();
    }
    // Positions run after notes, so a note created in this same request can already receive its
    // position.
    for (const auto &[id, position] : positionList) {
        const auto it = notes_.find(id);
        if (it == notes_.end() || it->second.ownerId != userId || it->second.deleted)
            continue;
        it->second.storagePosition = position;
        it->second.positionVersion = stamp();
    }
    // If nothing changed, the answer carries the last sync time handed out by any earlier change;
    // only when none was ever handed out is a new one taken here.
    const qint64 tsSync = lastSyncTime_ ? lastSyncTime_ : nextSyncTime();

    // Answer with everything changed since the client's previous sync times.
    QJsonArray notesUpdated, positionsUpdated, authors;
    QStringList deleted;
    std::set<QString> authorIds;
    // Comparing each version with the client's previous times sends only what is newer: a note
    // saved at 5000 is sent to a client whose "ts_sync_previous" is 4999 but not to one whose
    // value is 5000.
    for (const auto &[id, stored] : notes_) {
        if (stored.ownerId != userId)
            continue;
        if (stored.deleted) {
            // Deleted notes appear only as ids in "notes_deleted" and are never sent in
            // "notes_updated" or "notes_storage_positions_updated".
            if (stored.deletedVersion > tsPrevious)
                deleted.append(id);
            continue;
        }
        if (stored.version > tsPrevious) {
            notesUpdated.append(stored.record);
            // Only notes owned by userId reach this point, so authorIds holds at most the
            // requesting user.
            authorIds.insert(stored.ownerId);
        }
        if (stored.positionVersion > tsPositionsPrevious)
            positionsUpdated.append(QJsonObject{{QStringLiteral("id_post"), id},
                                                {QStringLiteral("storage_position"), stored.storagePosition}});
    }
    for (const QString &id : authorIds) {
        const auto account = accounts_.find(id);
        if (account != accounts_.end())
            authors.append(QJsonObject{{QStringLiteral("id_user"), id},
                                       {QStringLiteral("name"), account->second.name},
                                       {QStringLiteral("ava"), account->second.ava}});
    }
    // With pushesToSender_ on, an empty token is passed instead of the sender's, so the sending
    // connection is not left out of the push.
    if (changed)
        notifyNotesLocked(userId, pushesToSender_ ? QString() : token, pushes);
    return jsonAnswer(200, QJsonObject{{QStringLiteral("ts_sync"), tsSync},
                                       {QStringLiteral("notes_deleted"), deleted.join(QLatin1Char(','))},
                                       {QStringLiteral("notes_updated"), notesUpdated},
                                       {QStringLiteral("notes_authors"), authors},
                                       {QStringLiteral("notes_storage_positions_updated"), positionsUpdated}});
}

// The test's access to notes ------------------------------------------------------

QList<QJsonObject> Model::notes(const QString &userId) const
{
    std::lock_guard lock(mutex_);
    QList<QJsonObject> out;
    for (const auto &[id, stored] : notes_)
        if (stored.ownerId == userId && !stored.deleted)
            out.append(stored.record);
    return out;
}

std::optional<StoredNote> Model::note(const QString &postId) const
{
    std::lock_guard lock(mutex_);
    const auto it = notes_.find(postId);
    if (it == notes_.end())
        return std::nullopt;
    return it->second;
}

bool Model::putNote(const QString &userId, const QJsonObject &record)
{
    return putNotes(userId, {record});
}

bool Model::putNotes(const QString &userId, const QList<QJsonObject> &records)
{
    QList<Push> pushes;
    decltype(push_) push;
    {
        std::lock_guard lock(mutex_);
        // Records are normalized first, and any invalid one returns false before notes_ changes;
        // the index given to readNote is always 0, so error labels do not identify the record.
        QList<QJsonObject> normalized(records.size());
        QString error;
        for (qsizetype i = 0; i < records.size(); ++i)
            if (!readNote(records.at(i), 0, normalized[i], &error))
                return false;
        for (const QJsonObject &record : std::as_const(normalized)) {
            // Unlike syncNotes, this overwrites any note, including another user's or a deleted
            // one, clears the deleted flag and gives each record its own new version.
            StoredNote &stored = notes_[record.value(QStringLiteral("id_post")).toString()];
            stored.ownerId = userId;
            stored.record = record;
            stored.deleted = false;
            stored.version = nextSyncTime();
        }
        // A push is queued even when the list is empty.
        notifyNotesLocked(userId, QString(), pushes);
        // push_ is copied under the lock and called after it is released, so the callback runs
        // without mutex_ held.
        push = push_;
    }
    if (push)
        for (const Push &p : pushes)
            push(p.userId, p.exceptToken, p.text);
    return true;
}

void Model::deleteNote(const QString &postId)
{
    decltype(push_) push;
    QString owner;
    {
        std::lock_guard lock(mutex_);
        const auto it = notes_.find(postId);
        // Deleting an unknown or already deleted note changes nothing and sends no push.
        if (it == notes_.end() || it->second.deleted)
            return;
        it->second.deleted = true;
        // The new deletedVersion lets the next sync report the id to clients whose previous sync
        // time is older.
        it->second.deletedVersion = nextSyncTime();
        owner = it->second.ownerId;
        push = push_;
    }
    if (push)
        push(owner, QString(), QStringLiteral("sync_notes"));
}

void Model::setStoragePosition(const QString &postId, qint64 position)
{
    decltype(push_) push;
    QString owner;
    {
        std::lock_guard lock(mutex_);
        const auto it = notes_.find(postId);
        if (it == notes_.end())
            return;
        it->second.storagePosition = position;
        // A new positionVersion makes the next sync send this position to the owner's clients even
        // though the note itself is unchanged.
        it->second.positionVersion = nextSyncTime();
        owner = it->second.ownerId;
        push = push_;
    }
    if (push)
        push(owner, QString(), QStringLiteral("sync_notes"));
}

qint64 Model::syncTime() const
{
    std::lock_guard lock(mutex_);
    // Stays 0 until the first change takes a sync time.
    return lastSyncTime_;
}

void Model::setSyncPushesToSender(bool on)
{
    std::lock_guard lock(mutex_);
    pushesToSender_ = on;
}

} // namespace tsy::testservice
