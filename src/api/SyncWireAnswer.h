#pragma once

#include "DownloadedFile.h"
#include "JsonReader.h"
#include "SyncWire.h"

#include <QByteArray>
#include <functional>
#include <memory>

namespace tsy
{

// The service's answer to a sync request, read as a stream. A first sync
// can carry tens of thousands of notes (over 100 MB of JSON): the answer's
// bytes stay as they arrived (a file, or a buffer), and its notes are read
// again, a slice at a time, when they are applied; no document of the whole
// answer and no list of all its notes is ever built.
//
// read() goes through the whole answer once with every rule of the strict
// reader (JsonReader.h): members by exact key in any order, other members
// ignored, an optional member missing or null is absent, a required member
// missing or null or any value of the wrong kind or width fails the whole
// answer; the bytes must be one JSON object, valid UTF-8, nested at most
// 1024 deep. Of a member given twice, the last counts. Only an answer that
// passed is handed out, so nothing is applied from one that did not.
class SyncAnswer
{
  public:
    // Reads the answer in `bytes` / in the file `file`.
    static JsonResult<SyncAnswer> read(QByteArray bytes);
    static JsonResult<SyncAnswer> read(DownloadedFile file);

    // Every member but the notes: syncNotesUpdated stays absent here.
    const RespSyncedNotes &head() const { return m_head; }
    // Whether "notes_updated" is present (an empty list counts), and how many notes it holds.
    bool hasNotes() const { return m_hasNotes; }
    qsizetype noteCount() const { return m_noteCount; }

    // Hands the notes over in document order, up to `sliceSize` at a time
    // (fewer once their texts hold `sliceChars` characters, when given),
    // each slice to `apply`; stops early when `apply` answers false. True
    // when every note was handed over.
    bool readNotes(qsizetype sliceSize, const std::function<bool(QList<SyncNotes> &&)> &apply,
                   qsizetype sliceChars = 0) const;

    // The whole answer as one record, notes included (small answers, tests).
    RespSyncedNotes toRecord() const;

    // Where the answer's bytes are.
    struct Source;

  private:
    static JsonResult<SyncAnswer> readSource(std::shared_ptr<const Source> source);

    std::shared_ptr<const Source> m_source;
    RespSyncedNotes m_head;
    bool m_hasNotes = false;
    qsizetype m_noteCount = 0;
    int m_notesOccurrences = 0; // of "notes_updated" given more than once, the last counts
};

} // namespace tsy
