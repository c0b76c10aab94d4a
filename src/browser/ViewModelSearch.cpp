#include "ViewModelSearch.h"

#include "platform/Completion.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"

namespace tsy
{

ViewModelSearch::ViewModelSearch(PersistenceController &store, QObject *parent) : QObject(parent), m_store(store)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &ViewModelSearch::onDebounced);
    connect(&store.changes(), &StoreChanges::changed, this, &ViewModelSearch::performSearch);
    // The initial empty text goes through the pipeline like any other.
    m_debounce.start();
}

void ViewModelSearch::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_debounce.start();
    Q_EMIT searchTextChanged(text);
}

void ViewModelSearch::onDebounced()
{
    if (m_lastDebounced && *m_lastDebounced == m_searchText)
        return;
    m_lastDebounced = m_searchText;
    performSearch();
}

void ViewModelSearch::performSearch()
{
    ++m_searchesRun;
    const quint64 search = m_latest->fetch_add(1) + 1;
    const int limit = m_searchText.isEmpty() ? 10 : 100;
    std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    searchNotesListInBackground(
        m_store, limit, m_searchText, [latest, search] { return latest->load() == search; },
        completeOn<QList<Notes>>(this, [this, search](QList<Notes> found) {
            if (m_latest->load() != search)
                return; // a newer search is on its way
            m_published = search;
            m_searchedNotesList = std::move(found);
            Q_EMIT searchedNotesListChanged();
        }));
}

} // namespace tsy
