/*
 * Maps search and sync state to the window's title and subtitle texts, with the subtitle's checks
 * taken in priority order.
 */
#include "StorageLists.h"

#include "sync/SyncOutcome.h"

namespace tsy
{

QString storageTitle(bool isSearching)
{
    return isSearching ? QStringLiteral("Search") : QStringLiteral("Storage");
}

QString storageSubtitle(const SubtitleState &s)
{
    if (s.isSearching) {
        // An empty search text counts as nothing found, whatever resultCount says.
        if (s.searchText.isEmpty() || s.resultCount == 0)
            return QStringLiteral("Nothing found");
        if (s.resultCount == 1)
            return QStringLiteral("found: 1 note");
        // Counts above 100 are capped: 250 gives "found: 100+ notes".
        if (s.resultCount <= 100)
            return QStringLiteral("found: ") + QString::number(s.resultCount) + QStringLiteral(" notes");
        return QStringLiteral("found: 100+ notes");
    }
    // Onboarding skips the disk-full and connecting texts, then shows "Sign In" unless a connected
    // sync is running.
    if (s.lastSyncFoundDiskFull && !s.showOnboarding)
        return diskFullSyncStatusText();
    if (s.gateway == ViewModelGw::WsStatus::connecting && !s.showOnboarding)
        return QStringLiteral("loading ...");
    if (s.gateway == ViewModelGw::WsStatus::connected && s.isSyncing)
        return QStringLiteral("loading ...");
    if (s.showOnboarding)
        return QStringLiteral("Sign In");
    return {};
}

} // namespace tsy
