#include "ViewModelParentSearch.h"

#include "store/DeleteNoteManager.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QSet>

namespace tsy
{

ViewModelParentSearch::ViewModelParentSearch(PersistenceController &store, const QString &postId,
                                             const QString &parentId, QObject *parent)
    : QObject(parent), m_store(store), m_postId(postId), m_parentId(parentId)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &ViewModelParentSearch::onDebounced);
    m_debounce.start();
}

void ViewModelParentSearch::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_debounce.start();
    Q_EMIT searchTextChanged(text);
}

void ViewModelParentSearch::onDebounced()
{
    if (m_lastDebounced && *m_lastDebounced == m_searchText)
        return;
    m_lastDebounced = m_searchText;
    performSearch();
}

void ViewModelParentSearch::performSearch()
{
    if (m_postId.isEmpty())
        return;
    const int limit = m_searchText.isEmpty() ? 10 : 100;
    QList<Notes> found =
        getNotesSearchedTitlesFromUi(m_store, limit, m_searchText, m_postId, m_parentId, StorageUser().uid());
    // Nothing under the moved note may become its parent.
    const QStringList subtree = getNoteAndTreeAttachedFromUi(m_store, m_postId, false);
    const QSet<QString> excluded(subtree.begin(), subtree.end());
    found.removeIf([&excluded](const Notes &note) { return excluded.contains(note.postId); });
    m_searchedNotesList = found;
    Q_EMIT searchedNotesListChanged();
}

} // namespace tsy
