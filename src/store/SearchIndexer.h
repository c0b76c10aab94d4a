#pragma once

#include "StoreContext.h"

// The notes' search index is filled apart from the writes that change note
// texts. A write only marks the note (a row of NotesSearchIndexPending, kept
// by triggers); the store's background context then indexes the marked notes
// in small batches, each its own transaction. Until a note is indexed, the
// search scans its texts, folding them as it reads (Predicate::containsFoldedTrigrams), so a
// search never misses a note, indexed or not.
namespace tsy
{

// Notes indexed per transaction of the background indexer: short enough that
// a save of the screens never waits long for the store's write lock.
inline constexpr int searchIndexBatch = 25;

// Indexes up to `maxNotes` marked notes, oldest first, in the context's
// transaction (the caller saves). The number indexed, or -1 on failure.
int indexPendingNotes(StoreContext &context, int maxNotes);

// Number of notes not in the search index yet.
StoreResult<qint64> pendingSearchIndexCount(StoreContext &context);

} // namespace tsy
