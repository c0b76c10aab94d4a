#pragma once

#include "StoreContext.h"

class QSqlDatabase;

namespace tsy
{

// Creates the tables and indexes of the store when missing (one table per
// entity, named like it; text columns NOT NULL DEFAULT '', integers NOT NULL
// DEFAULT 0) and records the schema version.
bool createStoreSchema(const QString &connectionName, StoreError *error);

// The indexes an opened store may still lack that take seconds to build over
// a large older store (Notes_children, which replaces Notes_idParent): built
// on the background context once the store is open, so that the first window
// does not wait for them. Until then the reads use the index they replace.
bool createIndexesBehind(StoreContext &context, StoreError *error);

// Trigram indexes of the folded texts of Notes (title, comment and private
// comment; which trigrams a note holds, no positions) and of Links (title,
// with positions). Both are filled in the background (SearchIndexer.h); the
// notes not in theirs yet are listed in notesSearchPending (column
// noteRowid), the links in linksSearchPending (column linkRowid).
inline constexpr char notesSearchIndex[] = "NotesSearchIndex";
inline constexpr char notesSearchPending[] = "NotesSearchIndexPending";
// The same of the notes' folded titles alone, kept in step with the index
// above (the notes waiting for that one wait for this one too): the notes
// whose titles hold a text, found without reading every candidate note.
inline constexpr char notesTitleSearchIndex[] = "NotesSearchIndexTitles";
// The texts an indexed note had when they changed or the note went (column
// noteRowid, then titleFolded, comment, privateComment): the indexer takes
// its entries out of both indexes with them before it indexes it again.
inline constexpr char notesSearchForget[] = "NotesSearchIndexForget";
// One row: how many notes' entries were taken out of the notes' indexes
// since they were last compacted (column forgotten; SearchIndexer.h).
inline constexpr char notesSearchUpkeep[] = "NotesSearchIndexUpkeep";
// The notes' indexes hold the first `indexedTextLength` characters of each
// text: indexing more of a giant note would keep the store's write lock for
// seconds (a user's write waits behind it). The notes with a longer text are
// listed here (column noteRowid) and read whole by every search, as the
// notes waiting for the index are.
inline constexpr char notesSearchPartial[] = "NotesSearchIndexPartial";
inline constexpr int indexedTextLength = 65536;
inline constexpr char linksSearchIndex[] = "LinksSearchIndex";
inline constexpr char linksSearchPending[] = "LinksSearchIndexPending";

// The schema version this build writes (PRAGMA user_version). Version 2 adds
// the title keys of Notes (titleLowered, titleSortKey); opening a version 1
// store adds and fills them. Version 3 fills the notes' search index in the
// background; the notes of an older store are all in its index already.
// Version 4 keeps no folded copies of comments and an index without
// positions; opening an older store drops both and indexes its notes anew.
// Version 5 fills the links' index in the background too; opening an older
// store indexes its links anew. Version 6 adds the titles' index; opening an
// older store fills it with the titles of the notes already indexed.
// Version 7 takes a changed note's entries out of the index in the
// background (notesSearchForget); opening an older store replaces its
// triggers. Version 8 compacts the notes' indexes once enough entries were
// taken out (notesSearchUpkeep); an older store's indexes are compacted once
// after it is opened. Version 9 reads a note's children in their order from
// an index (Notes_children), which replaces the index on the parent alone.
// Version 10 indexes the start of a note's long texts (notesSearchPartial);
// opening an older store takes out what its indexes hold of the long texts
// and indexes those notes anew. Version 11 keeps only the heads of the title
// keys in the titles' index (Notes_titleOrder, TitleOrder.h); opening an
// older store makes that index anew.
inline constexpr int storeSchemaVersion = 11;

} // namespace tsy
