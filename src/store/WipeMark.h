#pragma once

#include <QString>

namespace tsy
{

// A durable note, in the Documents folder, that a wipe of the local data has
// begun and not yet ended. Written and synced to disk before the wipe removes
// anything, removed once everything is gone: a wipe cut short by a crash or
// a power loss is then finished at the next start, before anything can read
// or send the old account's data.

// Writes the mark and syncs it (and its folder entry) to disk. False when the
// mark could not be made durable.
bool writeWipeMark();
bool wipeMarkExists();
// Removes the mark (and syncs its folder); nothing happens when it is missing.
void removeWipeMark();

} // namespace tsy
