#pragma once

#include "store/Entities.h"

#include <QObject>
#include <QTimer>

namespace tsy
{

class PersistenceController;

// The search text of one storage window and the notes found for it. The
// text is searched 100 ms after it stopped changing, and only when it
// differs from the text searched last; every store change searches the
// current text again at once. Results are published in a later turn of the
// event loop.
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
    const QList<Notes> &searchedNotesList() const { return m_searchedNotesList; }
    // Searches the current text now.
    void performSearch();
    // How many searches ran (each one store query).
    int searchesRun() const { return m_searchesRun; }

  Q_SIGNALS:
    void searchTextChanged(const QString &text);
    void searchedNotesListChanged();

  private:
    void onDebounced();

    PersistenceController &m_store;
    QString m_searchText;
    QList<Notes> m_searchedNotesList;
    QTimer m_debounce;
    std::optional<QString> m_lastDebounced;
    int m_searchesRun = 0;
};

} // namespace tsy
