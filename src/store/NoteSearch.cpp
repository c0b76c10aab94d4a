#include "NoteSearch.h"

#include "DeleteNoteManager.h"
#include "NoteFacts.h"
#include "PersistenceController.h"
#include "SearchText.h"
#include "StoreSchema.h"
#include "TitleOrder.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace tsy
{

namespace
{

struct RankKey {
    bool prefix = false;
    bool contains = false;
    QString lowered; // NFC, so canonically equal titles compare equal
};

RankKey rankKey(const QString &title, const QString &titleFolded, const QString &loweredText, const QString &foldedText)
{
    const QString lowered = title.toLower();
    return {lowered.startsWith(loweredText), !foldedText.isEmpty() && titleFolded.contains(foldedText),
            lowered.normalized(QString::NormalizationForm_C)};
}

// True when a ranks before b.
bool ranksBefore(const RankKey &a, const RankKey &b)
{
    if (a.prefix != b.prefix)
        return a.prefix;
    if (a.contains != b.contains)
        return a.contains;
    return QString::compare(a.lowered, b.lowered, Qt::CaseSensitive) < 0;
}

// Stable-sorts items by the rank of their titles. keyOf(item, loweredText,
// foldedText) gives an item's RankKey.
template <class T, class KeyOf> void rank(QList<T> &items, const QString &text, KeyOf keyOf)
{
    const QString loweredText = text.toLower();
    const QString foldedText = foldForSearch(text);
    QList<std::pair<RankKey, T>> keyed;
    keyed.reserve(items.size());
    for (T &item : items)
        keyed.append({keyOf(item, loweredText, foldedText), std::move(item)});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return ranksBefore(a.first, b.first); });
    items.clear();
    for (auto &entry : keyed)
        items.append(std::move(entry.second));
}

// The notes of `rowIds` (texts cut at `cut`), in that order (a row gone
// between the two reads is left out). Only the rowids go through the ranking
// (SQLite sorts whole result rows, long texts included); the kept rows are
// read afterwards.
StoreResult<QList<Notes>> notesInOrder(StoreContext &view, const QList<qint64> &rowIds, const TextCut &cut = {})
{
    const auto rows = view.fetch<Notes>(Predicate::in("rowid", rowIds), {}, -1, cut);
    if (!rows)
        return rows.error();
    QHash<qint64, qsizetype> place;
    for (qsizetype i = 0; i < rowIds.size(); ++i)
        place.insert(rowIds[i], i);
    QList<Notes> ordered(rowIds.size());
    qsizetype found = 0;
    for (const Notes &note : rows.value()) {
        ordered[place.value(note.rowId)] = note;
        ++found;
    }
    if (found != rowIds.size())
        ordered.removeIf([](const Notes &n) { return n.rowId == 0; });
    return ordered;
}

// Matches of `where`, ranked in SQL as rank() ranks titles, ties in
// tsSaved order (newest first) then insertion order, the first `count` only.
// The stored keys (titleLowered, titleFolded, titleSortKey) are the forms
// rankKey() compares, and tsy_title_rank() ranks prefix and contains as it
// does, so the order is the same.
StoreResult<QList<qint64>> rankedMatchIds(StoreContext &view, const Predicate &where, const QString &text, int count)
{
    QVariantList arguments = where.arguments();
    // The texts go as UTF-8 bytes, which tsy_title_rank() reads as they are:
    // bound as text, they would be converted again for every row.
    arguments << titleRankArguments(text.toLower().toUtf8(), foldForSearch(text).toUtf8()) << count;
    QList<qint64> rowIds;
    const auto ranked =
        view.select(QStringLiteral("SELECT rowid FROM Notes WHERE ") + where.sql() + QStringLiteral(" ORDER BY ") +
                        titleRankSql() + QStringLiteral(" DESC, ") + titleOrderSql() + QStringLiteral(" LIMIT ?"),
                    arguments, [&rowIds](const QSqlQuery &q) { rowIds << q.value(0).toLongLong(); });
    if (!ranked)
        return ranked.error();
    return rowIds;
}

// rankedMatchIds() one rank at a time, prefix matches first: each rank's
// matches are read in the order of the titles' index (titleOrderSql(): the
// ranking's order within a rank), so a read stops at the count instead of
// ranking every match. The rank is read from the index, so a note's row is
// read only when its title has the rank read (or is longer than the index
// holds), and its long texts only when its title does not hold the text.
StoreResult<QList<qint64>> rankedMatchIdsByTitleOrder(StoreContext &view, const Predicate &where, const QString &text,
                                                      int count)
{
    const QByteArray lowered = text.toLower().toUtf8();
    const QByteArray folded = foldForSearch(text).toUtf8();
    QList<qint64> rowIds;
    for (int rank = 2; rank >= 0 && rowIds.size() < count; --rank) {
        QVariantList arguments = titleRankArguments(lowered, folded);
        arguments << rank << where.arguments() << count - int(rowIds.size());
        const auto read = view.select(QStringLiteral("SELECT rowid FROM Notes INDEXED BY Notes_titleOrder WHERE ") +
                                          titleRankSql() + QStringLiteral(" = ? AND (") + where.sql() +
                                          QStringLiteral(") ORDER BY ") + titleOrderSql() + QStringLiteral(" LIMIT ?"),
                                      arguments, [&rowIds](const QSqlQuery &q) { rowIds << q.value(0).toLongLong(); });
        if (!read)
            return read.error();
    }
    return rowIds;
}

Predicate noteTextContains(const QList<const char *> &columns, const QString &text)
{
    return Predicate::containsFoldedTrigrams(notesSearchIndex, {"title", "comment", "privateComment"}, columns, text,
                                             {notesSearchPending, notesSearchPartial});
}

// The rowids of the matches of `base` whose `columns` contain the text (or
// that match `orAlso`), ranked and cut as rankedMatchIds() does. A text of three letters or more
// narrows the notes through the trigram index. One or two letters are in
// most titles and in nearly every long text, and no index narrows them: the
// notes are taken in ranking order until the count is reached, those whose
// titles hold the text (which rank first) tested by their titles alone.
StoreResult<QList<qint64>> rankedTextMatchIds(StoreContext &view, const Predicate &base,
                                              const QList<const char *> &columns, const QString &text,
                                              const Predicate &orAlso, int count)
{
    const Predicate anyText =
        orAlso.matchesAll() ? noteTextContains(columns, text) : noteTextContains(columns, text) || orAlso;
    if (foldForSearch(text).toUcs4().size() >= 3)
        return rankedMatchIds(view, base && anyText, text, count);
    return rankedMatchIdsByTitleOrder(view, base && anyText, text, count);
}

// Given the first rowids of a ranking, final, while the others are ranked.
using RankedHead = std::function<void(const QList<qint64> &)>;

// The rowids of the active notes whose title, comment or private comment
// contains a text of three characters or more, or whose postId is the text,
// ranked and cut as rankedMatchIds() ranks them, without reading every note
// that holds the text's trigrams (most hold it in their long texts only):
// the notes whose titles hold the text rank first and are found through the
// titles' index; the others, ranked by title alone, are read in the titles'
// order until the count is reached, or, where few notes hold the trigrams,
// read as those notes. A note not indexed yet is read whole in either step.
// `head` is given the notes whose titles hold the text when the others are
// to be ranked.
StoreResult<QList<qint64>> rankedListMatchIds(StoreContext &view, const QString &text, int count,
                                              const RankedHead &head)
{
    const QList<const char *> columns{"title", "comment", "privateComment"};
    const QByteArray lowered = text.toLower().toUtf8();
    const QByteArray folded = foldForSearch(text).toUtf8();
    const auto readIds = [&view](const QString &sql, const QVariantList &arguments, QList<qint64> &into) {
        return view.select(sql, arguments, [&into](const QSqlQuery &q) { into << q.value(0).toLongLong(); });
    };
    QList<qint64> named; // the note whose postId is the text
    if (const auto read = readIds(
            QStringLiteral("SELECT rowid FROM Notes WHERE postId = ? AND idPostStatus = %1").arg(PostStatus::active),
            {text}, named);
        !read)
        return read.error();
    const Predicate isNamed = Predicate::in("rowid", named);
    // The notes the titles' index does not name for all their title holds.
    const Predicate waiting = Predicate::rowidListedIn(notesSearchPending, "noteRowid") ||
                              Predicate::rowidListedIn(notesSearchPartial, "noteRowid");
    const Predicate active = Predicate::equals("idPostStatus", PostStatus::active);
    // The matches of `where` whose titles hold the text (titled) or do not,
    // in ranking order.
    const auto ranked = [&](const QString &from, const Predicate &where, bool titled, int limit, QList<qint64> &into) {
        QVariantList arguments = titleRankArguments(lowered, folded);
        arguments << where.arguments();
        if (titled)
            arguments << titleRankArguments(lowered, folded);
        arguments << limit;
        return readIds(QStringLiteral("SELECT rowid FROM ") + from + QStringLiteral(" WHERE ") + titleRankSql() +
                           (titled ? QStringLiteral(" > 0") : QStringLiteral(" = 0")) + QStringLiteral(" AND (") +
                           where.sql() + QStringLiteral(") ORDER BY ") +
                           (titled ? titleRankSql() + QStringLiteral(" DESC, ") : QString()) + titleOrderSql() +
                           QStringLiteral(" LIMIT ?"),
                       arguments, into);
    };

    // The notes whose titles hold the text (those the index of titles names,
    // and those not indexed yet), read by rowid; their titles decide.
    QList<qint64> rowIds;
    const Predicate titleHolders = Predicate::holdsFoldedTrigrams(notesTitleSearchIndex, text) || waiting || isNamed;
    if (const auto read = ranked(QStringLiteral("Notes"),
                                 titleHolders && active && (Predicate::containsFoldedScanning(columns, text) || isNamed),
                                 true, count, rowIds);
        !read)
        return read.error();
    const int left = count - int(rowIds.size());
    if (left <= 0)
        return rowIds;
    if (head)
        head(rowIds);

    // The others. Reading a note by rowid costs about five times what the
    // next entry of the titles' index does: the index is read in order
    // where that reads fewer (`left` of `held` notes among `notes` lie about
    // left * notes / held entries apart).
    qint64 held = 0;
    qint64 notes = 0;
    if (const auto read = view.select(
            QStringLiteral("SELECT (SELECT count(*) FROM %1 WHERE %1 MATCH ?), (SELECT max(rowid) FROM Notes)")
                .arg(QLatin1String(notesSearchIndex)),
            {Predicate::foldedTrigramsQuery(text)},
            [&](const QSqlQuery &q) {
                held = q.value(0).toLongLong();
                notes = q.value(1).toLongLong();
            });
        !read)
        return read.error();
    const bool inTitleOrder = held * held * 5 > qint64(left) * notes;
    QList<qint64> rest;
    const QString from = inTitleOrder ? QStringLiteral("Notes INDEXED BY Notes_titleOrder") : QStringLiteral("Notes");
    if (const auto read = ranked(from, active && (noteTextContains(columns, text) || isNamed), false, left, rest);
        !read)
        return read.error();
    // (A note retitled by another connection between the two reads is
    // listed once.)
    for (const qint64 id : std::as_const(rest))
        if (!rowIds.contains(id))
            rowIds << id;
    return rowIds;
}

} // namespace

void sortSearchedNotes(QList<Notes> &notes, const QString &searchText)
{
    rank(notes, searchText, [](const Notes &n, const QString &lowered, const QString &folded) {
        return rankKey(n.title, foldForSearch(n.title), lowered, folded);
    });
}

namespace
{

// What the top-up ranks by: the notes with their titles whole, their long
// texts all but left out.
const TextCut titlesOnly{{QStringLiteral("comment"), QStringLiteral("privateComment")}, 1};

// The rowids of the storage search's notes for a non-empty text, ranked, at
// most limit + 1 of them (getNotesListSearchedFromUi()).
StoreResult<QList<qint64>> listSearchIds(StoreContext &view, int limit, const QString &q,
                                         const RankedHead &head = {})
{
    const qsizetype kept = qsizetype(limit) + 1;
    const auto found =
        foldForSearch(q).toUcs4().size() >= 3
            ? rankedListMatchIds(view, q, int(kept), head)
            : rankedTextMatchIds(view, Predicate::equals("idPostStatus", PostStatus::active),
                                 {"title", "comment", "privateComment"}, q, Predicate::equals("postId", q), int(kept));
    if (!found || found.value().size() == kept)
        return found;

    // limit or fewer: those are all the text matches; top them up with the
    // notes that have a matching link, and rank them all together.
    QSet<QString> linked;
    const Predicate linkMatches =
        Predicate::containsFoldedAny(linksSearchIndex, {"title"}, q, linksSearchPending, "linkRowid");
    const auto links =
        view.select(QStringLiteral("SELECT postId FROM Links WHERE ") + linkMatches.sql() +
                        QStringLiteral(" ORDER BY tsCreated DESC, rowid"),
                    linkMatches.arguments(), [&](const QSqlQuery &r) { linked.insert(r.value(0).toString()); });
    if (!links)
        return links.error();
    if (linked.isEmpty())
        return found;
    const auto matched = notesInOrder(view, found.value(), titlesOnly);
    if (!matched)
        return matched.error();
    QList<Notes> list = matched.value();
    for (const Notes &n : list)
        linked.remove(n.postId);
    if (!linked.isEmpty()) {
        const auto extra = view.fetch<Notes>(Predicate::equals("idPostStatus", PostStatus::active) &&
                                                 Predicate::in("postId", QStringList(linked.begin(), linked.end())),
                                             {descending("tsSaved")}, -1, titlesOnly);
        if (!extra)
            return extra.error();
        // The text matches come first among equals, as they did before the
        // top-up: a stable sort of the ranked matches followed by the others.
        list += extra.value();
        sortSearchedNotes(list, q);
    }
    if (list.size() > kept)
        list.resize(kept);
    QList<qint64> rowIds;
    rowIds.reserve(list.size());
    for (const Notes &note : std::as_const(list))
        rowIds << note.rowId;
    return rowIds;
}

// The storage search's notes, their texts read as `cut` says.
QList<Notes> notesListSearched(StoreContext &view, int limit, const std::optional<QString> &text,
                               const TextCut &cut = {})
{
    const QString where = TSY_CONTEXT("getNotesListSearchedFromUi(_:_:)");
    if (!text || text->isEmpty()) {
        // No note written by this application has status 0: an empty answer.
        const auto none =
            view.fetch<Notes>(Predicate::equals("idPostStatus", PostStatus::none), {descending("tsSaved")}, -1, cut);
        if (!none) {
            reportError(none.error().description, where);
            return {};
        }
        return none.value();
    }
    const auto found = listSearchIds(view, limit, *text);
    const auto rows = found ? notesInOrder(view, found.value(), cut) : StoreResult<QList<Notes>>(found.error());
    if (!rows) {
        reportError(rows.error().description, where);
        return {};
    }
    return rows.value();
}

// The user's own active notes other than the moved note and its parent.
Predicate parentCandidates(const QString &postId, const QString &parentId, const QString &uid)
{
    return Predicate::equals("idPostStatus", PostStatus::active) && Predicate::notEquals("postId", postId) &&
           Predicate::notEquals("postId", parentId) && Predicate::beginsWithIgnoringCase("postId", uid);
}

// Those offered with nothing typed: first-level notes with a title or comment.
Predicate firstLevelParentCandidates(const QString &postId, const QString &parentId, const QString &uid)
{
    return parentCandidates(postId, parentId, uid) && Predicate::equals("isOnWorkroomFirstLevel", 1) &&
           (Predicate::notEquals("title", QString()) || Predicate::notEquals("comment", QString()));
}

QList<Notes> notesSearchedTitles(StoreContext &view, int limit, const QString &searchText, const QString &postId,
                                 const QString &parentId, const QString &uid, const TextCut &cut = {})
{
    const QString where = TSY_CONTEXT("getNotesSearchedTitlesFromUi(_:searchText:postId:parentId:uid:)");
    const Predicate candidatesOfUser = parentCandidates(postId, parentId, uid);
    if (searchText.isEmpty()) {
        const auto rows =
            view.fetch<Notes>(firstLevelParentCandidates(postId, parentId, uid), {descending("tsSaved")}, -1, cut);
        if (!rows) {
            reportError(rows.error().description, where);
            return {};
        }
        return rows.value();
    }
    const auto found = rankedTextMatchIds(view, candidatesOfUser, {"title", "comment"}, searchText, {}, limit + 1);
    const auto rows = found ? notesInOrder(view, found.value(), cut) : StoreResult<QList<Notes>>(found.error());
    if (!rows) {
        reportError(rows.error().description, where);
        return {};
    }
    return rows.value();
}

// A batch of the candidates offered with nothing typed, newest saved first
// (ties by rowid), from the one after `after`, without those of `excluded`.
// The order's columns make the batch a range: each batch costs the same
// however many came before it. A batch left empty by `excluded` is followed
// by the next (while `stillWanted`), so that the list never waits for a
// fetch that brings nothing.
ParentCandidatesBatch parentCandidatesBatch(StoreContext &context, const QString &postId, const QString &parentId,
                                            const QString &uid,
                                            const std::optional<ParentCandidatesBatch::Place> &after, int size,
                                            const TextCut &cut, const QSet<QString> &excluded,
                                            const std::function<bool()> &stillWanted)
{
    const QString where = TSY_CONTEXT("getNotesSearchedTitlesFromUi(_:searchText:postId:parentId:uid:)");
    const Predicate candidates = firstLevelParentCandidates(postId, parentId, uid);
    QList<qint64> rowIds;
    ParentCandidatesBatch batch;
    std::optional<ParentCandidatesBatch::Place> from = after;
    do {
        QString sql = QStringLiteral("SELECT rowid, tsSaved, postId FROM Notes WHERE ") + candidates.sql();
        QVariantList arguments = candidates.arguments();
        if (from) {
            sql += QStringLiteral(" AND (tsSaved < ? OR (tsSaved = ? AND rowid < ?))");
            arguments << from->tsSaved << from->tsSaved << from->rowId;
        }
        sql += QStringLiteral(" ORDER BY tsSaved DESC, rowid DESC LIMIT ?");
        arguments << size;
        int read = 0;
        const StoreResult<int> listed = context.select(sql, arguments, [&](const QSqlQuery &q) {
            ++read;
            batch.last = {q.value(1).toLongLong(), q.value(0).toLongLong()};
            if (!excluded.contains(q.value(2).toString()))
                rowIds << batch.last.rowId;
        });
        if (!listed) {
            reportError(listed.error().description, where);
            return {};
        }
        batch.more = read == size;
        from = batch.last;
    } while (rowIds.isEmpty() && batch.more && (!stillWanted || stillWanted()));
    const auto rows = notesInOrder(context, rowIds, cut);
    if (!rows) {
        reportError(rows.error().description, where);
        return {};
    }
    batch.notes = rows.value();
    return batch;
}

// The ids of `excluded`, none when it is not given.
const QSet<QString> &idsOf(const std::shared_ptr<MovedSubtree> &excluded, StoreContext &context)
{
    static const QSet<QString> none;
    return excluded ? excluded->ids(context) : none;
}

// Reads the extras of the rows in `rows` that have none yet (none when that
// read fails: the rows show without them).
void addExtrasOfRows(StoreContext &context, SearchedNoteRows &rows)
{
    QList<NoteRowKey> keys;
    for (const Notes &note : std::as_const(rows.notes))
        if (!rows.extras.contains(note.postId))
            keys.append({note.postId, note.idParent});
    if (keys.isEmpty())
        return;
    StoreResult<QHash<QString, NoteRowExtras>> extras = readNoteRowExtras(context, keys);
    if (!extras) {
        reportError(extras.error().description, TSY_CONTEXT("searchNoteRowsInBackground"));
        return;
    }
    rows.extras.insert(extras.value());
}

// Appends the rows of `rowIds` (texts cut at `cut`), in that order, to
// `rows`, with their extras. False, reported, when the rows cannot be read.
bool readSearchedRows(StoreContext &context, const QList<qint64> &rowIds, const TextCut &cut, SearchedNoteRows &rows)
{
    const auto read = notesInOrder(context, rowIds, cut);
    if (!read) {
        reportError(read.error().description, TSY_CONTEXT("getNotesListSearchedFromUi(_:_:)"));
        return false;
    }
    rows.notes += read.value();
    addExtrasOfRows(context, rows);
    return true;
}

// Runs `search` on the store's background context unless a newer search has
// been asked for meanwhile; hands its answer to `done` there.
void searchInBackground(PersistenceController &store, std::function<bool()> stillWanted,
                        std::function<QList<Notes>(StoreContext &)> search, std::function<void(QList<Notes>)> done)
{
    store.perform([stillWanted = std::move(stillWanted), search = std::move(search),
                   done = std::move(done)](StoreContext &context) {
        if (stillWanted && !stillWanted())
            return;
        QList<Notes> found = search(context);
        if (done)
            done(std::move(found));
    });
}

} // namespace

const QSet<QString> &MovedSubtree::ids(StoreContext &context)
{
    if (!m_ids) {
        const QStringList subtree = getNoteAndTreeAttached(context, m_postId, false);
        m_ids = QSet<QString>(subtree.begin(), subtree.end());
    }
    return *m_ids;
}

QList<Notes> getNotesListSearchedFromUi(PersistenceController &store, int limit, const std::optional<QString> &text)
{
    return notesListSearched(store.viewContext(), limit, text);
}

QList<Notes> getNotesSearchedTitlesFromUi(PersistenceController &store, int limit, const QString &searchText,
                                          const QString &postId, const QString &parentId, const QString &uid)
{
    return notesSearchedTitles(store.viewContext(), limit, searchText, postId, parentId, uid);
}

void searchNoteRowsInBackground(PersistenceController &store, int limit, const QString &text, const TextCut &cut,
                                int firstRows, std::function<bool()> stillWanted,
                                std::function<void(SearchedNoteRows)> done)
{
    store.perform([=, stillWanted = std::move(stillWanted), done = std::move(done)](StoreContext &context) {
        const auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };
        const auto answer = [&done](SearchedNoteRows found) {
            if (done)
                done(std::move(found));
        };
        if (!wanted())
            return;
        SearchedNoteRows rows;
        if (text.isEmpty()) {
            rows.notes = notesListSearched(context, limit, text, cut);
            addExtrasOfRows(context, rows);
            rows.foundCount = rows.notes.size();
            answer(rows);
            return;
        }
        // The rows are read once, as the results list's own read gives them;
        // those of the first notes found (the rows a window shows) are
        // answered before the others are read, as soon as they are ranked.
        const auto first = [firstRows](qsizetype found) {
            return firstRows > 0 ? std::min(qsizetype(firstRows), found) : found;
        };
        QList<qint64> answered; // the rowids of the rows answered first
        const auto found = listSearchIds(context, limit, text, [&](const QList<qint64> &head) {
            if (firstRows <= 0 || head.size() < firstRows || !wanted())
                return;
            const QList<qint64> ids = head.first(firstRows);
            if (!readSearchedRows(context, ids, cut, rows)) {
                rows = {};
                return;
            }
            answered = ids;
            rows.whole = false;
            rows.foundCount = -1; // not counted yet
            answer(rows);
        });
        if (!found) {
            reportError(found.error().description, TSY_CONTEXT("getNotesListSearchedFromUi(_:_:)"));
            answer({});
            return;
        }
        const QList<qint64> &rowIds = found.value();
        qsizetype read = answered.size();
        if (rowIds.mid(0, read) != answered) {
            // Ranked anew meanwhile (a write of another connection): read anew.
            rows = {};
            read = 0;
        }
        if (read == 0) {
            read = first(rowIds.size());
            if (!readSearchedRows(context, rowIds.first(read), cut, rows)) {
                answer({});
                return;
            }
            if (read < rowIds.size()) {
                rows.whole = false;
                rows.foundCount = rowIds.size();
                answer(rows);
            }
        }
        if (read < rowIds.size()) {
            if (!wanted())
                return;
            if (!readSearchedRows(context, rowIds.sliced(read), cut, rows)) {
                answer({});
                return;
            }
        }
        rows.whole = true;
        rows.foundCount = rows.notes.size();
        answer(std::move(rows));
    });
}

void searchNoteTitlesInBackground(PersistenceController &store, int limit, const QString &searchText,
                                  const QString &postId, const QString &parentId, const QString &uid,
                                  std::function<bool()> stillWanted, std::function<void(QList<Notes>)> done,
                                  const TextCut &cut, std::shared_ptr<MovedSubtree> excluded)
{
    searchInBackground(
        store, std::move(stillWanted),
        [=](StoreContext &context) {
            QList<Notes> found = notesSearchedTitles(context, limit, searchText, postId, parentId, uid, cut);
            const QSet<QString> &left = idsOf(excluded, context);
            found.removeIf([&left](const Notes &note) { return left.contains(note.postId); });
            return found;
        },
        std::move(done));
}

void readParentCandidatesInBackground(PersistenceController &store, const QString &postId, const QString &parentId,
                                      const QString &uid, const std::optional<ParentCandidatesBatch::Place> &after,
                                      int size, const TextCut &cut, std::function<bool()> stillWanted,
                                      std::function<void(ParentCandidatesBatch)> done,
                                      std::shared_ptr<MovedSubtree> excluded)
{
    store.perform([=, stillWanted = std::move(stillWanted), done = std::move(done)](StoreContext &context) {
        if (stillWanted && !stillWanted())
            return;
        ParentCandidatesBatch batch = parentCandidatesBatch(context, postId, parentId, uid, after, size, cut,
                                                            idsOf(excluded, context), stillWanted);
        if (done)
            done(std::move(batch));
    });
}

} // namespace tsy
