#include "ViewModelParentSearch.h"

#include "platform/Completion.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QSet>

namespace tsy
{

namespace
{
void cutForPicker(Notes &note)
{
    const TextCut cut = shortNoteTexts();
    cutAsRead(note.title, cut);
    cutAsRead(note.comment, cut);
    cutAsRead(note.privateComment, cut);
}
} // namespace

ViewModelParentSearch::ViewModelParentSearch(PersistenceController &store, const QString &postId,
                                             const QString &parentId, QObject *parent)
    : QObject(parent), m_store(store), m_postId(postId), m_parentId(parentId), m_settled(debounceMs)
{
    connect(&m_settled, &SettledText::settled, this, &ViewModelParentSearch::performSearch);
    m_settled.set(m_searchText);
}

void ViewModelParentSearch::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_settled.set(text);
    Q_EMIT searchTextChanged(text);
}

void ViewModelParentSearch::performSearch()
{
    if (m_postId.isEmpty())
        return;
    const quint64 search = m_latest->fetch_add(1) + 1;
    const int limit = m_searchText.isEmpty() ? 10 : 100;
    std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    searchNoteTitlesInBackground(
        m_store, limit, m_searchText, m_postId, m_parentId, StorageUser().uid(),
        [latest, search] { return latest->load() == search; },
        [published = completeOn<QList<Notes>>(this, [this, search, postId = m_postId](QList<Notes> found) {
             if (m_latest->load() != search)
                 return; // a newer search is on its way
             // Nothing under the moved note may become its parent.
             const QStringList subtree = getNoteAndTreeAttachedFromUi(m_store, postId, false);
             const QSet<QString> excluded(subtree.begin(), subtree.end());
             found.removeIf([&excluded](const Notes &note) { return excluded.contains(note.postId); });
             m_published = search;
             m_searchedNotesList = std::move(found);
             Q_EMIT searchedNotesListChanged();
         })](QList<Notes> found) {
            // Cut where the search ran: the picker shows the first line of
            // each text, never a 20 MB one whole.
            for (Notes &note : found)
                cutForPicker(note);
            published(std::move(found));
        });
}

} // namespace tsy
