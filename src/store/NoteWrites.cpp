#include "NoteWrites.h"

#include "AnalyticsEvents.h"
#include "AppInfo.h"
#include "DeleteNoteManager.h"
#include "Entities.h"
#include "NoteAttributes.h"
#include "NoteFacts.h"
#include "NoteReads.h"
#include "PersistenceController.h"
#include "Pinning.h"
#include "StorageUser.h"
#include "platform/Log.h"

#include <cstdio>

namespace tsy
{

namespace
{

void markUpdated(StoreContext &context, const QString &postId)
{
    SyncUpdated marker{0, postId};
    context.insert(marker);
}

void storeLinksAndFiles(StoreContext &context, const QString &postId, const QList<LinkLite> &links,
                        const QList<FileUiTemp> &files)
{
    for (const LinkLite &link : links) {
        Links row{0, link.linkId, link.linkUrl, postId, link.title, link.tsCreated};
        context.upsert(row);
    }
    for (const FileUiTemp &file : files) {
        Files row;
        row.fileId = file.fileId;
        row.fileName = file.fileName;
        row.postId = postId;
        row.fileSize = file.fileSize;
        row.tsCreated = file.tsCreated;
        row.storageId = file.storageId;
        row.fileTmpPath = file.fileTmpPath;
        context.upsert(row);
    }
}

// readNoteSettings() inside a write: a failed read is reported under `where`
// and refuses the write; none without such a note.
std::optional<Notes> noteSettingsIn(StoreContext &context, const QString &postId, const QString &where)
{
    const auto found = readNoteSettings(context, postId);
    if (!found) {
        reportError(found.error().description, where);
        context.refuse(found.error());
        return std::nullopt;
    }
    return found.value();
}

// Makes active the notes of `subtree` (a note and its descendants
// in the bin not below an active descendant: getNoteAndTreeAttachedFromUi())
// and marks each.
void reactivateSubtree(StoreContext &context, const QStringList &subtree)
{
    setNoteAttributes(context, Predicate::in("postId", subtree), {{"idPostStatus", PostStatus::active}});
    for (const QString &id : subtree)
        markUpdated(context, id);
}

// Moves the note as saveNoteSettingsFromUi() says, deciding on what
// `context` holds; `stays` tells from the stored note whether it stays on
// the storage list (isOnWorkroomFirstLevel). False when nothing was written.
bool moveNoteIn(StoreContext &context, const QString &postId, const QString &parent,
                const std::function<qint16(const std::optional<Notes> &)> &stays, const QString &where)
{
    const auto found = readNoteSettings(context, postId);
    if (!found) {
        reportError(found.error().description, where);
        context.refuse(found.error());
        return false;
    }
    const std::optional<Notes> &note = found.value();
    const qint16 isOnWorkroomFirstLevel = stays(note);
    if (note) {
        setNoteAttributes(context, Predicate::equals("postId", postId),
                          {{"idPostStatus", PostStatus::active},
                           {"isOnWorkroomFirstLevel", int(isOnWorkroomFirstLevel)},
                           {"idParent", parent},
                           {"tsSaved", nowMs()}});
        if (isOnWorkroomFirstLevel == 0) {
            Notes unpinned = *note;
            unpinNote(context, unpinned);
        }
    }
    reactivateSubtree(context, getNoteAndTreeAttached(context, postId, true));
    return true;
}

} // namespace

void saveNoteDataFromUi(PersistenceController &store, const NoteDraft &draft, const WriteDone &written)
{
    if (draft.tsCreated > 0 && draft.tsSaved > 0) {
        // (nothing stored to read: written here unless another connection
        // holds the write lock)
        writeNotesFromUi(
            store, Predicate::equals("postId", draft.postId),
            [draft](StoreContext &context) {
                // The parent may have gone since the editor looked (a deletion
                // for good waiting before this write): never a note under a
                // parent that is not stored.
                if (!draft.idParent.isEmpty()) {
                    const StoreResult<qint64> parents = context.count<Notes>(Predicate::equals("postId", draft.idParent));
                    if (!parents || parents.value() == 0) {
                        context.refuse(!parents ? parents.error()
                                                : StoreError{QStringLiteral("the note it goes under no longer exists"),
                                                             QStringLiteral("{idParent: %1}").arg(draft.idParent)});
                        return true;
                    }
                }
                Notes note;
                note.postId = draft.postId;
                note.title = draft.title;
                note.comment = draft.comment;
                note.idParent = draft.idParent;
                note.idPostStatus = draft.idPostStatus;
                note.isOnWorkroomFirstLevel = draft.isOnWorkroomFirstLevel;
                note.tsCreated = draft.tsCreated;
                note.tsSaved = draft.tsSaved;
                context.upsert(note);
                storeLinksAndFiles(context, draft.postId, draft.links, draft.files);
                markUpdated(context, draft.postId);
                return true;
            },
            written);
        return;
    }
    // The update reads and rewrites the whole stored note: off the main
    // thread when it is large.
    const Predicate thisNote = Predicate::equals("postId", draft.postId);
    writeNotesFromUi(
        store, thisNote,
        [draft, thisNote](StoreContext &context) {
            const auto found = context.fetchFirst<Notes>(thisNote);
            if (!found) {
                reportError(found.error().description, TSY_CONTEXT("saveNoteDataFromUi(_:_:_:_:_:_:_:_:_:_:)"));
            } else if (found.value()) {
                Notes note = *found.value();
                if (!draft.keepStoredTitle)
                    note.title = draft.title;
                if (!draft.keepStoredComment)
                    note.comment = draft.comment;
                context.update(note);
            }
            context.removeWhere<Links>(thisNote);
            context.removeWhere<Files>(thisNote);
            storeLinksAndFiles(context, draft.postId, draft.links, draft.files);
            markUpdated(context, draft.postId);
            return true;
        },
        written);
}

void savePrivateCommentFromUi(PersistenceController &store, const QString &postId, const QString &privateComment,
                              const WriteDone &written)
{
    const Predicate thisNote = Predicate::equals("postId", postId);
    writeNotesFromUi(
        store, thisNote,
        [postId, privateComment, thisNote](StoreContext &context) {
            const auto notes = context.fetch<Notes>(thisNote);
            if (!notes) {
                reportError(notes.error().description, TSY_CONTEXT("savePrivateCommentFromUi(_:_:)"));
                return true; // the save after a failed read rolls back
            }
            for (Notes note : notes.value()) {
                note.privateComment = privateComment;
                context.update(note);
            }
            markUpdated(context, postId);
            return true;
        },
        written);
}

void togglePinOnTheFirstScreenFromUi(PersistenceController &store, const QString &postId, const WriteDone &written,
                                     const WaitingChanges &shown)
{
    // (the rows it may rewrite, which tell where it runs: the note and its
    // descendants in the bin)
    const QStringList mayRewrite = getNoteAndTreeAttachedFromUi(store, postId, true);
    writeNotesFromUi(
        store, Predicate::in("postId", mayRewrite),
        [postId](StoreContext &context) {
            const std::optional<Notes> found =
                noteSettingsIn(context, postId, TSY_CONTEXT("togglePinOnTheFirstScreenFromUi(_:)"));
            if (!found)
                return false;
            const Notes &note = *found;
            const Predicate thisNote = Predicate::equals("postId", postId);
            if (note.isOnWorkroomFirstLevel == 1) {
                setNoteAttributes(context, thisNote, {{"isOnWorkroomFirstLevel", 0}});
                markUpdated(context, postId);
                Notes unpinned = note;
                unpinNote(context, unpinned);
            } else if (isActiveNote(note)) {
                setNoteAttributes(context, thisNote, {{"isOnWorkroomFirstLevel", 1}});
                markUpdated(context, postId);
            } else {
                // Restore from the bin.
                setNoteAttributes(context, thisNote,
                                  {{"isOnWorkroomFirstLevel", 1},
                                   {"idPostStatus", PostStatus::active},
                                   {"idParent", QStringLiteral("")}});
                reactivateSubtree(context, getNoteAndTreeAttached(context, postId, true));
            }
            return true;
        },
        written, shown);
}

void toggleIsPublicFromUi(PersistenceController &store, const QString &postId, const WriteDone &written,
                          const WaitingChanges &shown)
{
    const QString uid = StorageUser().uid();
    if (!publicToggleAllowedUserIds().contains(uid)) {
        if (written)
            written(WriteOutcome{});
        return;
    }
    const Predicate thisNote = Predicate::equals("postId", postId);
    writeNotesFromUi(
        store, thisNote,
        [thisNote, postId, uid](StoreContext &context) {
            // Read where it is written: a toggle handed to the background
            // context behind another one turns back what that one did.
            const std::optional<Notes> current = noteSettingsIn(context, postId, TSY_CONTEXT("toggleIsPublicFromUi(_:)"));
            if (!current)
                return false;
            if (!isActiveNote(*current) || !isOwnNote(*current, uid)) {
                printLine(QStringLiteral("заметка в корзине или чужая ") + postId);
                return false;
            }
            if (current->isPublic == 1)
                setNoteAttributes(
                    context, thisNote,
                    {{"isPublic", 0}, {"tsPublic", qint64(0)}, {"isOnChannelFirstLevel", 0}, {"tsShared", qint64(0)}});
            else
                setNoteAttributes(context, thisNote, {{"isPublic", 1}, {"tsPublic", nowMs()}});
            markUpdated(context, postId);
            return true;
        },
        written, shown);
}

void saveNoteSettingsFromUi(PersistenceController &store, const QString &postId, const QString &idParent,
                            qint16 isOnWorkroomFirstLevel, const WriteDone &written)
{
    const QString parent = idParent.isNull() ? QStringLiteral("") : idParent;
    writeNotesFromUi(
        store, Predicate::in("postId", getNoteAndTreeAttachedFromUi(store, postId, true)),
        [postId, parent, isOnWorkroomFirstLevel](StoreContext &context) {
            return moveNoteIn(
                context, postId, parent, [isOnWorkroomFirstLevel](const auto &) { return isOnWorkroomFirstLevel; },
                TSY_CONTEXT("saveNoteSettingsFromUi(_:_:_:)"));
        },
        written);
}

bool selectParentForNote(PersistenceController &store, const QString &postId, const QString &currentIdParent,
                         qint16 currentIsOnWorkroomFirstLevel, const QString &newParentId, const WriteDone &written)
{
    // A note moved under itself or one of its own descendants would form a
    // cycle and vanish from every list; such a move is refused: at once on
    // what the window shows, and again in the write on what the store holds
    // then (the tree may have changed while the write waited).
    const auto underItself = [postId, newParentId](const QStringList &subtree) {
        if (newParentId.isEmpty() || !subtree.contains(newParentId))
            return false;
        qCWarning(lcMain, "refused to move %s under its own subtree (%s)", qUtf8Printable(postId),
                  qUtf8Printable(newParentId));
        return true;
    };
    if (underItself(getNoteAndTreeAttachedFromUi(store, postId, false)))
        return false;
    const QString parent = newParentId.isNull() ? QStringLiteral("") : newParentId;
    writeNotesFromUi(
        store, Predicate::in("postId", getNoteAndTreeAttachedFromUi(store, postId, true)),
        [postId, parent, underItself, currentIdParent, currentIsOnWorkroomFirstLevel](StoreContext &context) {
            if (underItself(getNoteAndTreeAttached(context, postId, false)))
                return false;
            // A nested note on the storage list stays there.
            const auto stays = [&](const std::optional<Notes> &note) -> qint16 {
                const bool onStorage = note ? note->isOnWorkroomFirstLevel == 1 : currentIsOnWorkroomFirstLevel == 1;
                const bool nested = note ? !note->idParent.isEmpty() : !currentIdParent.isEmpty();
                return onStorage && nested ? 1 : 0;
            };
            return moveNoteIn(context, postId, parent, stays, TSY_CONTEXT("saveNoteSettingsFromUi(_:_:_:)"));
        },
        written);
    logClickSaveLocationNote(currentIsOnWorkroomFirstLevel == 1, !newParentId.isEmpty());
    return true;
}

} // namespace tsy
