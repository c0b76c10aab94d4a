#pragma once

#include "Entities.h"
#include "StoreContext.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <vector>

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

// While a large answer is written, slice after slice: the write-ahead log is
// folded into the store file beside the writes, on a connection of its own,
// after every 64 MB written, instead of by the writing connection after its
// commit (LogFolder). Each fold copies every page written since the one
// before, most of the store's pages over a large answer; done by the writer,
// it held up every slice behind it. The log may grow to 512 MB meanwhile.
// Once the answer is in (`bulk` false) the log is folded in at once, without
// waiting for readers, and then after every 4 MB again; the log file shrinks
// back to 4 MB at its next restart. False when a setting failed (the writes
// work either way).
bool setBulkWriting(StoreContext &context, bool bulk);

// Rows of one table made ready for an upsert away from the store's thread:
// every value it binds, texts as the UTF-8 the store keeps and the derived
// columns made, so that the background context only binds and writes them.
// Each row also carries its change key and the note it belongs to.
class SyncedRowValues
{
  public:
    struct Value {
        enum class Kind : quint8 { integer, text, bytes } kind = Kind::integer;
        qint64 number = 0;
        QByteArray bytes;
    };

    static SyncedRowValues of(const QList<Notes> &notes);
    static SyncedRowValues of(const QList<Files> &files);
    static SyncedRowValues of(const QList<Links> &links);

    qsizetype size() const { return m_keys.size(); }
    qsizetype columnCount() const { return m_columns; }
    const QString &key(qsizetype row) const { return m_keys.at(row); }
    const QString &postId(qsizetype row) const { return m_postIds.at(row); }
    const Value &value(qsizetype row, qsizetype column) const { return m_values[size_t(row * m_columns + column)]; }

  private:
    template <class Row> static SyncedRowValues made(const QList<Row> &rows);

    qsizetype m_columns = 0;
    QStringList m_keys, m_postIds;
    std::vector<Value> m_values; // row after row
};

// Insert the rows, or overwrite the stored rows with the same unique key, in
// batches of many rows per statement, leaving out the rows of the notes in
// `skippedNotes`. Each row written is named in the change notice as inserted
// or updated. False when a read or write failed.
// Notes: every attribute but postId and storagePosition (a stored note keeps its pin).
bool upsertSyncedNotes(StoreContext &context, const SyncedRowValues &notes, const QSet<QString> &skippedNotes = {});
bool upsertSyncedNotes(StoreContext &context, const QList<Notes> &notes);
// Files: every attribute but fileId and tsThumbDownloaded.
bool upsertSyncedFiles(StoreContext &context, const SyncedRowValues &files, const QSet<QString> &skippedNotes = {});
// Links: every attribute but linkId.
bool upsertSyncedLinks(StoreContext &context, const SyncedRowValues &links, const QSet<QString> &skippedNotes = {});
// Authors: one row per author id, a known author updated.
bool upsertAuthors(StoreContext &context, const QList<Authors> &authors);

// fileIds of Thumbs rows whose attachment is gone.
StoreResult<QStringList> orphanedThumbFileIds(StoreContext &context);
// fileIds of every attachment.
StoreResult<QSet<QString>> allFileIds(StoreContext &context);

} // namespace tsy
