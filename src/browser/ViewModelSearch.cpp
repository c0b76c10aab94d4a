#include "ViewModelSearch.h"

#include "store/NoteSearch.h"
#include "store/PersistenceController.h"

#include <QPointer>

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
    const int limit = m_searchText.isEmpty() ? 10 : 100;
    QList<Notes> found = getNotesListSearchedFromUi(m_store, limit, m_searchText);
    QPointer<ViewModelSearch> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, found = std::move(found)] {
            if (!self)
                return;
            self->m_searchedNotesList = found;
            Q_EMIT self->searchedNotesListChanged();
        },
        Qt::QueuedConnection);
}

} // namespace tsy
