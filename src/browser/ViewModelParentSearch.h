#pragma once

#include "SettledText.h"
#include "store/Entities.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

namespace tsy
{

class PersistenceController;

// The candidates of the move-to picker: the user's own active notes that may
// become the new parent of the note being moved. The text is searched 10 ms
// after it stopped changing (an unchanged text is not searched again); the
// first search, of the empty text, runs 10 ms after creation. The searches
// run on the store's background context; only the newest one's answer is
// published, on the main thread. The note
// itself, its present parent and every note under it are never offered: a
// note moved under its own descendant would close a cycle.
class ViewModelParentSearch : public QObject
{
    Q_OBJECT
  public:
    static constexpr int debounceMs = 10;

    // Searches the store's view context.
    ViewModelParentSearch(PersistenceController &store, const QString &postId, const QString &parentId,
                          QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // The notes found, their texts cut to their first 2,000 characters.
    const QList<Notes> &searchedNotesList() const { return m_searchedNotesList; }
    QString postId() const { return m_postId; }
    QString parentId() const { return m_parentId; }
    void setPostId(const QString &postId) { m_postId = postId; }
    void setParentId(const QString &parentId) { m_parentId = parentId; }

    void performSearch();
    // Whether a search asked for has not published its answer yet.
    bool isSearchPending() const { return m_published != m_latest->load(); }

  Q_SIGNALS:
    void searchTextChanged(const QString &text);
    void searchedNotesListChanged();

  private:
    PersistenceController &m_store;
    QString m_searchText;
    QList<Notes> m_searchedNotesList;
    QString m_postId;
    QString m_parentId;
    SettledText m_settled; // the text searched for once the typing pauses
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_published = 0;
};

} // namespace tsy
