#include "NoteWrites.h"

#include "AnalyticsEvents.h"
#include "AppInfo.h"
#include "DeleteNoteManager.h"
#include "Entities.h"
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

// Sets idPostStatus 1 on the note and its descendants in the bin (not below
// an active descendant) and marks each; false when the fetch failed.
bool reactivateSubtree(PersistenceController &store, const QString &postId, const QString &signatureContext)
{
    StoreContext &view = store.viewContext();
    const QStringList subtree = getNoteAndTreeAttachedFromUi(store, postId, true);
    const auto rows = view.fetch<Notes>(Predicate::in("postId", subtree));
    if (!rows) {
        reportError(rows.error().description, signatureContext);
        return false;
    }
    for (Notes row : rows.value()) {
        row.idPostStatus = 1;
        view.update(row);
    }
    for (const QString &id : subtree)
        markUpdated(view, id);
    return true;
}

} // namespace

void saveNoteDataFromUi(PersistenceController &store, const NoteDraft &draft)
{
    StoreContext &view = store.viewContext();
    if (draft.tsCreated > 0 && draft.tsSaved > 0) {
        Notes note;
        note.postId = draft.postId;
        note.title = draft.title;
        note.comment = draft.comment;
        note.idParent = draft.idParent;
        note.idPostStatus = draft.idPostStatus;
        note.isOnWorkroomFirstLevel = draft.isOnWorkroomFirstLevel;
        note.tsCreated = draft.tsCreated;
        note.tsSaved = draft.tsSaved;
        view.upsert(note);
    } else {
        const auto found = view.fetchFirst<Notes>(Predicate::equals("postId", draft.postId));
        if (!found) {
            reportError(found.error().description, TSY_CONTEXT("saveNoteDataFromUi(_:_:_:_:_:_:_:_:_:_:)"));
        } else if (found.value()) {
            Notes note = *found.value();
            note.title = draft.title;
            note.comment = draft.comment;
            view.update(note);
        }
        view.removeWhere<Links>(Predicate::equals("postId", draft.postId));
        view.removeWhere<Files>(Predicate::equals("postId", draft.postId));
    }
    storeLinksAndFiles(view, draft.postId, draft.links, draft.files);
    markUpdated(view, draft.postId);
    store.saveContextUi();
}

void savePrivateCommentFromUi(PersistenceController &store, const QString &postId, const QString &privateComment)
{
    StoreContext &view = store.viewContext();
    const auto notes = view.fetch<Notes>(Predicate::equals("postId", postId));
    if (!notes) {
        reportError(notes.error().description, TSY_CONTEXT("savePrivateCommentFromUi(_:_:)"));
        store.saveContextUi();
        return;
    }
    for (Notes note : notes.value()) {
        note.privateComment = privateComment;
        view.update(note);
    }
    markUpdated(view, postId);
    store.saveContextUi();
}

void togglePinOnTheFirstScreenFromUi(PersistenceController &store, const QString &postId)
{
    StoreContext &view = store.viewContext();
    const auto found = noteToChangeFromUi(store, postId, TSY_CONTEXT("togglePinOnTheFirstScreenFromUi(_:)"));
    if (!found)
        return;
    Notes note = *found;
    if (note.isOnWorkroomFirstLevel == 1) {
        note.isOnWorkroomFirstLevel = 0;
        view.update(note);
        markUpdated(view, postId);
        unpinNote(view, note);
        store.saveContextUi();
        return;
    }
    note.isOnWorkroomFirstLevel = 1;
    if (note.idPostStatus == 1) {
        view.update(note);
        markUpdated(view, postId);
        store.saveContextUi();
        return;
    }
    // Restore from the bin.
    note.idPostStatus = 1;
    note.idParent = QStringLiteral("");
    view.update(note);
    reactivateSubtree(store, postId, TSY_CONTEXT("togglePinOnTheFirstScreenFromUi(_:)"));
    store.saveContextUi();
}

void toggleIsPublicFromUi(PersistenceController &store, const QString &postId)
{
    const QString uid = StorageUser().uid();
    if (!publicToggleAllowedUserIds().contains(uid))
        return;
    StoreContext &view = store.viewContext();
    const auto found = noteToChangeFromUi(store, postId, TSY_CONTEXT("toggleIsPublicFromUi(_:)"));
    if (!found)
        return;
    Notes note = *found;
    if (note.idPostStatus != 1 || postId.left(10) != uid) {
        std::printf("%s\n", qUtf8Printable(QStringLiteral("заметка в корзине или чужая ") + postId));
        std::fflush(stdout);
        return;
    }
    if (note.isPublic == 1) {
        note.isPublic = 0;
        note.tsPublic = 0;
        note.isOnChannelFirstLevel = 0;
        note.tsShared = 0;
    } else {
        note.isPublic = 1;
        note.tsPublic = nowMs();
    }
    view.update(note);
    markUpdated(view, postId);
    store.saveContextUi();
}

void saveNoteSettingsFromUi(PersistenceController &store, const QString &postId, const QString &idParent,
                            qint16 isOnWorkroomFirstLevel)
{
    StoreContext &view = store.viewContext();
    const auto notes = view.fetch<Notes>(Predicate::equals("postId", postId));
    if (!notes) {
        reportError(notes.error().description, TSY_CONTEXT("saveNoteSettingsFromUi(_:_:_:)"));
        store.saveContextUi();
        return;
    }
    for (Notes note : notes.value()) {
        note.idPostStatus = 1;
        note.isOnWorkroomFirstLevel = isOnWorkroomFirstLevel;
        note.idParent = idParent;
        note.tsSaved = nowMs();
        view.update(note);
        if (isOnWorkroomFirstLevel == 0)
            unpinNote(view, note);
    }
    reactivateSubtree(store, postId, TSY_CONTEXT("saveNoteSettingsFromUi(_:_:_:)"));
    store.saveContextUi();
}

bool selectParentForNote(PersistenceController &store, const QString &postId, const QString &currentIdParent,
                         qint16 currentIsOnWorkroomFirstLevel, const QString &newParentId)
{
    // A note moved under itself or one of its own descendants would form a
    // cycle and vanish from every list; such a move is refused.
    if (!newParentId.isEmpty() && getNoteAndTreeAttachedFromUi(store, postId, false).contains(newParentId)) {
        qCWarning(lcMain, "refused to move %s under its own subtree (%s)", qUtf8Printable(postId),
                  qUtf8Printable(newParentId));
        return false;
    }
    const qint16 staysOnStorage = currentIsOnWorkroomFirstLevel == 1 && !currentIdParent.isEmpty() ? 1 : 0;
    saveNoteSettingsFromUi(store, postId, newParentId, staysOnStorage);
    logClickSaveLocationNote(currentIsOnWorkroomFirstLevel == 1, !newParentId.isEmpty());
    return true;
}

} // namespace tsy
