#pragma once

#include <QString>

namespace tsy
{

// Makes `path` a folder only its owner can enter (mode 0700): a missing
// folder is created so (its missing parents the usual way), an existing one
// is tightened. Other local users then cannot even list the names inside.
// False when the folder cannot be had.
bool makePrivateFolder(const QString &path);

} // namespace tsy
