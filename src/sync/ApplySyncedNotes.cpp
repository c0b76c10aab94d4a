#include "ApplySyncedNotes.h"

#include "SyncSupport.h"
#include "store/Entities.h"
#include "store/SyncedRows.h"

#include <QSemaphore>
#include <QSet>

namespace tsy
{

namespace
{

constexpr const char insertSignature[] = "insertSyncedNotes(respSyncedNotes:reqSyncNotesDeleted:reqSyncNotesUpdated:)";

// Characters of texts whose notes are made ready for the store together:
// the texts of a group are let go (they are UTF-16, twice their size in the
// store) before the next group is made, so that a slice of giant notes
// never holds every text twice over.
constexpr qsizetype textCharsPerGroup = 4 * 1024 * 1024;

// The row of a returned note, its texts taken from it.
Notes toNoteRow(SyncNotes &&note)
{
    Notes row;
    row.postId = note.idPost;
    row.comment = std::move(note.comment);
    row.idParent = note.idParent;
    row.idPostStatus = note.idPostStatus;
    row.isOnChannelFirstLevel = note.isOnChannelFirstLevel;
    row.isOnWorkroomFirstLevel = note.isOnWorkroomFirstLevel;
    row.isPublic = note.isPublic;
    row.privateComment = std::move(note.privateComment);
    row.title = std::move(note.title);
    row.tsCreated = note.tsCreated;
    row.tsPublic = note.tsPublic;
    row.tsSaved = note.tsSaved;
    row.tsShared = note.tsShared;
    return row; // storagePosition 0 for a new note; a stored one keeps its own
}

Files toFileRow(const SyncNoteFiles &file, const QString &postId)
{
    Files row;
    row.fileId = file.idFile;
    // The service's name as it is: it goes back up with every edit, and other
    // devices rely on it. It is made a plain name only where it becomes a path.
    row.fileName = file.fileName;
    row.fileSize = file.fileSize;
    row.postId = postId;
    row.tsCreated = file.tsCreated;
    row.storageId = QStringLiteral("s3");
    row.fileTmpPath = QStringLiteral("");
    return row;
}

Links toLinkRow(const SyncNoteLinks &link, const QString &postId)
{
    Links row;
    row.linkId = link.linkId;
    row.linkUrl = link.linkUrl;
    row.postId = postId;
    row.title = link.linkTitle;
    row.tsCreated = link.tsCreated;
    return row;
}

// postIds with a marker written after the snapshot: a local change that the
// request did not carry.
template <class Marker> StoreResult<QSet<QString>> markedAfter(StoreContext &context, qint64 snapshotMax)
{
    const auto rows = context.fetch<Marker>(Predicate::greaterThan("rowid", snapshotMax));
    if (!rows)
        return rows.error();
    QSet<QString> ids;
    for (const Marker &row : rows.value())
        ids.insert(row.postId);
    return ids;
}

// A step that failed after its writes began (already reported, or with the
// store's pending error reported by the save): the save rolls back what the
// step wrote. Answers the failure the run ends with: the store's pending
// error's case, else that of the save.
TsyError failedStep(StoreContext &context)
{
    const std::optional<StoreError> failure = context.pendingFailure();
    const Status rolledBack = saveBackground();
    if (failure)
        return storeFailureCase(*failure);
    return rolledBack ? TsyError::undefined : rolledBack.error();
}

// A failed write: its error reported under this step's name, then as
// failedStep().
TsyError failedWrite(StoreContext &context, int line)
{
    if (const std::optional<StoreError> &failure = context.pendingFailure())
        reportStoreError(*failure, insertSignature, line);
    return failedStep(context);
}

// A slice of returned notes made ready for the store on the reading thread:
// their rows (in groups, see textCharsPerGroup), attachments and links with
// every value they bind.
struct SliceRows {
    QList<SyncedRowValues> notes;
    SyncedRowValues files, links;
};

// Takes the texts out of `returned`.
SliceRows sliceRows(QList<SyncNotes> &&returned)
{
    SliceRows rows;
    QList<Notes> group;
    qsizetype groupChars = 0;
    QList<Files> files;
    QList<Links> links;
    for (SyncNotes &note : returned) {
        for (const SyncNoteFiles &file : note.files.value_or(QList<SyncNoteFiles>()))
            files.append(toFileRow(file, note.idPost));
        for (const SyncNoteLinks &link : note.links.value_or(QList<SyncNoteLinks>()))
            links.append(toLinkRow(link, note.idPost));
        groupChars += note.title.size() + note.comment.size() + note.privateComment.size();
        group.append(toNoteRow(std::move(note)));
        if (groupChars >= textCharsPerGroup) {
            rows.notes.append(SyncedRowValues::of(group));
            group.clear();
            groupChars = 0;
        }
    }
    if (!group.isEmpty())
        rows.notes.append(SyncedRowValues::of(group));
    rows.files = SyncedRowValues::of(files);
    rows.links = SyncedRowValues::of(links);
    return rows;
}

// The keys of the rows that belong to no note in `skipped`.
QStringList keysKept(const SyncedRowValues &rows, const QSet<QString> &skipped)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (!skipped.contains(rows.postId(row)))
            keys << rows.key(row);
    }
    return keys;
}

// Writes returned notes, unless edited locally after the request was built:
// each note overwrites its row (all but postId and storagePosition), and its
// attachments and links become exactly the returned ones. One transaction,
// saved at its end. The failure when a read, a write or the save failed
// (reported).
Status applyReturnedNotes(StoreContext &context, const SliceRows &returned, const MarkerSnapshot &snapshot)
{
    // The write lock is held from the marker check to the save, so no screen
    // can slip an edit in between.
    if (!lockForWriting(context))
        return failedWrite(context, __LINE__);
    const auto editedAfter = markedAfter<SyncUpdated>(context, snapshot.syncUpdatedMax);
    const auto deletedAfter = markedAfter<SyncDeleted>(context, snapshot.syncDeletedMax);
    if (!editedAfter || !deletedAfter) {
        reportStoreError(editedAfter ? deletedAfter.error() : editedAfter.error(), insertSignature, __LINE__);
        return failedStep(context);
    }
    const QSet<QString> keepLocal = editedAfter.value() + deletedAfter.value();

    // A stored note keeps its id and pin position; a stored attachment keeps
    // the time its thumbnail arrived.
    for (const SyncedRowValues &notes : returned.notes) {
        if (!upsertSyncedNotes(context, notes, keepLocal))
            return failedWrite(context, __LINE__);
    }
    if (!upsertSyncedFiles(context, returned.files, keepLocal) ||
        !upsertSyncedLinks(context, returned.links, keepLocal))
        return failedWrite(context, __LINE__);

    // Attachments and links of those notes that the service did not return.
    QStringList noteIds;
    for (const SyncedRowValues &notes : returned.notes)
        noteIds += keysKept(notes, keepLocal);
    if (!noteIds.isEmpty()) {
        const Predicate ofNotes = Predicate::in("postId", noteIds);
        const QStringList fileIds = keysKept(returned.files, keepLocal);
        const QStringList linkIds = keysKept(returned.links, keepLocal);
        if (context.removeWhere<Files>(ofNotes && Predicate::notIn("fileId", fileIds)) < 0 ||
            context.removeWhere<Links>(ofNotes && Predicate::notIn("linkId", linkIds)) < 0)
            return failedWrite(context, __LINE__);
    }
    return saveBackground();
}

// Writes the returned notes, read from the answer on the calling thread in slices
// of one transaction each, so that the screens are never kept from saving for
// long by a large answer and no list of every note is built. Each slice is
// written by a block of its own on the background context while the next
// one is read and its rows made, values and all, on the calling thread.
// The failure when a write or a save failed (reported: the slices after it
// are not written) or the answer could not be read again.
Status writeReturnedNotes(const SyncAnswer &answer, const MarkerSnapshot &snapshot)
{
    PersistenceController &store = PersistenceController::shared();
    // The notes and links written wait for the search index until the last
    // slice is in (the search scans them meanwhile): index batches taking
    // turns with the slices made a large first sync twice as long.
    store.holdSearchIndexing();
    struct Release {
        PersistenceController &store;
        ~Release() { store.releaseSearchIndexing(); }
    } releaseIndexing{store};
    store.perform([](StoreContext &context) { setBulkWriting(context, true); });
    QSemaphore written(1); // the slice before has been written
    // Set by a slice's block before it releases `written`, read after an acquire.
    std::optional<TsyError> failure;
    const auto writeSlice = [&](QList<SyncNotes> &&slice) {
        SliceRows rows = sliceRows(std::move(slice));
        written.acquire();
        if (failure) {
            written.release();
            return false;
        }
        store.perform([&, rows = std::move(rows)](StoreContext &context) {
            // Released however the block ends.
            struct Release {
                QSemaphore &semaphore;
                ~Release() { semaphore.release(); }
            } release{written};
            if (const Status applied = applyReturnedNotes(context, rows, snapshot); !applied)
                failure = applied.error();
        });
        return true;
    };
    const bool read = answer.readNotes(syncedNotesPerTransaction, writeSlice, syncedTextCharsPerTransaction);
    written.acquire();
    store.perform([](StoreContext &context) { setBulkWriting(context, false); });
    if (failure)
        return *failure;
    if (!read) {
        reportMessage(QStringLiteral("the answer could not be read again. ") + reportPlace(insertSignature, __LINE__));
        return TsyError::undefined;
    }
    return success();
}

} // namespace

QStringList serverDeletedPostIds(const RespSyncedNotes &answer)
{
    QStringList ids;
    if (!answer.syncNotesDeleted)
        return ids;
    for (const QString &id : answer.syncNotesDeleted->split(QLatin1Char(','))) {
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

Result<QStringList> insertSyncedNotes(const SyncAnswer &answer, const MarkerSnapshot &snapshot)
{
    const QStringList deletedIds = serverDeletedPostIds(answer.head());
    // Notes the service deleted go, with their attachments and links.
    if (!deletedIds.isEmpty()) {
        const Status removed = onBackground([&](StoreContext &context) -> Status {
            const Predicate named = Predicate::in("postId", deletedIds);
            if (context.removeWhere<Notes>(named) < 0 || context.removeWhere<Files>(named) < 0 ||
                context.removeWhere<Links>(named) < 0)
                return failedWrite(context, __LINE__);
            return saveBackground();
        });
        if (!removed)
            return removed.error();
    }

    if (const Status written = writeReturnedNotes(answer, snapshot); !written)
        return written.error();

    return onBackground([&](StoreContext &context) -> Result<QStringList> {
        // The settled markers go: the rows the request was built from, and every
        // marker of a note the service deleted.
        const Predicate ofDeleted = Predicate::in("postId", deletedIds);
        if (context.removeWhere<SyncDeleted>(Predicate::in("rowid", snapshot.syncDeletedRows) || ofDeleted) < 0 ||
            context.removeWhere<SyncUpdated>(Predicate::in("rowid", snapshot.syncUpdatedRows) || ofDeleted) < 0)
            return failedWrite(context, __LINE__);
        if (const Status saved = saveBackground(); !saved)
            return saved.error();

        // Thumbnails whose attachment is gone.
        const auto orphaned = orphanedThumbFileIds(context);
        if (!orphaned) {
            reportStoreError(orphaned.error(), insertSignature, __LINE__);
            return TsyError::undefined;
        }
        const QStringList droppedThumbs = orphaned.value();
        if (!droppedThumbs.isEmpty()) {
            if (context.removeWhere<Thumbs>(Predicate::in("fileId", droppedThumbs)) < 0)
                return failedWrite(context, __LINE__);
            if (const Status saved = saveBackground(); !saved)
                return saved.error();
        }
        return droppedThumbs;
    });
}

Status applyStoragePositions(const RespSyncedNotes &answer, const MarkerSnapshot &snapshot)
{
    if (!answer.syncNotesStoragePositionsUpdated || answer.syncNotesStoragePositionsUpdated->isEmpty())
        return success();
    return onBackground([&](StoreContext &context) -> Status {
        constexpr const char signature[] = "ServiceSyncNotes(_:_:)";
        if (!lockForWriting(context))
            return failedStep(context);
        const auto movedAfter = markedAfter<SyncStoragePositionsUpdated>(context, snapshot.storagePositionMax);
        if (!movedAfter) {
            reportReadFailure(movedAfter.error(), signature, __LINE__);
            return failedStep(context);
        }
        bool ok = true;
        for (const SyncNoteStoragePosition &entry : *answer.syncNotesStoragePositionsUpdated) {
            if (movedAfter.value().contains(entry.idPost))
                continue;
            // A note this store holds takes the service's position (0: not pinned).
            auto note = context.fetchFirst<Notes>(Predicate::equals("postId", entry.idPost));
            if (!note) {
                reportReadFailure(note.error(), signature, __LINE__);
                ok = false;
                continue;
            }
            if (note.value() && note.value()->storagePosition != entry.storagePosition) {
                Notes row = *note.value();
                row.storagePosition = entry.storagePosition;
                context.update(row);
            }
        }
        if (const Status saved = saveBackground(); !saved)
            return saved;
        return ok ? success() : Status(TsyError::undefined);
    });
}

Status deleteStoragePositionMarkers(const MarkerSnapshot &snapshot, const QStringList &serverDeletedIds)
{
    return onBackground([&](StoreContext &context) -> Status {
        const int removed = context.removeWhere<SyncStoragePositionsUpdated>(
            Predicate::in("rowid", snapshot.storagePositionRows) || Predicate::in("postId", serverDeletedIds));
        if (removed < 0) {
            if (const std::optional<StoreError> &failure = context.pendingFailure())
                reportReadFailure(*failure, "ServiceSyncNotes(_:_:)", __LINE__);
            return failedStep(context);
        }
        return saveBackground();
    });
}

Status insertAuthors(const RespSyncedNotes &answer)
{
    if (!answer.syncNotesAuthors || answer.syncNotesAuthors->isEmpty())
        return success();
    QList<Authors> rows;
    for (const RespSyncNotesAuthors &author : *answer.syncNotesAuthors) {
        Authors row;
        row.userId = author.idUser;
        row.userName = author.name;
        row.userAva = author.ava;
        rows.append(row);
    }
    return onBackground([&](StoreContext &context) {
        upsertAuthors(context, rows);
        return saveBackground();
    });
}

} // namespace tsy
