#pragma once

#include "Entities.h"
#include "StoreChanges.h"
#include "StoreContext.h"

#include <QList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

// Changes of a note's attributes other than its texts (pin, place, parent,
// bin, public), made without reading or writing its texts in the program:
// a note from the service may hold a 20 MB comment.
namespace tsy
{

class PersistenceController;

// How a write the user started ended: committed, or refused by the store
// (every change of it rolled back) and why.
struct WriteOutcome {
    std::optional<StoreError> refusal;
    bool committed() const { return !refusal; }
};
// Told a write's outcome once the write is over.
using WriteDone = std::function<void(const WriteOutcome &)>;

// The outcome of saving the view context now (saveContextUi()).
WriteOutcome saveUserWriteUi(PersistenceController &store);

// The note `postId` with its texts left unread (title, comment and
// privateComment hold at most a character and an ellipsis): what such a
// change decides on. Never written back whole.
StoreResult<std::optional<Notes>> readNoteSettings(StoreContext &context, const QString &postId);

// The parent of the note `postId` ("" at the top level); none when no such
// note is stored. Reads no column stored after the title (reaching those
// walks every page of a long title).
StoreResult<std::optional<QString>> parentOfNote(StoreContext &context, const QString &postId);

// Gives the notes matching `which` these attribute values (names of
// non-text attributes, constant in the caller's code) and writes no other
// column. The notes whose values differ are named in the change notice.
void setNoteAttributes(StoreContext &context, const Predicate &which,
                       const QList<std::pair<const char *, QVariant>> &values);

// The bytes of the texts of the notes matching `which`, read from the rows'
// headers: no text is loaded.
qint64 textBytesOfNotes(StoreContext &view, const Predicate &which);

// Whether the notes matching `which` hold over 1 MB of texts (read from the
// rows' headers). Reaching any column of such a row but its first walks the
// row's pages, none of which the view context holds any more once the other
// context wrote: some 100 ms on the main thread for a 25 MB note. The writes
// below and the note editor's reads move such notes off the main thread.
bool holdLongTexts(StoreContext &view, const Predicate &which);

// Runs a write of note attributes for the user and saves it when `write`
// says so. SQLite rewrites a whole row to change one of its columns, reading
// its texts first: a second and more for a 25 MB note. So when the notes
// matching `rewritten` (those the write may change) hold long texts
// (holdLongTexts()), when another connection holds the store's write lock
// past a few tens of milliseconds (the sync writing a giant note), or while
// an earlier write of the user waits on the background context, the write
// runs there (writeNotesInBackground()) and the main thread goes on; else on
// the view context, done when this returns. Either way the user's writes
// land in the order they were made. `write` runs holding the write lock and
// decides on what it reads through the context it is given (never on a read
// made before: it may run seconds later); a read that fails refuses the
// write (StoreContext::refuse()). `written`, when given, runs once the write
// is over (saved, rolled back or not needed): on the main thread before this
// returns, or on the background context's thread after its save, with the
// save's outcome (committed when nothing needed a save).
// While it waits there, the lists and menus show `shown` (what the write
// will make of the notes, as the user asked it) in place of what the store
// holds (StoreChanges::showWaiting()), until it is over.
void writeNotesFromUi(PersistenceController &store, const Predicate &rewritten,
                      const std::function<bool(StoreContext &)> &write, const WriteDone &written = {},
                      const WaitingChanges &shown = {});
// The same always on the background context, behind every block queued
// before it (a deletion for good, whose triggers read every text).
void writeNotesInBackground(PersistenceController &store, const std::function<bool(StoreContext &)> &write,
                            const WriteDone &written = {}, const WaitingChanges &shown = {});

// The note as the screens show it: with what the user's waiting writes will
// make of it (StoreChanges::waitingFor()). Main thread.
Notes shownWithWaitingWrites(const StoreChanges &feed, Notes note);

} // namespace tsy
