#pragma once

#include "store/Entities.h"
#include "store/Records.h"

namespace tsy
{

// A stored attachment as a row of the files and images sheets, not yet
// downloaded in this session.
FileUiTempDownloaded downloadedFileRow(const Files &file);

} // namespace tsy
