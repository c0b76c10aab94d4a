#pragma once

#include <QString>

namespace tsy
{

// Makes `path` a folder only its owner can enter (mode 0700): a missing
// folder is created so (its missing parents the usual way), an existing one
// is tightened. Other local users then cannot even list the names inside.
// False when the folder cannot be had.
bool makePrivateFolder(const QString &path);

// Makes an existing regular file readable and writable by its owner only
// (mode 0600); a missing file stays missing and a symbolic link is not
// followed. False when the file is there and could not be tightened.
bool makePrivateFile(const QString &path);

// makePrivateFolder() for `path` and every folder below it (an existing tree
// made open by hand or by an older version). False when one could not be had.
bool makePrivateTree(const QString &path);

// Removes every entry of the folder at `path` (the folder stays); a missing
// folder has nothing to remove. False, with the failure logged, when an
// entry could not be removed.
bool removeFolderContents(const QString &path);

// Where downloaded images (the favicons of link domains among them) are
// cached: <cache location>/images. Nothing is created here.
QString imageCacheFolder();

} // namespace tsy
