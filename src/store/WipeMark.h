#pragma once

#include <QString>
#include <QStringList>

namespace tsy
{

// A durable note, in the Documents folder, that a wipe of the local data has
// begun and not yet ended. Written and synced to disk before the wipe removes
// anything, removed once everything is gone: a wipe cut short by a crash or
// a power loss is then finished at the next start, before anything can read
// or send the old account's data.

// Writes the mark and syncs it (and its folder entry) to disk. It holds the
// ids of the users whose traces the wipe must remove from the reports: a
// wipe cut short may already have cleared the settings and the store that
// named them. False when the mark could not be made durable; `diskFull`
// (when given) then tells whether the disk had no room for it.
bool writeWipeMark(const QStringList &userIds, bool *diskFull = nullptr);
bool wipeMarkExists();
// The user ids the mark holds; none when there is no mark (or an older one).
QStringList wipeMarkUserIds();
// Removes the mark (and syncs its folder); nothing happens when it is missing.
void removeWipeMark();

} // namespace tsy
