#pragma once

#include "api/SyncWire.h"

#include <QByteArray>
#include <QList>

namespace tsy::bench
{

// The notes of a first sync of `count` notes, as the service sends them: the
// shared benchmark notes (BenchText's randomNote: titles of 12-51
// characters, comments of 1-4 KB), each with a private comment of up to 200
// characters, 2 links and 1 attachment; one note in ten on the storage
// screen's first level. The same `count` gives the same notes.
QList<SyncNotes> benchSyncNotes(int count);

// The service's answer carrying benchSyncNotes(count), as compact JSON.
QByteArray benchSyncAnswerJson(int count);

// The service's answer carrying `count` giant notes: each a title of
// `titleChars` and a comment of `commentChars` random words, with its links
// and attachment as benchSyncNotes() gives them.
QByteArray giantSyncAnswerJson(int count, int titleChars, int commentChars);

} // namespace tsy::bench
