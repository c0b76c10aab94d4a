#pragma once

#include "StoreContext.h"

#include <QDeadlineTimer>

// The search indexes of notes and links are filled apart from the writes
// that change their texts. A write only marks the note or link (a row of
// NotesSearchIndexPending or LinksSearchIndexPending, kept by triggers, with
// the old texts of an indexed note in NotesSearchIndexForget); the store's
// background context then takes out old entries and indexes the marked ones
// in small batches, each its own transaction, which ends after 25 notes or
// once its time is up. A note's entries hold the start of each of its texts
// (StoreSchema.h, notesSearchPartial), so that one note of megabytes keeps
// the write lock no longer than a few short ones. Until a note or link is indexed, the search
// scans its texts, folding them as it reads (Predicate::containsFoldedTrigrams,
// Predicate::containsFoldedAny), so a search never misses one, indexed or not.
// The marks are rows of the store: what waits when the program ends is
// indexed after the next start.
//
// Taking a note out of a trigram index only adds a mark that cancels its
// entries once the index merges its segments, and the automatic merges
// rarely reach the largest, oldest ones: deleted and rewritten notes would
// leave the index twice and more its size. So the store counts the notes
// taken out since the indexes were last compacted, and once they reach a
// fifth of the notes, the background indexer, caught up, merges the indexes
// into one segment each, a few pages per transaction. Then a store made
// with incremental auto-vacuum gives its free pages back to the file system.
namespace tsy
{

// Notes indexed per transaction of the background indexer, and the time
// after which it ends sooner: short enough that a save of the screens never
// waits long for the store's write lock.
inline constexpr int searchIndexBatch = 25;
inline constexpr int searchIndexBatchMs = 20;
// Links indexed in the same transaction: only their titles are indexed.
inline constexpr int linkSearchIndexBatch = 100;

// Takes out the old entries of changed or deleted notes and indexes marked
// notes, up to `maxNotes` of both together, oldest first, in the context's
// transaction (the caller saves), one note at a time until `deadline` (at
// least one). The number done (under `maxNotes` once nothing is left or the
// time is up), or -1 on failure.
int indexPendingNotes(StoreContext &context, int maxNotes, QDeadlineTimer deadline = QDeadlineTimer::Forever);

// A condition on a row of Notes (or of the texts kept of one): a text is
// longer than the notes' indexes hold of it.
QString longNoteTextSql();

// The same for up to `maxLinks` marked links.
int indexPendingLinks(StoreContext &context, int maxLinks);

// Number of notes and links not in the search indexes yet, and of old
// entries not taken out yet.
StoreResult<qint64> pendingSearchIndexCount(StoreContext &context);

// Pages merged per transaction of a compaction.
inline constexpr int searchIndexMergePages = 128;
// Free pages given back per transaction.
inline constexpr int freePagesPerStep = 1024;

// Whether the notes' indexes wait for a compaction: the notes taken out of
// them since the last one reached a fifth of the notes, and at least
// `minimumForgotten`.
inline constexpr int minimumForgottenForCompaction = 200;
StoreResult<bool> searchIndexCompactionDue(StoreContext &context);

// One step of a compaction: merges up to about `pages` pages of the notes'
// indexes in the context's transaction (the caller saves). 1 when it merged
// some, 0 when none was left to merge (the count of notes taken out is then
// reset), -1 on failure.
int compactSearchIndexes(StoreContext &context, int pages);

// Gives up to `pages` free pages of the store back to the file system, when
// the store was made with incremental auto-vacuum and has more free than
// `pages` / 4. The number given back, or -1 on failure.
int releaseFreePages(StoreContext &context, int pages);

} // namespace tsy
