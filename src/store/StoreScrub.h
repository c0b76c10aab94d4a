#pragma once

#include "StoreContext.h"

namespace tsy
{

// Leaves no trace of deleted rows in the store's files: the search indexes
// drop the entries of deleted notes and links ("optimize" merges them out),
// the file is rewritten without its free pages (VACUUM), and the write-ahead
// log is checkpointed and truncated to nothing. Run on the background context
// after the deletions are saved (no unsaved change), on a store whose notes
// and links are gone. False, with the error, when a step failed, notes or
// links are left (nothing is rewritten then) or a reader kept the log from
// being emptied.
bool scrubStoreFiles(StoreContext &context, StoreError *error);

} // namespace tsy
