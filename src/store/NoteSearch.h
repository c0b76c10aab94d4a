#pragma once

#include "Entities.h"
#include "NoteRowExtras.h"

#include <QSet>
#include <functional>
#include <memory>
#include <optional>

// The two searches of the note store. Both rank their matches by how well the
// title fits the text and keep at most limit + 1 notes. A failed fetch is
// reported and answers an empty list. The ...FromUi forms read the view
// context on the main thread; the ...InBackground forms read the store's
// background context, so that a screen never waits for a search.
namespace tsy
{

class PersistenceController;

// The storage screen's search: active notes whose title, comment or private
// comment contains the text (ignoring case and diacritics) or whose postId is
// the text; when those are limit or fewer, topped up with active notes that
// have a link whose title contains the text. An absent or empty text finds
// nothing.
QList<Notes> getNotesListSearchedFromUi(PersistenceController &store, int limit, const std::optional<QString> &text);

// The move-to-parent sheet's search: the user's own active notes (postId
// beginning with uid, ignoring case) other than the note itself and its
// current parent, whose title or comment contains the text. With an empty
// text: every such first-level note with a title or comment, newest saved
// first, unranked and uncut.
QList<Notes> getNotesSearchedTitlesFromUi(PersistenceController &store, int limit, const QString &searchText,
                                          const QString &postId, const QString &parentId, const QString &uid);

// The notes a moved note may not be put under: the note itself and every
// note under it (a cycle otherwise). Read once, on the store's background
// context, by the first read that needs them; the picker's reads share it.
class MovedSubtree
{
  public:
    explicit MovedSubtree(const QString &postId) : m_postId(postId) {}
    // Only on the background context.
    const QSet<QString> &ids(StoreContext &context);

  private:
    QString m_postId;
    std::optional<QSet<QString>> m_ids;
};

// The parent search above on the store's background context, its texts read
// as `cut` says, without the notes of `excluded` (when given). `stillWanted`
// is asked there first (a newer search may have made this one pointless: it
// then never runs); `done` receives the answer there, so a screen passes a
// completeOn() wrapper.
void searchNoteTitlesInBackground(PersistenceController &store, int limit, const QString &searchText,
                                  const QString &postId, const QString &parentId, const QString &uid,
                                  std::function<bool()> stillWanted, std::function<void(QList<Notes>)> done,
                                  const TextCut &cut = {}, std::shared_ptr<MovedSubtree> excluded = {});

// The notes the parent search offers with an empty text, a batch at a time,
// for a picker that shows them as they are scrolled to.
struct ParentCandidatesBatch {
    // Where a batch ends: the next one starts after it.
    struct Place {
        qint64 tsSaved = 0;
        qint64 rowId = 0;
    };
    QList<Notes> notes;
    bool more = false; // a batch may follow
    Place last;        // of the last note read
};
// Reads on the store's background context the batch of `size` notes after
// `after` (none: the first batch), newest saved first, texts read as `cut`
// says, leaving out those of `excluded` (when given); a batch that leaves out
// all it read is followed by the next, until one keeps a note or the end is
// reached. `stillWanted` and `done` as above. A failed read is reported and
// answers an empty batch.
void readParentCandidatesInBackground(PersistenceController &store, const QString &postId, const QString &parentId,
                                      const QString &uid, const std::optional<ParentCandidatesBatch::Place> &after,
                                      int size, const TextCut &cut, std::function<bool()> stillWanted,
                                      std::function<void(ParentCandidatesBatch)> done,
                                      std::shared_ptr<MovedSubtree> excluded = {});

// The storage screen's search as its result rows show it: the notes found
// (as getNotesListSearchedFromUi() finds them), read as a list reads its
// rows with `cut`, and their extras (none when their read failed). A failed
// read of the rows is reported and answers no rows.
struct SearchedNoteRows {
    QList<Notes> notes;
    QHash<QString, NoteRowExtras> extras; // postId -> extras
    // false: `notes` are the first of the notes found; the answer with all
    // of them follows.
    bool whole = true;
    qsizetype foundCount = 0; // the notes found in all; -1: not counted yet
};
// The search and its rows' read on the store's background context, so that
// the main thread only shows them; `stillWanted` as above, asked again
// before each read of rows. Where more than `firstRows` notes are found (and
// `firstRows` > 0), `done` is called twice: first with the rows of the first
// `firstRows` of them, as soon as those are read, then with all.
void searchNoteRowsInBackground(PersistenceController &store, int limit, const QString &text, const TextCut &cut,
                                int firstRows, std::function<bool()> stillWanted,
                                std::function<void(SearchedNoteRows)> done);

// Stable sort by relevance of the title to the text: titles beginning with
// it (case-insensitive), then titles containing it (ignoring case and
// diacritics), then the rest; within a group by lower-cased title.
void sortSearchedNotes(QList<Notes> &notes, const QString &searchText);

} // namespace tsy
