#pragma once

#include "Entities.h"
#include "StoreContext.h"

#include <QList>
#include <QSet>
#include <QStringList>

// The store writes and reads of the sync engine, run on the background
// context: batch upserts of the rows a service answer carries, the write lock
// the engine holds while it applies them, and the id reads of its clean-ups.
namespace tsy
{

// Takes the store's write lock now (an immediate transaction, through a
// statement that changes nothing), so that no other context can commit
// between the checks that follow and the writes that depend on them. It is
// held until the context is saved.
bool lockForWriting(StoreContext &context);

// While a large answer is written, slice after slice: SQLite folds its
// write-ahead log into the store file after every 32 MB written instead of
// every 4 MB (each fold waits for the disk twice), and once the answer is in
// (`bulk` false) folds it after every 4 MB again; the log file then shrinks
// back to 4 MB at its next restart. False when the setting failed (the
// writes work either way).
bool setBulkWriting(StoreContext &context, bool bulk);

// Insert the rows, or overwrite the stored rows with the same unique key, in
// batches of many rows per statement. Each row is named in the change notice
// as inserted or updated. False when a read or write failed.
// Notes: every attribute but postId and storagePosition (a stored note keeps its pin).
bool upsertSyncedNotes(StoreContext &context, const QList<Notes> &notes);
// Files: every attribute but fileId and tsThumbDownloaded.
bool upsertSyncedFiles(StoreContext &context, const QList<Files> &files);
// Links: every attribute but linkId.
bool upsertSyncedLinks(StoreContext &context, const QList<Links> &links);
// Authors: one row per author id, a known author updated.
bool upsertAuthors(StoreContext &context, const QList<Authors> &authors);

// fileIds of Thumbs rows whose attachment is gone.
StoreResult<QStringList> orphanedThumbFileIds(StoreContext &context);
// fileIds of every attachment.
StoreResult<QSet<QString>> allFileIds(StoreContext &context);

} // namespace tsy
