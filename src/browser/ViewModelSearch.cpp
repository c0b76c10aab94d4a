#include "ViewModelSearch.h"

#include "NoteRowLayout.h"
#include "platform/Completion.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"

#include <utility>

namespace tsy
{

ViewModelSearch::ViewModelSearch(PersistenceController &store, QObject *parent)
    : QObject(parent), m_store(store), m_settled(debounceMs)
{
    connect(&m_settled, &SettledText::settled, this, &ViewModelSearch::performSearch);
    connect(&store.changes(), &StoreChanges::changed, this, &ViewModelSearch::onStoreChanged);
    // The initial empty text goes through the pipeline like any other.
    m_settled.set(m_searchText);
}

void ViewModelSearch::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_settled.set(text);
    Q_EMIT searchTextChanged(text);
}

void ViewModelSearch::onStoreChanged(const StoreChangeSet &changes)
{
    // The answer on screen is that of the current text, and no change can
    // make it differ: nothing to search.
    if (!isSearchPending() && m_searchedLimit > 0 && m_searchedText == m_searchText && !mayChangeResults(changes))
        return;
    performSearch();
}

bool ViewModelSearch::mayChangeResults(const StoreChangeSet &changes) const
{
    const bool anyText = !m_searchedText.isEmpty();
    // Notes are topped up with the notes of matching links.
    if (anyText && changes.contains(QStringLiteral("Links")))
        return true;
    if (!changes.contains(QStringLiteral("Notes")))
        return false;
    const EntityChanges notes = changes.of(QStringLiteral("Notes"));
    if (notes.anyRow || !notes.inserted.isEmpty())
        return true;
    // A found note changed or went.
    for (const Notes &found : m_found.notes)
        if (notes.updated.contains(found.postId) || notes.removed.contains(found.postId))
            return true;
    // Another note may match now: what the search compares changed. Where
    // the answer was cut at the limit, also what it ranks by.
    static const QStringList comparedForText{QStringLiteral("title"), QStringLiteral("comment"),
                                             QStringLiteral("privateComment"), QStringLiteral("postId"),
                                             QStringLiteral("idPostStatus")};
    static const QStringList comparedForNoText{QStringLiteral("idPostStatus")};
    for (const QString &column : anyText ? comparedForText : comparedForNoText)
        if (notes.mayHaveUpdated(column))
            return true;
    const bool cut = anyText && m_found.notes.size() > m_searchedLimit;
    return cut && notes.mayHaveUpdated(QStringLiteral("tsSaved"));
}

void ViewModelSearch::performSearch()
{
    ++m_searchesRun;
    const quint64 search = m_latest->fetch_add(1) + 1;
    const int limit = m_searchText.isEmpty() ? 10 : 100;
    m_searchedText = m_searchText;
    m_searchedLimit = limit;
    std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    searchNoteRowsInBackground(
        m_store, limit, m_searchText, noteRowTextCut(ItemNoteType::search), m_firstRows,
        [latest, search] { return latest->load() == search; },
        completeOn<SearchedNoteRows>(this, [this, search](SearchedNoteRows found) {
            // The rest of an answer whose first rows are shown waits for the
            // turn of the event loop after them (their paint, the timers).
            if (m_showing == search)
                QTimer::singleShot(0, this, [this, search, found = std::move(found)]() mutable {
                    publish(search, std::move(found));
                });
            else
                publish(search, std::move(found));
        }));
}

void ViewModelSearch::publish(quint64 search, SearchedNoteRows found)
{
    // A newer search is on its way: it was asked for after a keystroke or a
    // store change, which this answer may not show.
    if (m_latest->load() != search)
        return;
    // The rest of an answer whose first rows are shown.
    const bool restAdded = m_showing == search;
    m_showing = search;
    if (found.whole)
        m_published = search;
    // First rows found before all were counted: the count shown stays until
    // they are.
    if (found.foundCount >= 0)
        m_shownCount = found.foundCount;
    // The answer shown before goes once this one is painted: freeing its rows
    // is no part of showing these.
    QTimer::singleShot(0, this, [shownBefore = std::exchange(m_found, std::move(found))] {});
    Q_EMIT searchedNotesListChanged(restAdded);
}

} // namespace tsy
