#include "DeleteNoteManager.h"

#include "Entities.h"
#include "NoteAttributes.h"
#include "NoteFacts.h"
#include "NoteReads.h"
#include "PersistenceController.h"
#include "StorageUser.h"
#include "WorkFolders.h"
#include "platform/Analytics.h"

#include <QSet>
#include <memory>
#include <QSqlQuery>

namespace tsy
{

namespace
{

// The attachments of the notes `ofNotes`, read through `context`.
StoreResult<QList<FileUiTemp>> attachmentsOf(StoreContext &context, const Predicate &ofNotes)
{
    const auto files = context.fetch<Files>(ofNotes);
    if (!files)
        return files.error();
    QList<FileUiTemp> records;
    records.reserve(files.value().size());
    for (const Files &file : files.value())
        records.append(file.toFileUiTemp());
    return records;
}

QList<FileUiTemp> attachmentsWhere(PersistenceController &store, const Predicate &predicate, const QString &where)
{
    const auto files = attachmentsOf(store.viewContext(), predicate);
    if (!files) {
        reportError(files.error().description, where);
        return {};
    }
    return files.value();
}

// getNoteAndTreeAttachedFromUi() through `context`; a failed read is
// reported under `where` and ends the walk (what was read so far is kept).
StoreResult<QStringList> noteAndTree(StoreContext &context, const QString &postId, bool skipActive,
                                     const QString &where)
{
    QStringList result{postId};
    QSet<QString> listed{postId};
    QStringList level{postId};
    while (!level.isEmpty()) {
        const Predicate children = Predicate::in("idParent", level);
        QStringList next;
        const auto read =
            context.select(QStringLiteral("SELECT postId, idPostStatus FROM Notes WHERE ") + children.sql() +
                               QStringLiteral(" ORDER BY rowid"),
                           children.arguments(), [&](const QSqlQuery &q) {
                               const QString child = q.value(0).toString();
                               if (listed.contains(child) || (skipActive && q.value(1).toInt() == PostStatus::active))
                                   return;
                               listed.insert(child);
                               result.append(child);
                               next.append(child);
                           });
        if (!read) {
            reportError(read.error().description, where);
            break;
        }
        level = next;
    }
    return result;
}

// postIds of every note in the bin, at any depth.
StoreResult<QStringList> notesInBin(StoreContext &context)
{
    QStringList postIds;
    const auto read = context.select(
        QStringLiteral("SELECT postId FROM Notes WHERE idPostStatus = %1 ORDER BY rowid").arg(PostStatus::inBin), {},
        [&postIds](const QSqlQuery &q) { postIds << q.value(0).toString(); });
    if (!read)
        return read.error();
    return postIds;
}

// Removes the notes `postIds`, their links and attachments, and marks them
// for the service, in `context`'s write; the attachments whose staged copies
// go once it is committed are added to `staged`. A failed read is reported
// under `where` and refuses the write.
bool deleteForGoodIn(StoreContext &context, const StoreResult<QStringList> &postIds, const QString &uid,
                     const QString &where, QList<FileUiTemp> &staged)
{
    const Predicate ofNotes = Predicate::in("postId", postIds.value());
    const StoreResult<QList<FileUiTemp>> attachments =
        postIds ? attachmentsOf(context, ofNotes) : StoreResult<QList<FileUiTemp>>(postIds.error());
    if (!attachments) {
        reportError(attachments.error().description, where);
        context.refuse(attachments.error());
        return false;
    }
    if (postIds.value().isEmpty())
        return false;
    context.removeWhere<Links>(ofNotes);
    context.removeWhere<Files>(ofNotes);
    for (const QString &postId : postIds.value()) {
        SyncDeleted marker{0, postId};
        context.insert(marker);
    }
    for (const FileUiTemp &file : attachments.value()) {
        if (isMadeBy(file.fileId, uid)) {
            QueueDeleteS3File item{0, file.fileId};
            context.insert(item);
        }
    }
    context.removeWhere<Notes>(ofNotes);
    staged << attachments.value();
    return true;
}

// Moves the note `postId` with its subtree to the bin. Only the attributes
// that change are read and written, never the notes' texts. A failed read
// is reported and ends the move; what was changed before it is saved.
bool moveToBinIn(StoreContext &context, const QString &postId)
{
    const QStringList subtree = getNoteAndTreeAttached(context, postId, false);
    const Predicate moved = Predicate::in("postId", subtree);
    setNoteAttributes(context, Predicate::equals("postId", postId), {{"idParent", QStringLiteral("")}});
    QStringList pinned;
    const auto read = context.select(QStringLiteral("SELECT postId FROM Notes WHERE ") + moved.sql() +
                                         QStringLiteral(" AND storagePosition != 0 ORDER BY rowid"),
                                     moved.arguments(), [&pinned](const QSqlQuery &q) { pinned << q.value(0).toString(); });
    if (!read) {
        reportError(read.error().description, TSY_CONTEXT("deleteNoteFromUi(_:)"));
        return true;
    }
    setNoteAttributes(context, moved,
                      {{"idPostStatus", PostStatus::inBin},
                       {"isOnWorkroomFirstLevel", 0},
                       {"isPublic", 0},
                       {"tsPublic", qint64(0)},
                       {"storagePosition", qint64(0)}});
    for (const QString &id : std::as_const(pinned)) {
        SyncStoragePositionsUpdated marker{0, id};
        context.insert(marker);
    }
    for (const QString &id : subtree) {
        SyncUpdated marker{0, id};
        context.insert(marker);
    }
    return true;
}

// The completion of a deletion: once it is committed the staged copies of
// the attachments it removed go (a refused one keeps both), then `written`
// gets the outcome.
WriteDone removingStagedCopies(const std::shared_ptr<QList<FileUiTemp>> &staged, const WriteDone &written)
{
    return [staged, written](const WriteOutcome &outcome) {
        if (outcome.committed()) {
            for (const FileUiTemp &file : std::as_const(*staged))
                deleteFileFromDocumentsFolder(folderFilesTemp, stagedFileName(file.fileId, file.fileName));
        }
        if (written)
            written(outcome);
    };
}

} // namespace

QStringList getNoteAndTreeAttachedFromUi(PersistenceController &store, const QString &postId, bool skipActive)
{
    return noteAndTree(store.viewContext(), postId, skipActive, TSY_CONTEXT("getNoteAndTreeAttachedFromUi(_:_:)"))
        .value();
}

QStringList getNoteAndTreeAttached(StoreContext &context, const QString &postId, bool skipActive)
{
    return noteAndTree(context, postId, skipActive, TSY_CONTEXT("getNoteAndTreeAttachedFromUi(_:_:)")).value();
}

QList<FileUiTemp> getFilesIdsToDeleteUi(PersistenceController &store, const QStringList &postIds)
{
    return attachmentsWhere(store, Predicate::in("postId", postIds), TSY_CONTEXT("getFilesIdsToDeleteUi(_:)"));
}

QList<FileUiTemp> getNotesFilesToDeleteFromUi(PersistenceController &store, const QString &postId,
                                              const QStringList &keptFileIds)
{
    return attachmentsWhere(store, Predicate::equals("postId", postId) && Predicate::notIn("fileId", keptFileIds),
                            TSY_CONTEXT("getNotesFilesToDeleteFromUi(_:_:)"));
}

QList<FileUiTemp> getNotesFilesFromUi(PersistenceController &store, const QString &postId)
{
    return attachmentsWhere(store, Predicate::equals("postId", postId), TSY_CONTEXT("getNotesFilesFromUi(_:)"));
}

void deleteAttachedRowsFromUi(PersistenceController &store, const QStringList &postIds, AttachedEntity entity)
{
    // A failing delete fails the save, which reports it and keeps the rows.
    const Predicate ofNotes = Predicate::in("postId", postIds);
    if (entity == AttachedEntity::Links)
        store.viewContext().removeWhere<Links>(ofNotes);
    else
        store.viewContext().removeWhere<Files>(ofNotes);
    store.saveContextUi();
}

void deleteNotesFromUi(PersistenceController &store, const QStringList &postIds)
{
    store.viewContext().removeWhere<Notes>(Predicate::in("postId", postIds));
    store.saveContextUi();
}

void deleteNoteFromUi(PersistenceController &store, const QString &postId, const WriteDone &written)
{
    // What the user was shown (the store, with the user's writes that wait
    // before this one) tells where the write runs (a deletion for good on
    // the background context: its triggers read every text of the notes) and
    // what is logged; the write decides on what the store holds then.
    const auto stored = readNoteSettings(store.viewContext(), postId);
    if (!stored) {
        reportError(stored.error().description, TSY_CONTEXT("deleteNoteFromUi(_:)"));
        if (written)
            written(WriteOutcome{stored.error()});
        return;
    }
    const bool isFromBin = stored.value() && isInBin(shownWithWaitingWrites(store.changes(), *stored.value()));
    // (while it waits, the note is in the bin or gone and leaves the lists)
    const WaitingChanges shown{
        {postId, WaitingChange{{{QStringLiteral("idPostStatus"), QVariant::fromValue(PostStatus::inBin)}}, true}}};
    const QString uid = StorageUser().uid();
    const auto staged = std::make_shared<QList<FileUiTemp>>();
    const auto write = [postId, uid, staged, isFromBin](StoreContext &context) {
        const QString where = TSY_CONTEXT("deleteNoteFromUi(_:)");
        const auto found = readNoteSettings(context, postId);
        if (!found) {
            reportError(found.error().description, where);
            context.refuse(found.error());
            return false;
        }
        const qint16 status = found.value() ? found.value()->idPostStatus : PostStatus::none;
        // Never more than the user asked: a note that went to the bin
        // meanwhile is not deleted for good unasked (the user's Delete of an
        // active note asks no question), and one asked to be deleted for good
        // but restored meanwhile goes to the bin.
        if (status == PostStatus::active)
            return moveToBinIn(context, postId);
        if (status == PostStatus::inBin && isFromBin)
            return deleteForGoodIn(context, noteAndTree(context, postId, false, where), uid, where, *staged);
        return false; // already in the bin, or no such note: nothing to write
    };
    if (isFromBin)
        writeNotesInBackground(store, write, removingStagedCopies(staged, written), shown);
    else
        writeNotesFromUi(store, Predicate::in("postId", getNoteAndTreeAttachedFromUi(store, postId, false)), write,
                         removingStagedCopies(staged, written), shown);
    Analytics::shared().logEvent(QStringLiteral("click_delete_note"), {{QStringLiteral("isFromBin"), isFromBin}});
    store.saveContextUi();
}

void emptyBinFromUi(PersistenceController &store, const WriteDone &written)
{
    const QString uid = StorageUser().uid();
    const auto staged = std::make_shared<QList<FileUiTemp>>();
    writeNotesInBackground(
        store,
        [uid, staged](StoreContext &context) {
            return deleteForGoodIn(context, notesInBin(context), uid, TSY_CONTEXT("getNotesForRemoveFromUi()"),
                                   *staged);
        },
        removingStagedCopies(staged, written));
    Analytics::shared().logEvent(QStringLiteral("click_confirm_empty_bin"));
    store.saveContextUi();
}

} // namespace tsy
