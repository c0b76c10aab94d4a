#include "NoteSearch.h"

#include "PersistenceController.h"
#include "SearchText.h"
#include "StoreSchema.h"

#include <QSet>
#include <algorithm>

namespace tsy
{

namespace
{

// What ranking needs of a note; the full rows are read only for the notes kept.
struct Candidate {
    qint64 rowId = 0;
    QString postId;
    QString title;
    QString titleFolded; // the store's folded copy, foldForSearch(title)
};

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

StoreResult<QList<Candidate>> candidates(StoreContext &view, const Predicate &where)
{
    QList<Candidate> found;
    const auto read = view.select(QStringLiteral("SELECT rowid, postId, title, titleFolded FROM Notes WHERE ") +
                                      where.sql() + QStringLiteral(" ORDER BY tsSaved DESC, rowid"),
                                  where.arguments(), [&](const QSqlQuery &q) {
                                      found.append({q.value(0).toLongLong(), q.value(1).toString(),
                                                    q.value(2).toString(), q.value(3).toString()});
                                  });
    if (!read)
        return read.error();
    return found;
}

// The full rows of the candidates, in the candidates' order.
StoreResult<QList<Notes>> rowsOf(StoreContext &view, const QList<Candidate> &kept)
{
    QList<qint64> rowIds;
    for (const Candidate &c : kept)
        rowIds << c.rowId;
    const auto rows = view.fetch<Notes>(Predicate::in("rowid", rowIds));
    if (!rows)
        return rows.error();
    QHash<qint64, Notes> byRowId;
    for (const Notes &note : rows.value())
        byRowId.insert(note.rowId, note);
    QList<Notes> ordered;
    for (const Candidate &c : kept)
        if (byRowId.contains(c.rowId))
            ordered.append(byRowId.value(c.rowId));
    return ordered;
}

QList<Notes> rankCutAndRead(StoreContext &view, QList<Candidate> found, const QString &text, int limit,
                            const QString &where)
{
    rank(found, text, [](const Candidate &c, const QString &lowered, const QString &folded) {
        return rankKey(c.title, c.titleFolded, lowered, folded);
    });
    if (found.size() > qsizetype(limit) + 1)
        found.resize(qsizetype(limit) + 1);
    const auto rows = rowsOf(view, found);
    if (!rows) {
        reportError(rows.error().description, where);
        return {};
    }
    return rows.value();
}

Predicate noteTextContains(const QList<const char *> &columns, const QString &text)
{
    return Predicate::containsFoldedAny(notesSearchIndex, columns, text);
}

} // namespace

void sortSearchedNotes(QList<Notes> &notes, const QString &searchText)
{
    rank(notes, searchText, [](const Notes &n, const QString &lowered, const QString &folded) {
        return rankKey(n.title, foldForSearch(n.title), lowered, folded);
    });
}

QList<Notes> getNotesListSearchedFromUi(PersistenceController &store, int limit, const std::optional<QString> &text)
{
    StoreContext &view = store.viewContext();
    if (!text || text->isEmpty()) {
        // No note written by this application has status 0: an empty answer.
        const auto none = view.fetch<Notes>(Predicate::equals("idPostStatus", 0), {descending("tsSaved")});
        if (!none) {
            reportError(none.error().description, TSY_CONTEXT("getNotesListSearchedFromUi(_:_:)"));
            return {};
        }
        return none.value();
    }
    const QString &q = *text;
    auto found = candidates(
        view, Predicate::equals("idPostStatus", 1) &&
                  (noteTextContains({"title", "comment", "privateComment"}, q) || Predicate::equals("postId", q)));
    if (!found) {
        reportError(found.error().description, TSY_CONTEXT("getNotesListSearchedFromUi(_:_:)"));
        return {};
    }
    QList<Candidate> list = found.value();
    if (list.size() < qsizetype(limit) + 1) {
        QSet<QString> linked;
        const Predicate linkMatches = Predicate::containsFoldedAny(linksSearchIndex, {"title"}, q);
        const auto links =
            view.select(QStringLiteral("SELECT postId FROM Links WHERE ") + linkMatches.sql() +
                            QStringLiteral(" ORDER BY tsCreated DESC, rowid"),
                        linkMatches.arguments(), [&](const QSqlQuery &r) { linked.insert(r.value(0).toString()); });
        if (!links) {
            reportError(links.error().description, TSY_CONTEXT("getNotesListSearchedFromUi(_:_:)"));
            return {};
        }
        for (const Candidate &c : list)
            linked.remove(c.postId);
        if (!linked.isEmpty()) {
            const auto extra = candidates(view, Predicate::equals("idPostStatus", 1) &&
                                                    Predicate::in("postId", QStringList(linked.begin(), linked.end())));
            if (!extra) {
                reportError(extra.error().description, TSY_CONTEXT("getNotesListSearchedFromUi(_:_:)"));
                return {};
            }
            list += extra.value();
        }
    }
    return rankCutAndRead(view, std::move(list), q, limit, TSY_CONTEXT("getNotesListSearchedFromUi(_:_:)"));
}

QList<Notes> getNotesSearchedTitlesFromUi(PersistenceController &store, int limit, const QString &searchText,
                                          const QString &postId, const QString &parentId, const QString &uid)
{
    StoreContext &view = store.viewContext();
    const Predicate candidatesOfUser = Predicate::equals("idPostStatus", 1) && Predicate::notEquals("postId", postId) &&
                                       Predicate::notEquals("postId", parentId) &&
                                       Predicate::beginsWithIgnoringCase("postId", uid);
    if (searchText.isEmpty()) {
        const auto rows = view.fetch<Notes>(
            candidatesOfUser && Predicate::equals("isOnWorkroomFirstLevel", 1) &&
                (Predicate::notEquals("title", QString()) || Predicate::notEquals("comment", QString())),
            {descending("tsSaved")});
        if (!rows) {
            reportError(rows.error().description,
                        TSY_CONTEXT("getNotesSearchedTitlesFromUi(_:searchText:postId:parentId:uid:)"));
            return {};
        }
        return rows.value();
    }
    const auto found = candidates(view, candidatesOfUser && noteTextContains({"title", "comment"}, searchText));
    if (!found) {
        reportError(found.error().description,
                    TSY_CONTEXT("getNotesSearchedTitlesFromUi(_:searchText:postId:parentId:uid:)"));
        return {};
    }
    return rankCutAndRead(view, found.value(), searchText, limit,
                          TSY_CONTEXT("getNotesSearchedTitlesFromUi(_:searchText:postId:parentId:uid:)"));
}

} // namespace tsy
