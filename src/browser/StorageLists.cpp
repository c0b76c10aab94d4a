#include "StorageLists.h"

#include "store/NoteReads.h"
#include "store/PersistenceController.h"

namespace tsy
{

namespace
{
NoteListItem noteItem(const Notes &note, bool first, bool last, bool pinnedGroup)
{
    NoteListItem item;
    item.kind = NoteListItem::Kind::note;
    item.key = note.postId;
    item.note = note;
    item.topPadding = first ? 16 : 8;
    item.bottomPadding = last ? 16 : 8;
    item.pinnedGroup = pinnedGroup;
    return item;
}
} // namespace

QList<NoteListItem> storageListItems(const QList<Notes> &pinned, const QList<Notes> &unpinned)
{
    QList<NoteListItem> items;
    items.reserve(pinned.size() + unpinned.size() + 1);
    for (qsizetype i = 0; i < pinned.size(); ++i)
        items << noteItem(pinned.at(i), i == 0, i == pinned.size() - 1, true);
    for (qsizetype i = 0; i < unpinned.size(); ++i)
        items << noteItem(unpinned.at(i), i == 0 && pinned.isEmpty(), i == unpinned.size() - 1, false);
    if (!items.isEmpty()) {
        NoteListItem footer;
        footer.kind = NoteListItem::Kind::footer;
        footer.key = bottomTooltipId;
        footer.topPadding = 8;
        footer.bottomPadding = 24;
        items << footer;
    }
    return items;
}

QList<NoteListItem> searchResultItems(const QList<Notes> &results)
{
    QList<NoteListItem> items;
    items.reserve(results.size());
    for (qsizetype i = 0; i < results.size(); ++i)
        items << noteItem(results.at(i), i == 0, i == results.size() - 1, false);
    return items;
}

StorageNotes fetchStorageNotes(PersistenceController &store)
{
    StorageNotes notes;
    StoreContext &context = store.viewContext();
    const auto pinned = pinnedNotesFetchRequest().fetch(context);
    if (pinned)
        notes.pinned = pinned.value();
    else
        reportError(AppErrors::crashlyticsError(pinned.error().description), QStringLiteral("pinnedNotes"));
    const auto unpinned = storageNotesFetchRequest().fetch(context);
    if (unpinned)
        notes.unpinned = unpinned.value();
    else
        reportError(AppErrors::crashlyticsError(unpinned.error().description), QStringLiteral("storageNotes"));
    return notes;
}

QString storageTitle(bool isSearching)
{
    return isSearching ? QStringLiteral("Search") : QStringLiteral("Storage");
}

QString storageSubtitle(const SubtitleState &s)
{
    if (s.isSearching) {
        if (s.searchText.isEmpty() || s.resultCount == 0)
            return QStringLiteral("Nothing found");
        if (s.resultCount <= 100)
            return QStringLiteral("found: ") + QString::number(s.resultCount) + QStringLiteral(" notes");
        return QStringLiteral("found: 100+ notes");
    }
    if (s.gateway == ViewModelGw::WsStatus::connecting && !s.showOnboarding)
        return QStringLiteral("loading ...");
    if (s.gateway == ViewModelGw::WsStatus::connected && s.isSyncing)
        return QStringLiteral("loading ...");
    if (s.showOnboarding)
        return QStringLiteral("Sign In");
    return {};
}

} // namespace tsy
