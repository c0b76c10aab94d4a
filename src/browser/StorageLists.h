#pragma once

#include "NoteListModel.h"
#include "sync/ViewModelGw.h"

namespace tsy
{

class PersistenceController;

// The scroll id of the storage list's help footer.
inline const QString bottomTooltipId = QStringLiteral("bottom_tooltip_id");

// The rows of the storage list: the pinned notes in pin order, then the
// other first-level notes, then the help footer (none when both are empty);
// 16 points above the first row of a group and below the last one.
QList<NoteListItem> storageListItems(const QList<Notes> &pinned, const QList<Notes> &unpinned);
// The rows of the search results, in result order.
QList<NoteListItem> searchResultItems(const QList<Notes> &results);

// The pinned and unpinned first-level notes, read from the view context.
struct StorageNotes {
    QList<Notes> pinned;
    QList<Notes> unpinned;
};
StorageNotes fetchStorageNotes(PersistenceController &store);

// The window's title and subtitle.
QString storageTitle(bool isSearching);
struct SubtitleState {
    bool isSearching = false;
    QString searchText;
    qsizetype resultCount = 0;
    ViewModelGw::WsStatus gateway = ViewModelGw::WsStatus::connecting;
    bool isSyncing = false;
    bool showOnboarding = false;
};
QString storageSubtitle(const SubtitleState &state);

} // namespace tsy
