#pragma once

#include <QString>
#include <sys/types.h>

namespace tsy
{

// The access mode a file this program writes gets. Inside the program's own
// data folder (the work folders, where downloads land) only the user may
// read it: 0600. Anywhere else the user chose the place, so the file gets
// what the user's other programs give it: the mode of the file it replaces,
// or for a new file 0666 less the process's umask.
// Ask before the file is written (a replaced file's mode is read then).
mode_t savedFileMode(const QString &destinationPath);

// Gives the file at `path` that mode; false when it cannot be set.
bool applyFileMode(const QString &path, mode_t mode);

// The process's file-creation mask, read without changing it.
mode_t currentUmask();

} // namespace tsy
