/*
 * Backs a list model for picking a parent note: an optional "Storage" row on top, then candidate
 * notes, either read batch by batch while the search text is empty or found by a title search.
 * Typing goes through SettledText, and each settled text starts a search tagged with a number from
 * a shared atomic counter. Background callbacks publish only while their tag is still the latest.
 * A first answer resets the model, and later batches are appended through fetchMore, which
 * continues from the last place read.
 */
#include "ViewModelParentSearch.h"

#include "platform/Completion.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

namespace tsy
{

namespace
{

// A row shows one line of each text: far less than this.
TextCut pickerTextCut()
{
    return {{QStringLiteral("title"), QStringLiteral("comment")}, 500};
}

// The first line of a stored text, trimmed.
QString oneLine(const QString &stored)
{
    // Trimming comes first so leading blank lines do not give an empty line: "\n  Groceries\nmilk"
    // becomes "Groceries".
    return stored.trimmed().section(QLatin1Char('\n'), 0, 0);
}

// The notes as the picker shows them.
QList<ParentCandidate> candidatesOf(const QList<Notes> &notes)
{
    QList<ParentCandidate> shown;
    shown.reserve(notes.size());
    for (const Notes &note : notes)
        shown.append({note.postId, oneLine(note.title), oneLine(note.comment)});
    return shown;
}

} // namespace

ViewModelParentSearch::ViewModelParentSearch(PersistenceController &store, const QString &postId,
                                             const QString &parentId, QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_postId(postId), m_parentId(parentId), m_settled(debounceMs)
{
    connect(&m_settled, &SettledText::settled, this, &ViewModelParentSearch::performSearch);
    // An unchanged text is not searched again: its answer is the one listed.
    connect(&m_settled, &SettledText::paused, this, [this] {
        if (answersSearchText())
            Q_EMIT searchTextAnswered();
    });
    // The debouncer starts from the current, initially empty, text, which performSearch treats as
    // a plain batch read rather than a title search.
    m_settled.set(m_searchText);
}

void ViewModelParentSearch::setPostId(const QString &postId)
{
    m_postId = postId;
    // Dropping the cached subtree makes the next subtree() call build one for the new post id.
    m_subtree.reset();
}

void ViewModelParentSearch::setSearchText(const QString &text)
{
    // A repeated text changes nothing and is not debounced again.
    if (text == m_searchText)
        return;
    // "Storage" follows the typing at once; the notes follow the search.
    setStorageRowState(m_offersStorage, text);
    m_settled.set(text);
    Q_EMIT searchTextChanged(text);
}

void ViewModelParentSearch::setOffersStorage(bool offers)
{
    if (offers != m_offersStorage)
        setStorageRowState(offers, m_searchText);
}

void ViewModelParentSearch::setStorageRowState(bool offers, const QString &text)
{
    const bool before = storageRowShown();
    // The row shows only when offered and the text is empty: typing "a" removes row 0, and
    // clearing the field brings it back.
    const bool after = offers && text.isEmpty();
    // Begin comes before the state changes and end after, so attached views see row 0 vanish or
    // appear in step with rowCount.
    if (before && !after)
        beginRemoveRows({}, 0, 0);
    else if (!before && after)
        beginInsertRows({}, 0, 0);
    m_offersStorage = offers;
    m_searchText = text;
    if (before && !after)
        endRemoveRows();
    else if (!before && after)
        endInsertRows();
}

std::shared_ptr<MovedSubtree> ViewModelParentSearch::subtree()
{
    // Built lazily and then shared by every search and batch read until setPostId clears it.
    if (!m_subtree)
        m_subtree = std::make_shared<MovedSubtree>(m_postId);
    return m_subtree;
}

void ViewModelParentSearch::performSearch()
{
    // Without a post nothing is searched, and the counter is not advanced.
    if (m_postId.isEmpty())
        return;
    // Each call takes a new tag. With the counter at 4 this search is 5, so any pending callback
    // for 4 fails its latest check.
    const quint64 search = m_latest->fetch_add(1) + 1;
    if (m_searchText.isEmpty()) {
        readBatch(search, std::nullopt);
        return;
    }
    // The copied pointer lets background work read the counter without touching this object.
    std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    // A title search is always published as one first, complete answer with nothing more to fetch.
    searchNoteTitlesInBackground(
        m_store, 100, m_searchText, m_postId, m_parentId, StorageUser().uid(),
        [latest, search] { return latest->load() == search; },
        [published = completeOn<QList<ParentCandidate>>(
             this, [this, search](const QList<ParentCandidate> &found) { publish(search, true, found, false, {}); })](
            const QList<Notes> &found) { published(candidatesOf(found)); },
        pickerTextCut(), subtree());
}

void ViewModelParentSearch::readBatch(quint64 search, const std::optional<ParentCandidatesBatch::Place> &after)
{
    std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    readParentCandidatesInBackground(
        m_store, m_postId, m_parentId, StorageUser().uid(), after, batchSize, pickerTextCut(),
        [latest, search] { return latest->load() == search; },
        [read = completeOn<QList<ParentCandidate>, bool, ParentCandidatesBatch::Place>(
             this, [this, search,
                    first = !after](const QList<ParentCandidate> &notes, bool more,
                                    ParentCandidatesBatch::Place last) { publish(search, first, notes, more, last); })](
            const ParentCandidatesBatch &batch) { read(candidatesOf(batch.notes), batch.more, batch.last); },
        subtree());
}

void ViewModelParentSearch::publish(quint64 search, bool first, const QList<ParentCandidate> &notes, bool more,
                                    ParentCandidatesBatch::Place last)
{
    // An older answer is dropped, and m_reading stays as it was.
    if (m_latest->load() != search)
        return; // a newer search is on its way
    m_more = more;
    m_last = last;
    m_reading = false;
    if (first) {
        beginResetModel();
        // The tag is recorded so fetchMore continues this same search.
        m_published = search;
        m_notes = notes;
        endResetModel();
    } else if (!notes.isEmpty()) {
        // New rows go after the storage row and the listed notes. With firstNoteRow() 1 and 20
        // notes, 10 new notes fill rows 21 to 30.
        const int at = firstNoteRow() + int(m_notes.size());
        beginInsertRows({}, at, at + int(notes.size()) - 1);
        m_notes += notes;
        endInsertRows();
    }
    Q_EMIT searchedNotesListChanged();
    // Only a first answer can complete the current text; appended batches do not.
    if (first && answersSearchText())
        Q_EMIT searchTextAnswered();
}

int ViewModelParentSearch::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : firstNoteRow() + int(m_notes.size());
}

QVariant ViewModelParentSearch::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const bool storage = index.row() < firstNoteRow();
    if (role == StorageRole)
        return storage;
    if (storage) {
        switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return QStringLiteral("Storage");
        default:
            return {};
        }
    }
    const ParentCandidate &note = m_notes.at(index.row() - firstNoteRow());
    switch (role) {
    case Qt::DisplayRole: // (the row's name)
        // The title comes first, then the text, then a fixed name for a note with neither.
        return !note.title.isEmpty() ? note.title : !note.text.isEmpty() ? note.text : QStringLiteral("Untitled note");
    case PostIdRole:
        return note.postId;
    case TitleRole:
        return note.title;
    case TextRole:
        return note.text;
    default:
        return {};
    }
}

bool ViewModelParentSearch::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more && !isSearchPending();
}

void ViewModelParentSearch::fetchMore(const QModelIndex &parent)
{
    // m_reading keeps a second read from starting for the same batch; publish clears it.
    if (!canFetchMore(parent) || m_reading)
        return;
    m_reading = true;
    // The read continues from the last place under the published tag, so a newer search makes
    // publish drop the batch.
    readBatch(m_published, m_last);
}

} // namespace tsy
