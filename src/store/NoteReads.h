#pragma once

#include "Entities.h"
#include "Errors.h"
#include "StoreContext.h"

#include <optional>

// The read side of the note store as the screens see it. Everything here
// reads the view context (main thread) and changes nothing; a failed read is
// reported and answered with an empty result.
namespace tsy
{

class PersistenceController;

// A fetch request of a screen: LiveQuery<Row>::of(request) makes it a live
// list (LiveListModel.h).
template <class Row> struct FetchRequest {
    Predicate predicate;
    QList<SortBy> sortBy;

    static QString entityName() { return QString::fromLatin1(Row::entityName); }
    StoreResult<QList<Row>> fetch(StoreContext &context) const { return context.fetch<Row>(predicate, sortBy); }
};

// Live requests of the note window and the note rows.
FetchRequest<Notes> noteFetchRequest(const QString &postId);         // one note (a row's parent: postId = its idParent)
FetchRequest<Notes> childNotesFetchRequest(const QString &parentId); // a note's children
FetchRequest<Files> filesFetchRequest(const QString &postId);                // newest first
FetchRequest<Links> linksFetchRequest(const QString &postId);                // newest first
FetchRequest<Notes> binRootNotesFetchRequest();                              // bin notes without a parent
// The storage screen: unpinned first-level notes, and pinned ones in pin order.
FetchRequest<Notes> storageNotesFetchRequest();
FetchRequest<Notes> pinnedNotesFetchRequest();

// One-shot reads on the view context.
std::optional<Notes> getNoteDataFromUi(PersistenceController &store, const QString &postId);
// The note a screen action is about to change. A failed read is reported
// under `context` and followed by saveContextUi(), as the action's own save
// would have been; nullopt then and when there is no such note.
std::optional<Notes> noteToChangeFromUi(PersistenceController &store, const QString &postId, const QString &context);
QList<Notes> getNotesDataForListFromUi(PersistenceController &store, const QStringList &postIds);
// The same read on any context (the sync engine runs it on the background one).
QList<Notes> getNotesDataForList(StoreContext &context, const QStringList &postIds);
QList<Links> getNotesLinksFromUi(PersistenceController &store, const QString &postId);
// A note's links and attachments as an editor starts from them, newest first,
// on any context; a list whose read failed is empty.
struct NoteLinksAndFiles {
    QList<LinkLite> links;
    QList<FileUiTemp> files;
};
NoteLinksAndFiles readNoteLinksAndFiles(StoreContext &context, const QString &postId);
// postIds of every note in the bin, at any depth.
QStringList getNotesForRemoveFromUi(PersistenceController &store);
// Number of active notes.
qint64 getNotesCountFromUi(PersistenceController &store);
// Sum over active notes of the user-perceived characters of title and comment.
qint64 getAllActiveNotesSymbolsCount(PersistenceController &store);
// Pending SyncUpdated plus SyncDeleted rows, or `undefined`.
Result<qint64> getUnsyncedCountFromUi(PersistenceController &store);
// Bytes of the attachments staged but not uploaded yet, or `undefined`.
Result<qint64> getNotUploadedFilesInBytesFromUi(PersistenceController &store);

// The short name of a note in dialogs, menus and toasts: its title, else its
// comment, cut to 30 characters (displayTitleGraphemes; then "..."
// appended), line breaks as spaces; "..." for no note or a note without either.
QString noteDisplayTitle(const std::optional<Notes> &note);
inline constexpr qsizetype displayTitleGraphemes = 30;
// The text a note row shows for its parent: the first result's title, else
// its comment, cut to 100 characters; "" with no result, "..." when both are empty.
QString firstNoteTitle(const QList<Notes> &results);

} // namespace tsy
