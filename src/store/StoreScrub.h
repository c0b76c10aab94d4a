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

// Removes the store's files (the database, its write-ahead log, its shared
// memory), which needs no free space: what a full disk kept the scrub from
// rewriting is then no longer readable from the disk. Connections still open
// keep the removed files until they close, and their writes fail. False,
// with the error, when a file is left.
bool removeStoreFiles(const QString &storePath, StoreError *error);

} // namespace tsy
