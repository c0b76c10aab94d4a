#pragma once

#include "CollectLocalChanges.h"
#include "api/SyncWire.h"
#include "api/SyncWireAnswer.h"
#include "store/Errors.h"

#include <QStringList>

// Writing the service's answer to a sync request into the local store. Each
// function runs its work as blocks on the background context while the sync
// queue waits.
namespace tsy
{

// Returned notes written per transaction. A commit writes again every page
// its transaction touched, the last page of each table and index and the
// titles' index leaves (which take notes at random places) among them, and
// its cost grows with the store: with 200 notes a commit, the commits were
// nearly half of a large answer's writes. The screens wait for the write lock
// for the length of one transaction: with 1,000 notes, a tenth to a third of
// the transactions of a 100,000-note answer held it over 100 ms; with 500, as
// few as with 200, for most of the gain.
constexpr qsizetype syncedNotesPerTransaction = 500;
// Fewer once their texts hold this many characters: a slice is held twice
// over (read, and written meanwhile), and four giant notes of 25 million
// characters in one slice took the memory of a first sync past 400 MB.
constexpr qsizetype syncedTextCharsPerTransaction = 8 * 1024 * 1024;

// The ids of notes_deleted ("" gives no id), or none when the answer has none.
QStringList serverDeletedPostIds(const RespSyncedNotes &answer);

// Applies the answer: the notes it deleted go with their attachments and
// links; every returned note overwrites the local row (all but postId and
// storagePosition) and its attachments and links become exactly the returned
// sets (an attachment keeps one row: "s3", no staged path). A returned note
// with a change marker newer than `snapshot` holds a local edit the request
// did not carry: it is left as it is and goes up with the next run. Then the
// settled markers go (the snapshot's rows, and every marker of a note the
// service deleted) and Thumbs rows whose attachment is gone are dropped.
// The returned notes are read from the answer a slice at a time, each slice
// (syncedNotesPerTransaction notes) written in a transaction of its own and
// announced once committed.
// Returns the file ids of the dropped Thumbs rows, or the failure of a store
// step (reported; what was saved before stays, no marker goes):
// `deviceStorageFull` when the disk had no room, else `undefined`.
Result<QStringList> insertSyncedNotes(const SyncAnswer &answer, const MarkerSnapshot &snapshot);

// Sets the pin positions of the answer on existing notes, except on a note
// whose position changed again locally after `snapshot` (its newer position
// goes up with the next run). A failure when a read failed (reported; the
// other entries are still applied and saved) or the save failed.
Status applyStoragePositions(const RespSyncedNotes &answer, const MarkerSnapshot &snapshot);

// Deletes the position markers of `snapshot` and those of the notes the
// service deleted. A failure when that or its save failed (reported).
Status deleteStoragePositionMarkers(const MarkerSnapshot &snapshot, const QStringList &serverDeletedIds);

// Stores the answer's authors, one row per author id (a known author is
// updated). A failure when the save failed (reported).
Status insertAuthors(const RespSyncedNotes &answer);

} // namespace tsy
