/*
 * Builds the requests that screens turn into live note lists, and runs the one-shot reads those
 * screens make on the view context. Note requests go through notesRequest(), newest saved first
 * unless another order is given. The reads either fetch whole rows or stream single columns
 * through select() callbacks. A failed read is reported and answered with an empty list, zero,
 * nullopt or `undefined`. The two title helpers cut by graphemes and bound the work spent on huge
 * texts.
 */
#include "NoteReads.h"

#include "NoteFacts.h"
#include "PersistenceController.h"
#include "SearchText.h"

namespace tsy
{

namespace
{

FetchRequest<Notes> notesRequest(Predicate predicate, QList<SortBy> sort = {descending("tsSaved")})
{
    return {std::move(predicate), std::move(sort)};
}

} // namespace

FetchRequest<Notes> noteFetchRequest(const QString &postId)
{
    return notesRequest(Predicate::equals("postId", postId));
}

FetchRequest<Notes> childNotesFetchRequest(const QString &parentId)
{
    return notesRequest(Predicate::equals("idParent", parentId));
}

FetchRequest<Files> filesFetchRequest(const QString &postId)
{
    return {Predicate::equals("postId", postId), {descending("tsCreated")}};
}

FetchRequest<Links> linksFetchRequest(const QString &postId)
{
    return {Predicate::equals("postId", postId), {descending("tsCreated")}};
}

FetchRequest<Notes> binRootNotesFetchRequest()
{
    // An empty idParent selects the notes without a parent, so binned notes that have a parent are
    // left out of this list.
    return notesRequest(Predicate::equals("idPostStatus", PostStatus::inBin) &&
                        Predicate::equals("idParent", QString()));
}

FetchRequest<Notes> storageNotesFetchRequest()
{
    // Here storagePosition 0 marks an unpinned note, and the pinned list below takes positions
    // above 0, so an active first-level note at position 1 shows only there.
    return notesRequest(Predicate::equals("isOnWorkroomFirstLevel", 1) &&
                            Predicate::equals("idPostStatus", PostStatus::active) &&
                            Predicate::equals("storagePosition", 0),
                        {descending("tsSaved"), descending("tsCreated")});
}

FetchRequest<Notes> pinnedNotesFetchRequest()
{
    // Pin order comes first and is ascending, so position 1 lists above 2; equal positions fall
    // back to newest saved, then newest created.
    return notesRequest(Predicate::equals("isOnWorkroomFirstLevel", 1) &&
                            Predicate::equals("idPostStatus", PostStatus::active) &&
                            Predicate::greaterThan("storagePosition", 0),
                        {ascending("storagePosition"), descending("tsSaved"), descending("tsCreated")});
}

std::optional<Notes> getNoteDataFromUi(PersistenceController &store, const QString &postId)
{
    const auto note = store.viewContext().fetchFirst<Notes>(Predicate::equals("postId", postId));
    if (!note) {
        reportError(note.error().description, TSY_CONTEXT("getNoteDataFromUi(_:)"));
        return std::nullopt;
    }
    return note.value();
}

std::optional<Notes> noteToChangeFromUi(PersistenceController &store, const QString &postId, const QString &context)
{
    const auto found = store.viewContext().fetchFirst<Notes>(Predicate::equals("postId", postId));
    if (!found) {
        reportError(found.error().description, context);
        // The save still runs when nothing was read, as the action's own save would have, before
        // the action stops.
        store.saveContextUi();
        return std::nullopt;
    }
    return found.value();
}

QList<Notes> getNotesDataForList(StoreContext &context, const QStringList &postIds)
{
    const auto notes = context.fetch<Notes>(Predicate::in("postId", postIds));
    if (!notes) {
        reportError(notes.error().description, TSY_CONTEXT("getNotesDataForListFromUi(postIds:)"));
        return {};
    }
    return notes.value();
}

QList<Notes> getNotesDataForListFromUi(PersistenceController &store, const QStringList &postIds)
{
    return getNotesDataForList(store.viewContext(), postIds);
}

QList<Links> getNotesLinksFromUi(PersistenceController &store, const QString &postId)
{
    const auto links = store.viewContext().fetch<Links>(Predicate::equals("postId", postId));
    if (!links) {
        reportError(links.error().description, TSY_CONTEXT("getNotesLinksFromUi(_:)"));
        return {};
    }
    return links.value();
}

NoteLinksAndFiles readNoteLinksAndFiles(StoreContext &context, const QString &postId)
{
    NoteLinksAndFiles read;
    // A failed fetch of either list leaves that list empty without a report, and the other list is
    // still read.
    if (const auto links = linksFetchRequest(postId).fetch(context))
        for (const Links &link : links.value())
            read.links << LinkLite{link.linkId, link.linkUrl, link.postId, link.title, link.tsCreated};
    if (const auto files = filesFetchRequest(postId).fetch(context))
        for (const Files &file : files.value())
            read.files << file.toFileUiTemp();
    return read;
}

QStringList getNotesForRemoveFromUi(PersistenceController &store)
{
    QStringList postIds;
    // There is no idParent filter, so bin notes at every depth are listed, in rowid order, and
    // only their postId column is read.
    const auto read = store.viewContext().select(
        QStringLiteral("SELECT postId FROM Notes WHERE idPostStatus = %1 ORDER BY rowid").arg(PostStatus::inBin), {},
        [&](const QSqlQuery &q) { postIds << q.value(0).toString(); });
    if (!read) {
        reportError(read.error().description, TSY_CONTEXT("getNotesForRemoveFromUi()"));
        return {};
    }
    return postIds;
}

qint64 getNotesCountFromUi(PersistenceController &store)
{
    const auto count = store.viewContext().count<Notes>(Predicate::equals("idPostStatus", PostStatus::active));
    if (!count) {
        reportError(count.error().description, TSY_CONTEXT("getNotesCountFromUi()"));
        return 0;
    }
    return count.value();
}

qint64 getAllActiveNotesSymbolsCount(PersistenceController &store)
{
    qint64 symbols = 0;
    const auto read = store.viewContext().select(
        QStringLiteral("SELECT title, comment FROM Notes WHERE idPostStatus = %1").arg(PostStatus::active), {},
        [&](const QSqlQuery &q) {
            // Only title and comment are streamed, and no whole Notes row is built; both texts are
            // counted by graphemes, not UTF-16 units.
            symbols += graphemeCount(q.value(0).toString()) + graphemeCount(q.value(1).toString());
        });
    if (!read) {
        reportError(read.error().description, TSY_CONTEXT("getAllActiveNotesSymbolsCount()"));
        return 0;
    }
    return symbols;
}

Result<qint64> getUnsyncedCountFromUi(PersistenceController &store)
{
    StoreContext &view = store.viewContext();
    // Both count failures share this reporter. __LINE__ tells which of the two counts failed, and
    // the caller gets `undefined` instead of a partial sum.
    auto failed = [](const StoreError &error, int line) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("ошибка: ") + error.description +
                                                QStringLiteral(". getUnsyncedCountFromUi(), line: ") +
                                                QString::number(line)));
        return TsyError::undefined;
    };
    const auto updated = view.count<SyncUpdated>();
    if (!updated)
        return failed(updated.error(), __LINE__);
    const auto deleted = view.count<SyncDeleted>();
    if (!deleted)
        return failed(deleted.error(), __LINE__);
    return updated.value() + deleted.value();
}

Result<qint64> getNotUploadedFilesInBytesFromUi(PersistenceController &store)
{
    // An empty storageId together with a temp path marks a file staged locally but not uploaded;
    // the fileSize values of these files are summed as bytes.
    const auto files = store.viewContext().fetch<Files>(Predicate::equals("storageId", QString()) &&
                                                        Predicate::notEquals("fileTmpPath", QString()));
    if (!files) {
        reportError(files.error().description, TSY_CONTEXT("getNotUploadedFilesInBytesFromUi()"));
        return TsyError::undefined;
    }
    qint64 bytes = 0;
    for (const Files &file : files.value())
        bytes += file.fileSize;
    return bytes;
}

QString noteDisplayTitle(const std::optional<Notes> &note)
{
    const QString dots = QStringLiteral("...");
    if (!note)
        return dots;
    // The comment stands in only when the title is empty; a note with both empty gets "...".
    const QString &text = !note->title.isEmpty() ? note->title : note->comment;
    if (text.isEmpty())
        return dots;
    // Graphemes are counted in the head of the text only: a title of
    // megabytes costs what a short one does.
    const QString head = text.size() > 1024 ? text.left(1024) : text;
    const qsizetype headGraphemes = graphemeCount(head);
    const bool cutHead = head.size() < text.size();
    // Example: a 40-letter title fits the head, counts 40 graphemes, is cut to 30 and then gets
    // "...". When a 1024-unit head holds 30 graphemes or fewer, cutting the head could fall short
    // of 30, so the whole text is cut instead.
    QString shown = leftGraphemes(cutHead && headGraphemes <= displayTitleGraphemes ? text : head,
                                  displayTitleGraphemes);
    // The whole text is counted only when it was longer than the head and the head alone did not
    // already show more than 30 graphemes.
    if (headGraphemes > displayTitleGraphemes || (cutHead && graphemeCount(text) > displayTitleGraphemes))
        shown += dots;
    return shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString firstNoteTitle(const QList<Notes> &results)
{
    if (results.isEmpty())
        return QStringLiteral("");
    const Notes &first = results.first();
    const QString &text = !first.title.isEmpty() ? first.title : first.comment;
    if (text.isEmpty())
        return QStringLiteral("...");
    // 100 graphemes fit in the head of any text but a pathological one.
    if (text.size() > 4096) {
        // Asking for 101 graphemes of the head tells whether it holds more than 100. If it does,
        // its first 100 are final; if not, the whole text is cut below.
        const QString head = leftGraphemes(text.left(4096), 101);
        if (graphemeCount(head) > 100)
            return leftGraphemes(head, 100);
    }
    return leftGraphemes(text, 100);
}

} // namespace tsy
