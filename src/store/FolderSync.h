#pragma once

#include <QString>

namespace tsy
{

// Makes the entries created, renamed or removed in `folder` durable. False
// when the folder could not be opened or synced.
bool syncFolder(const QString &folder);

} // namespace tsy
