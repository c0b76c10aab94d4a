#pragma once

#include "NoteRowsModel.h"
#include "sync/ViewModelGw.h"

namespace tsy
{

// The window's title and subtitle.
QString storageTitle(bool isSearching);
struct SubtitleState {
    bool isSearching = false;
    QString searchText;
    qsizetype resultCount = 0;
    ViewModelGw::WsStatus gateway = ViewModelGw::WsStatus::connecting;
    bool isSyncing = false;
    bool showOnboarding = false;
    bool lastSyncFoundDiskFull = false; // said until a sync succeeds
};
QString storageSubtitle(const SubtitleState &state);

} // namespace tsy
