/*
 * Builds the parts of one sync request from the local change-marker tables and records, in the
 * caller's MarkerSnapshot, which marker rows were read. Each public function reads its marker
 * table on the background context and stores the row ids and the highest id through recordRows. It
 * then reads the marked notes and shapes them into wire records. A read failure is reported where
 * it happens and fails the whole part rather than shortening it, so no marker is settled for a
 * note the request left out.
 */
#include "CollectLocalChanges.h"

#include "SyncSupport.h"
#include "platform/Log.h"
#include "store/Entities.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace tsy
{

namespace
{

// Overwrites the snapshot's fields instead of appending to them. Row ids 4, 9, 7 give ids [4, 9,
// 7] and a max of 9; no rows give an empty list and a max of 0.
template <class Marker> void recordRows(const QList<Marker> &rows, QList<qint64> &ids, qint64 &max)
{
    ids.clear();
    max = 0;
    for (const Marker &row : rows) {
        ids.append(row.rowId);
        max = std::max(max, row.rowId);
    }
}

// The marked postIds, each once, in marker order.
template <class Marker> QStringList distinctPostIds(const QList<Marker> &rows)
{
    // Markers naming "a", "b", "a" give ["a", "b"], so each note is read and sent once.
    QStringList ids;
    QSet<QString> seen;
    for (const Marker &row : rows) {
        if (!seen.contains(row.postId)) {
            seen.insert(row.postId);
            ids.append(row.postId);
        }
    }
    return ids;
}

SyncNotes toSyncNote(const Notes &note)
{
    SyncNotes record;
    record.idPost = note.postId;
    record.tsCreated = note.tsCreated;
    record.title = note.title;
    record.comment = note.comment;
    record.isPublic = note.isPublic;
    record.tsPublic = note.tsPublic;
    record.tsShared = note.tsShared;
    record.tsSaved = note.tsSaved;
    record.idPostStatus = note.idPostStatus;
    record.privateComment = note.privateComment;
    record.idParent = note.idParent;
    record.isOnWorkroomFirstLevel = note.isOnWorkroomFirstLevel;
    record.isOnChannelFirstLevel = note.isOnChannelFirstLevel;
    // Both lists are set here, even when empty, because the loops below append to them through
    // `->`, and a note without attachments still sends both lists.
    record.links = QList<SyncNoteLinks>();
    record.files = QList<SyncNoteFiles>();
    return record;
}

QString describeFile(const Files &file)
{
    return QStringLiteral("Files{fileId: %1, fileName: %2, postId: %3, storageId: \"%4\", fileTmpPath: %5}")
        .arg(file.fileId, file.fileName, file.postId, file.storageId, file.fileTmpPath);
}

} // namespace

std::optional<QString> collectDeletedPostIds(MarkerSnapshot &snapshot)
{
    return onBackground([&snapshot](StoreContext &context) -> std::optional<QString> {
        // Sorted by postId but not deduplicated. Rows "b", "a", "b" give "a,b,b", and no rows give
        // "".
        const auto rows = context.fetch<SyncDeleted>({}, {ascending("postId")});
        if (!rows) {
            reportReadFailure(rows.error(), "ServiceSyncNotes(_:_:)", __LINE__);
            return std::nullopt;
        }
        recordRows(rows.value(), snapshot.syncDeletedRows, snapshot.syncDeletedMax);
        QStringList ids;
        for (const SyncDeleted &row : rows.value())
            ids.append(row.postId);
        return ids.join(QLatin1Char(','));
    });
}

namespace
{
constexpr const char notesSignature[] = "getSyncedNotesWithDataOnSync()";
}

Result<QList<SyncNotes>> getSyncedNotesWithDataOnSync(MarkerSnapshot &snapshot)
{
    constexpr const char *signature = notesSignature;

    // collectUpdatedPostIds: every marker, repeats included.
    const auto markers = onBackground([](StoreContext &context) { return context.fetch<SyncUpdated>(); });
    // Returning here skips recordRows, so the snapshot keeps whatever its update fields held
    // before.
    if (!markers) {
        reportReadFailure(markers.error(), signature, __LINE__);
        return TsyError::undefined;
    }
    recordRows(markers.value(), snapshot.syncUpdatedRows, snapshot.syncUpdatedMax);
    const QStringList postIds = distinctPostIds(markers.value());
    // With no markers, no note is read and the request carries an empty list.
    if (postIds.isEmpty())
        return QList<SyncNotes>();

    // The notes, their attachments and their links. A note whose read fails
    // would otherwise be missing from the request while its markers are
    // settled by the answer, so a failed read fails the run.
    struct Data {
        QList<Notes> notes;
        QList<Files> files;
        QList<Links> links;
    };
    // All three reads run in one block; the first one that fails ends the block with nullopt, and
    // the run fails as `undefined`.
    const auto data = onBackground([&postIds](StoreContext &context) -> std::optional<Data> {
        auto notes = context.fetch<Notes>(Predicate::in("postId", postIds));
        if (!notes) {
            reportStoreError(notes.error(), notesSignature, __LINE__);
            return std::nullopt;
        }
        auto files = context.fetch<Files>(Predicate::in("postId", postIds));
        if (!files) {
            reportStoreError(files.error(), notesSignature, __LINE__);
            return std::nullopt;
        }
        auto links = context.fetch<Links>(Predicate::in("postId", postIds));
        if (!links) {
            reportReadFailure(links.error(), notesSignature, __LINE__);
            return std::nullopt;
        }
        return Data{std::move(notes.value()), std::move(files.value()), std::move(links.value())};
    });
    if (!data)
        return TsyError::undefined;

    // Every attachment of a sent note must be on the service already: the
    // uploads ran earlier in this run.
    for (const Files &file : data->files) {
        // A single attachment that is not on the service fails the whole list, and that file is
        // logged to show which one.
        if (file.storageId != QLatin1String("s3")) {
            qCDebug(lcMain, "%s", qUtf8Printable(describeFile(file)));
            return TsyError::hasUnUploadedFiles;
        }
    }

    QList<SyncNotes> records;
    records.reserve(data->notes.size());
    // Maps each postId to its record's index so files and links can be attached in one pass. A
    // marked postId with no Notes row gets no record, and its files and links are skipped.
    QHash<QString, qsizetype> indexOfNote;
    for (const Notes &note : data->notes) {
        indexOfNote.insert(note.postId, records.size());
        records.append(toSyncNote(note));
    }
    for (const Files &file : data->files) {
        if (const auto it = indexOfNote.constFind(file.postId); it != indexOfNote.cend())
            records[*it].files->append({file.fileId, file.tsCreated, file.fileName, file.fileSize});
    }
    for (const Links &link : data->links) {
        if (const auto it = indexOfNote.constFind(link.postId); it != indexOfNote.cend())
            records[*it].links->append({link.linkId, link.tsCreated, link.linkUrl, link.title});
    }
    return records;
}

Result<QList<SyncNoteStoragePosition>> getStoragePositionsUpdatedForSync(MarkerSnapshot &snapshot)
{
    const auto markers =
        onBackground([](StoreContext &context) { return context.fetch<SyncStoragePositionsUpdated>(); });
    if (!markers) {
        reportReadFailure(markers.error(), "getSyncedNotesStoragePositionsUpdatedOnSync()", __LINE__);
        return TsyError::undefined;
    }
    recordRows(markers.value(), snapshot.storagePositionRows, snapshot.storagePositionMax);
    const QStringList postIds = distinctPostIds(markers.value());
    if (postIds.isEmpty())
        return QList<SyncNoteStoragePosition>();

    const auto notes = onBackground(
        [&postIds](StoreContext &context) { return context.fetch<Notes>(Predicate::in("postId", postIds)); });
    if (!notes) {
        reportStoreError(notes.error(), "getStoragePositionsUpdatedForSync()", __LINE__);
        return TsyError::undefined;
    }
    QList<SyncNoteStoragePosition> positions;
    positions.reserve(notes.value().size());
    // One entry per Notes row found. A marked note that no longer exists contributes nothing,
    // though its markers were still recorded in the snapshot.
    for (const Notes &note : notes.value())
        positions.append({note.postId, note.storagePosition});
    return positions;
}

} // namespace tsy
