#pragma once

#include "SettledText.h"
#include "store/Entities.h"
#include "store/NoteSearch.h"
#include "store/StoreChangeSet.h"

#include <QObject>
#include <atomic>
#include <memory>

namespace tsy
{

class PersistenceController;

// The search text of one storage window and the notes found for it. The
// text is searched 100 ms after it stopped changing, and only when it
// differs from the text searched last; a store change that may change what
// was found searches the current text again at once. The searches run on the store's background
// context and their results are published on the main thread, the newest
// search's only: a search asked for later drops the answer of an earlier one
// (and one still waiting for its turn never runs). With the notes found, the
// background reads what their rows show (the texts as far as a row shows
// them, the extras): the main thread only shows them.
class ViewModelSearch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

  public:
    static constexpr int debounceMs = 100;

    // Searches the store's view context; re-searches on its change feed.
    explicit ViewModelSearch(PersistenceController &store, QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // The notes found, their texts cut as a result row shows them: while the
    // search is pending, the first of them or those of an earlier search.
    const QList<Notes> &searchedNotesList() const { return m_found.notes; }
    // How many notes that answer found in all (while its first rows are
    // shown before all are counted, the count shown before).
    qsizetype searchedNotesCount() const { return m_shownCount; }
    // Their extras, read with them (empty when that read failed).
    const QHash<QString, NoteRowExtras> &searchedExtras() const { return m_found.extras; }
    // Searches the current text now.
    void performSearch();
    // An answer's first rows are shown before the others are read: as many
    // as the results list can show (by default about what a 4K screen shows).
    int firstRows() const { return m_firstRows; }
    void setFirstRows(int rows) { m_firstRows = rows; }
    // How many searches were asked of the store.
    int searchesRun() const { return m_searchesRun; }
    // Whether a search asked for has not published its answer yet.
    bool isSearchPending() const { return m_published != m_latest->load(); }

  Q_SIGNALS:
    void searchTextChanged(const QString &text);
    // restAdded: the rows shown stay, the rest of their answer follows them.
    void searchedNotesListChanged(bool restAdded);

  private:
    void onStoreChanged(const StoreChangeSet &changes);
    // Whether the notes found for the text searched last may differ after
    // these changes.
    bool mayChangeResults(const StoreChangeSet &changes) const;
    // Shows an answer of search number `search` unless a newer one was asked for.
    void publish(quint64 search, SearchedNoteRows found);

    PersistenceController &m_store;
    QString m_searchText;
    QString m_searchedText; // of the newest search asked for
    int m_searchedLimit = 0;
    SearchedNoteRows m_found;
    qsizetype m_shownCount = 0;
    SettledText m_settled; // the text searched for once the typing pauses
    int m_searchesRun = 0;
    int m_firstRows = 32;
    // The number of the newest search, read by the background context too.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_published = 0; // the search whose whole answer is shown
    quint64 m_showing = 0;   // the search whose rows are shown
};

} // namespace tsy
