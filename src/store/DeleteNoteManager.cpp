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
#include <QSqlQuery>

namespace tsy
{

namespace
{

QList<FileUiTemp> attachmentsWhere(PersistenceController &store, const Predicate &predicate, const QString &where)
{
    const auto files = store.viewContext().fetch<Files>(predicate);
    if (!files) {
        reportError(files.error().description, where);
        return {};
    }
    QList<FileUiTemp> records;
    records.reserve(files.value().size());
    for (const Files &file : files.value())
        records.append(file.toFileUiTemp());
    return records;
}

// Removes the notes, their links and attachments, and marks them for the
// service, in one save: on the background context when they hold over 1 MB
// of texts (the delete triggers read a giant note's whole title again). The
// staged copies of the attachments go once that save is done.
void deleteForGood(PersistenceController &store, const QStringList &postIds, const WriteDone &written = {})
{
    const QList<FileUiTemp> attachments = getFilesIdsToDeleteUi(store, postIds);
    const QString uid = StorageUser().uid();
    const Predicate ofNotes = Predicate::in("postId", postIds);
    writeNotesFromUi(
        store, ofNotes,
        [ofNotes, postIds, attachments, uid](StoreContext &context) {
            context.removeWhere<Links>(ofNotes);
            context.removeWhere<Files>(ofNotes);
            for (const QString &postId : postIds) {
                SyncDeleted marker{0, postId};
                context.insert(marker);
            }
            for (const FileUiTemp &file : attachments) {
                if (isMadeBy(file.fileId, uid)) {
                    QueueDeleteS3File item{0, file.fileId};
                    context.insert(item);
                }
            }
            context.removeWhere<Notes>(ofNotes);
            return true;
        },
        written);
    if (attachments.isEmpty())
        return;
    // Queued after the write (done already, or first in that queue); a copy
    // goes only once its row is gone (a failed save keeps both).
    store.perform([attachments](StoreContext &context) {
        QSet<QString> kept;
        QStringList fileIds;
        for (const FileUiTemp &file : attachments)
            fileIds << file.fileId;
        const Predicate ofFiles = Predicate::in("fileId", fileIds);
        const auto read = context.select(QStringLiteral("SELECT fileId FROM Files WHERE ") + ofFiles.sql(),
                                         ofFiles.arguments(),
                                         [&kept](const QSqlQuery &q) { kept.insert(q.value(0).toString()); });
        if (!read)
            return reportError(read.error().description, TSY_CONTEXT("deleteNoteFromUi(_:)"));
        for (const FileUiTemp &file : attachments)
            if (!kept.contains(file.fileId))
                deleteFileFromDocumentsFolder(folderFilesTemp, stagedFileName(file.fileId, file.fileName));
    });
}

// Moves the subtree to the bin. Only the attributes that change are read and
// written, never the notes' texts (writeNotesFromUi(): a giant note's move
// leaves the main thread). A failed read is reported and ends the move; what
// was changed before it is saved.
void moveToBin(PersistenceController &store, const QString &postId, const QStringList &subtree,
               const WriteDone &written)
{
    const Predicate moved = Predicate::in("postId", subtree);
    writeNotesFromUi(
        store, moved,
        [postId, subtree, moved](StoreContext &context) {
            setNoteAttributes(context, Predicate::equals("postId", postId), {{"idParent", QStringLiteral("")}});
            QStringList pinned;
            const auto read =
                context.select(QStringLiteral("SELECT postId FROM Notes WHERE ") + moved.sql() +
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
        },
        written);
}

} // namespace

QStringList getNoteAndTreeAttachedFromUi(PersistenceController &store, const QString &postId, bool skipActive)
{
    StoreContext &view = store.viewContext();
    QStringList result{postId};
    QSet<QString> listed{postId};
    QStringList level{postId};
    while (!level.isEmpty()) {
        const Predicate children = Predicate::in("idParent", level);
        QStringList next;
        const auto read = view.select(QStringLiteral("SELECT postId, idPostStatus FROM Notes WHERE ") + children.sql() +
                                          QStringLiteral(" ORDER BY rowid"),
                                      children.arguments(), [&](const QSqlQuery &q) {
                                          const QString child = q.value(0).toString();
                                          if (listed.contains(child) ||
                                              (skipActive && q.value(1).toInt() == PostStatus::active))
                                              return;
                                          listed.insert(child);
                                          result.append(child);
                                          next.append(child);
                                      });
        if (!read) {
            reportError(read.error().description, TSY_CONTEXT("getNoteAndTreeAttachedFromUi(_:_:)"));
            break;
        }
        level = next;
    }
    return result;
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
    const auto found = readNoteSettings(store.viewContext(), postId);
    if (!found) {
        reportError(found.error().description, TSY_CONTEXT("deleteNoteFromUi(_:)"));
        if (written)
            written(WriteOutcome{found.error()});
        return;
    }
    const qint16 status = found.value() ? found.value()->idPostStatus : PostStatus::none;
    const QStringList subtree = getNoteAndTreeAttachedFromUi(store, postId, false);
    bool isFromBin = false;
    if (status == PostStatus::active) {
        moveToBin(store, postId, subtree, written);
    } else if (status == PostStatus::inBin) {
        deleteForGood(store, subtree, written);
        isFromBin = true;
    } else if (written) {
        written(WriteOutcome{}); // no such note: nothing to write
    }
    Analytics::shared().logEvent(QStringLiteral("click_delete_note"), {{QStringLiteral("isFromBin"), isFromBin}});
    store.saveContextUi();
}

void emptyBinFromUi(PersistenceController &store)
{
    deleteForGood(store, getNotesForRemoveFromUi(store));
    Analytics::shared().logEvent(QStringLiteral("click_confirm_empty_bin"));
    store.saveContextUi();
}

} // namespace tsy
