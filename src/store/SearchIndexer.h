#pragma once

#include "StoreContext.h"

// The search indexes of notes and links are filled apart from the writes
// that change their texts. A write only marks the note or link (a row of
// NotesSearchIndexPending or LinksSearchIndexPending, kept by triggers, with
// the old texts of an indexed note in NotesSearchIndexForget); the store's
// background context then takes out old entries and indexes the marked ones
// in small batches, each its own transaction. Until a note or link is indexed, the search
// scans its texts, folding them as it reads (Predicate::containsFoldedTrigrams,
// Predicate::containsFoldedAny), so a search never misses one, indexed or not.
// The marks are rows of the store: what waits when the program ends is
// indexed after the next start.
namespace tsy
{

// Notes indexed per transaction of the background indexer: short enough that
// a save of the screens never waits long for the store's write lock.
inline constexpr int searchIndexBatch = 25;
// Links indexed in the same transaction: only their titles are indexed.
inline constexpr int linkSearchIndexBatch = 100;

// Takes out the old entries of changed or deleted notes and indexes marked
// notes, up to `maxNotes` of both together, oldest first, in the context's
// transaction (the caller saves). The number done (under `maxNotes` once
// nothing is left), or -1 on failure.
int indexPendingNotes(StoreContext &context, int maxNotes);

// The same for up to `maxLinks` marked links.
int indexPendingLinks(StoreContext &context, int maxLinks);

// Number of notes and links not in the search indexes yet, and of old
// entries not taken out yet.
StoreResult<qint64> pendingSearchIndexCount(StoreContext &context);

} // namespace tsy
