#pragma once

#include "SettledText.h"
#include "store/NoteSearch.h"

#include <QAbstractListModel>
#include <atomic>
#include <memory>
#include <optional>

namespace tsy
{

class PersistenceController;

// A note the move-to picker offers: its id and the first lines of its title
// and text, trimmed (each empty when not shown).
struct ParentCandidate {
    QString postId;
    QString title;
    QString text;
};

// The candidates of the move-to picker as a list: the user's own active
// notes that may become the new parent of the note being moved, after the
// "Storage" row while it is offered (nothing typed, and setOffersStorage()).
// The text is searched 10 ms after it stopped changing (an unchanged text is
// not searched again); the first search, of the empty text, runs 10 ms after
// creation. Every read runs on the store's background context, texts cut to
// what a row shows; only the newest search's answer is published, on the
// main thread, and the list keeps the previous answer until then. With
// nothing typed the notes come a batch at a time, as a view fetches more
// (each batch read alone: its cost does not grow with the rows before it).
// The note itself, its present parent and every note under it are never
// offered: a note moved under its own descendant would close a cycle.
class ViewModelParentSearch : public QAbstractListModel
{
    Q_OBJECT
  public:
    enum Role { PostIdRole = Qt::UserRole, TitleRole, TextRole, StorageRole };
    static constexpr int debounceMs = 10;
    // Notes read at a time with nothing typed.
    static constexpr int batchSize = 200;

    ViewModelParentSearch(PersistenceController &store, const QString &postId, const QString &parentId,
                          QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // The notes found (or read so far), in the list's order.
    const QList<ParentCandidate> &searchedNotesList() const { return m_notes; }
    QString postId() const { return m_postId; }
    QString parentId() const { return m_parentId; }
    void setPostId(const QString &postId);
    void setParentId(const QString &parentId) { m_parentId = parentId; }
    // Whether "Storage" is offered while nothing is typed.
    void setOffersStorage(bool offers);
    bool storageRowShown() const { return m_offersStorage && m_searchText.isEmpty(); }

    void performSearch();
    // Whether a search asked for has not published its answer yet.
    bool isSearchPending() const { return m_published != m_latest->load(); }
    // Whether the notes listed are the answer for the text set last (none
    // waits for the typing to pause or for its search).
    bool answersSearchText() const { return !m_settled.isWaiting() && !isSearchPending(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // Reads the next batch in the background; its rows come in a later turn.
    void fetchMore(const QModelIndex &parent) override;

  Q_SIGNALS:
    void searchTextChanged(const QString &text);
    void searchedNotesListChanged();
    // The notes listed became the answer for the text set last.
    void searchTextAnswered();

  private:
    // Reads the batch after `after` for search `search` (none: its first).
    void readBatch(quint64 search, const std::optional<ParentCandidatesBatch::Place> &after);
    // Shows the notes read for `search` unless a newer one was asked for:
    // in place of those shown when `first`, else after them.
    void publish(quint64 search, bool first, const QList<ParentCandidate> &notes, bool more,
                 ParentCandidatesBatch::Place last);
    // Sets what decides whether "Storage" shows, inserting or removing its row.
    void setStorageRowState(bool offers, const QString &text);
    std::shared_ptr<MovedSubtree> subtree();
    int firstNoteRow() const { return storageRowShown() ? 1 : 0; }

    PersistenceController &m_store;
    QString m_searchText;
    QList<ParentCandidate> m_notes;
    QString m_postId;
    QString m_parentId;
    bool m_offersStorage = false;
    SettledText m_settled; // the text searched for once the typing pauses
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_published = 0;
    // The notes never offered, read in the background once per moved note.
    std::shared_ptr<MovedSubtree> m_subtree;
    // Where the published search's batches stand.
    bool m_more = false;
    bool m_reading = false; // a batch after the first is on its way
    ParentCandidatesBatch::Place m_last;
};

} // namespace tsy
