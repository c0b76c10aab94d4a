#include "NoteRowsModel.h"

#include "NoteRowLayout.h"
#include "app/SharedViews.h"
#include "platform/Completion.h"
#include "store/Errors.h"
#include "store/LiveListModel.h"
#include "store/NoteAttributes.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/SearchText.h"
#include "store/StorageUser.h"
#include "store/StoreChangeSet.h"
#include "store/StoreChanges.h"
#include "store/WorkFolders.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace tsy
{

static_assert(NoteRowsModel::KeyRole == LiveListModel::keyRole);

namespace
{
// What a screen reader says of a row: the title, then what a sighted user
// sees of the note's state.
QString accessibleRowText(const QString &title, const Notes &note, const NoteRowExtras &extras, bool pinnedGroup)
{
    QStringList parts{title};
    if (pinnedGroup)
        parts << QStringLiteral("pinned");
    if (isInBin(note))
        parts << QStringLiteral("in the bin");
    if (note.isPublic == 1)
        parts << QStringLiteral("public");
    const int children = extras.childCount;
    if (children == 1)
        parts << QStringLiteral("1 child note");
    else if (children > 1)
        parts << QStringLiteral("%1 child notes").arg(children);
    if (!extras.links.isEmpty())
        parts << (extras.links.size() == 1 ? QStringLiteral("1 link") : QStringLiteral("%1 links").arg(extras.links.size()));
    const qsizetype images = imageFiles(extras.files).size();
    const qsizetype others = extras.files.size() - images;
    if (others > 0)
        parts << (others == 1 ? QStringLiteral("1 attachment") : QStringLiteral("%1 attachments").arg(others));
    if (images > 0)
        parts << (images == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(images));
    return parts.join(QStringLiteral(", "));
}
// The parent (idParent) of a listed note; none for a key not listed.
using ParentOfListed = std::function<std::optional<QString>(const QString &postId)>;

// Rows whose extras a change can touch, and the parts it can change.
struct TouchedRows {
    QList<NoteRowKey> keys;
    int parts = 0; // noteRowExtrasPart
};

// What a change names of the notes, links and attachments rows show.
struct ChangeOfExtras {
    QSet<QString> notes, links, files;
    QSet<QString> linksNow, filesNow; // (inserted or updated: their owners can be read)
    // Notes that came, went or changed parent (or whose change the notice
    // does not detail) may change the children and the parent title of
    // their own rows, of the rows of their parents (now and before) and of
    // their children. Notes updated otherwise change at most the order of
    // their parents' children (tsSaved) and their children's parent title.
    bool moved = false, reordered = false, retitled = false;

    explicit ChangeOfExtras(const StoreChangeSet &changes)
    {
        const EntityChanges n = changes.of(QStringLiteral("Notes"));
        const EntityChanges l = changes.of(QStringLiteral("Links"));
        const EntityChanges f = changes.of(QStringLiteral("Files"));
        notes = n.inserted + n.updated + n.removed;
        links = l.inserted + l.updated + l.removed;
        files = f.inserted + f.updated + f.removed;
        linksNow = l.inserted + l.updated;
        filesNow = f.inserted + f.updated;
        moved = !n.inserted.isEmpty() || !n.removed.isEmpty() || n.mayHaveUpdated(QStringLiteral("idParent")) ||
                n.mayHaveUpdated(QStringLiteral("postId"));
        reordered = n.mayHaveUpdated(QStringLiteral("tsSaved"));
        retitled = n.mayHaveUpdated(QStringLiteral("title")) || n.mayHaveUpdated(QStringLiteral("comment"));
    }
    // The listed rows whose extras name what changed: the rows of its
    // notes' children, of the parents that hold or held them, of the owners
    // of its links and attachments (main thread: the listed extras).
    ListedExtras::Naming rowsNamingIt(const ListedExtras &extras) const
    {
        return extras.rowsNaming(notes, moved || retitled, moved || reordered, moved, links, files);
    }
};

// The listed rows (with their parents, `listed`) a change can touch, given
// the rows whose extras name what it changed (`naming`), and the parts of
// their extras it can change; a row without extras yet (`hasExtras`) gets
// all of them. Reads through `context` which notes hold the changed links
// and attachments, and the parents of the changed notes; touches no model
// (any thread).
TouchedRows rowsTouchedBy(StoreContext &context, const ChangeOfExtras &change, const ListedExtras::Naming &naming,
                          const ParentOfListed &listed, const std::function<bool(const QString &)> &hasExtras)
{
    namespace extrasPart = noteRowExtrasPart;
    QSet<QString> touched = naming.rows;
    int parts = naming.parts | (change.links.isEmpty() ? 0 : extrasPart::links) |
                (change.files.isEmpty() ? 0 : extrasPart::files);
    auto addAll = [&touched](const StoreResult<QSet<QString>> &found) {
        if (found)
            touched += found.value();
    };
    if (change.moved) {
        parts |= extrasPart::children | extrasPart::parentTitle;
        touched += change.notes;
        addAll(currentParentsOfNotes(context, change.notes));
    }
    // And the rows that hold a changed link or attachment now.
    addAll(notesHoldingLinks(context, change.linksNow));
    addAll(notesHoldingFiles(context, change.filesNow));
    TouchedRows rows;
    rows.parts = parts;
    for (const QString &key : std::as_const(touched)) {
        const std::optional<QString> parent = listed(key);
        if (!parent)
            continue;
        rows.keys.append({key, *parent});
        if (!hasExtras(key))
            rows.parts = extrasPart::all; // a row without extras yet: all of them
    }
    return rows;
}

// The notes, links and attachments a change names; one whose rows it does
// not name counts as more than a list patches.
qsizetype rowsNamedIn(const StoreChangeSet &changes)
{
    qsizetype named = 0;
    for (const QString &entity : {QStringLiteral("Notes"), QStringLiteral("Links"), QStringLiteral("Files")}) {
        const EntityChanges of = changes.of(entity);
        named +=
            of.anyRow ? LiveListModel::maxPatchedRows + 1 : of.inserted.size() + of.updated.size() + of.removed.size();
    }
    return named;
}
} // namespace

NoteRowsModel::NoteRowsModel(PersistenceController &store, SettingsNotifier &settings, QList<LiveListModel *> parts,
                             bool withFooter, QObject *parent)
    : ListConcatenation(parent), m_store(store), m_parts(std::move(parts)), m_withFooter(withFooter),
      m_uid(StorageUser().uid()),
      m_whileApplying({QStringLiteral("Notes"), QStringLiteral("Links"), QStringLiteral("Files")},
                      LiveListModel::maxPatchedRows)
{
    for (LiveListModel *part : std::as_const(m_parts)) {
        part->setParent(this);
        addList(part);
        m_textHeads << textHeadOf(part->textCut());
        // Rows a part reads on the store's background context (after a
        // sync, the rest of a first batch) come with their extras read
        // there too: after a sync the window's connection has none of
        // their pages cached, and 64 rows' extras held it some 12 ms.
        part->setCompanionRead([](StoreContext &context, const void *rows) -> std::shared_ptr<const void> {
            QList<NoteRowKey> keys;
            for (const Notes &note : *static_cast<const QList<Notes> *>(rows))
                keys.append({note.postId, note.idParent});
            StoreResult<QHash<QString, NoteRowExtras>> read = readNoteRowExtras(context, keys);
            if (!read)
                return nullptr; // (read here then, which reports the failure)
            return std::make_shared<const QHash<QString, NoteRowExtras>>(std::move(read.value()));
        });
    }
    m_footerShown = footerWanted();
    for (LiveListModel *part : std::as_const(m_parts)) {
        // A read that found no more rows completes the list: the footer
        // comes; a list read on to its end reads on.
        connect(part, &LiveListModel::endReached, this, &NoteRowsModel::updateFooter);
        for (auto signal : {&LiveListModel::refreshed, &LiveListModel::endReached})
            connect(part, signal, this, &NoteRowsModel::readOnToEnd, Qt::QueuedConnection);
        connect(part, &LiveListModel::readFailed, this, &NoteRowsModel::stopReadingToEnd);
    }
    // After the parts (connected when they were made): the rows are new by then.
    connect(&store.changes(), &StoreChanges::changed, this, [this](const StoreChangeSet &changes) {
        // While the sync engine applies an answer, like the parts: once, at
        // its end, but the user's own writes at once.
        if (m_store.changes().isApplying()) {
            m_whileApplying.add(changes);
            tellOfChangedLongerHeads(&changes.usersOwn());
            onStoreChanged(changes.usersOwn());
            return;
        }
        tellOfChangedLongerHeads(&changes);
        onStoreChanged(changes);
    });
    connect(&store.changes(), &StoreChanges::applyingChanged, this, [this](bool applying) {
        if (applying || m_whileApplying.isEmpty())
            return;
        if (m_whileApplying.isMany()) {
            // (as for any notice naming that many rows)
            m_whileApplying.take();
            tellOfChangedLongerHeads(nullptr);
            readExtrasInBackground(std::nullopt);
            return;
        }
        // (read there: the parts read the rows named on the store's
        // background context too, and the window's connection has none of
        // their pages cached after the answer's writes)
        const StoreChangeSet gathered = m_whileApplying.take();
        tellOfChangedLongerHeads(&gathered);
        onStoreChanged(gathered, true);
    });
    connect(&settings, &SettingsNotifier::changed, this, [this](const QString &key) {
        if (key == keyUid)
            setUid(StorageUser().uid());
    });
    // The user's writes that wait show at once: a row a deletion takes out
    // goes, a row shows what the write will make of its note (pinned, say).
    connect(&store.changes(), &StoreChanges::waitingChanged, this, &NoteRowsModel::showWaitingWrites);
    if (!store.changes().leavingKeys().isEmpty())
        for (LiveListModel *part : std::as_const(m_parts))
            part->setHiddenKeys(store.changes().leavingKeys());
    readAllExtras(false);
    // (the favicon service's address, a setting, read now rather than when
    // the first row with a link is drawn)
    FaviconView::faviconUrl(QString());
}

int NoteRowsModel::noteCount() const
{
    return listedRows();
}

const Notes &NoteRowsModel::noteAt(int part, int row) const
{
    return m_parts.at(part)->rowAt<Notes>(row);
}

void NoteRowsModel::showWaitingWrites(const QSet<QString> &keys)
{
    const QSet<QString> leaving = m_store.changes().leavingKeys();
    for (LiveListModel *part : std::as_const(m_parts))
        part->setHiddenKeys(leaving);
    for (const QString &key : keys)
        if (const int row = rowOf(key); row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {Qt::DisplayRole, Qt::AccessibleTextRole, NoteRole});
}

Notes NoteRowsModel::noteWithLongerTexts(int part, int row) const
{
    const Notes &listed = noteAt(part, row);
    if (m_textHeads.at(part) == 0)
        return listed;
    // (one row, found by its key's index)
    const auto read = m_store.viewContext().fetch<Notes>(Predicate::equals("postId", listed.postId), {}, 1,
                                                         noteRowLongerTextCut());
    m_longerHeadsRead.insert(listed.postId);
    if (!read) {
        reportError(read.error().description, TSY_CONTEXT("NoteRowsModel::noteWithLongerTexts()"));
        return listed;
    }
    return read.value().isEmpty() ? listed : read.value().first();
}

void NoteRowsModel::tellOfChangedLongerHeads(const StoreChangeSet *changes)
{
    if (m_longerHeadsRead.isEmpty() || (changes && !changes->contains(QStringLiteral("Notes"))))
        return;
    const EntityChanges notes = changes ? changes->of(QStringLiteral("Notes")) : EntityChanges{};
    QStringList named;
    if (!changes || notes.anyRow) {
        named = QStringList(m_longerHeadsRead.cbegin(), m_longerHeadsRead.cend());
        m_longerHeadsRead.clear();
    } else {
        for (const QSet<QString> *keys : {&notes.inserted, &notes.updated})
            for (const QString &key : *keys)
                if (m_longerHeadsRead.remove(key))
                    named << key;
    }
    for (const QString &key : std::as_const(named))
        if (const int row = rowOf(key); row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {LongerTextsRole});
}

QString NoteRowsModel::displayTitleAt(int part, int row) const
{
    const Notes &note = noteAt(part, row);
    const int head = m_textHeads.at(part);
    const QString &text = note.title.isEmpty() ? note.comment : note.title;
    // The title shows the first graphemes of the text: a head that holds
    // more than them, and the start of the next, names the row as the
    // longer one would.
    if (head > 0 && text.size() > head && text.endsWith(QChar(0x2026)) &&
        leftGraphemes(text.left(text.size() - 1), displayTitleGraphemes + 1).size() >= text.size() - 1)
        return noteDisplayTitle(noteWithLongerTexts(part, row));
    return noteDisplayTitle(note);
}

void NoteRowsModel::rowsArrived(int part, int first, int last)
{
    // The extras of new rows are there before any view asks for them; a row
    // that has them already (given by showRows(), or kept from another part
    // it left) keeps them.
    QList<NoteRowKey> unread;
    for (const NoteRowKey &key : keysOfRows(part, first, last))
        if (!m_extras.contains(key.postId))
            unread << key;
    takeOrReadExtras(part, unread);
}

void NoteRowsModel::rowsLeaving(int part, int first, int last)
{
    for (int row = first; row <= last; ++row)
        m_leaving << m_parts.at(part)->keyAt(row);
}

void NoteRowsModel::rowsLeft()
{
    // A row that moved to another part (a pin) keeps its extras.
    for (const QString &key : std::exchange(m_leaving, {}))
        if (rowOf(key) < 0) {
            m_extras.remove(key);
            m_longerHeadsRead.remove(key);
        }
}

void NoteRowsModel::listReset(int part)
{
    m_footerShown = footerWanted();
    // The rows that went take their extras with them (the other parts'
    // rows keep theirs); the part's rows read again, or taken from the
    // background read that brought them.
    m_extras.removeIf([this](const QString &key) { return rowOf(key) < 0; });
    takeOrReadExtras(part, keysOfRows(part, 0, m_parts.at(part)->rowCount() - 1));
}

void NoteRowsModel::takeOrReadExtras(int part, const QList<NoteRowKey> &keys)
{
    if (const void *read = m_parts.at(part)->companion())
        takeExtras(keys, *static_cast<const QHash<QString, NoteRowExtras> *>(read), false);
    else
        readExtras(keys, false);
}

void NoteRowsModel::listDataChanged(int first, int last, const QList<int> &)
{
    // A part's row changed its note: what is drawn from the note.
    Q_EMIT dataChanged(index(first), index(last), {Qt::DisplayRole, Qt::AccessibleTextRole, NoteRole});
    Q_EMIT rowsChanged();
}

bool NoteRowsModel::footerWanted() const
{
    // Under the last note only: a list that may read on does not look finished.
    return m_withFooter && noteCount() > 0 && !canFetchMore({});
}

void NoteRowsModel::updateFooter()
{
    const bool wanted = footerWanted();
    if (wanted == m_footerShown)
        return;
    const int row = noteCount();
    if (wanted) {
        beginInsertRows({}, row, row);
        m_footerShown = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_footerShown = false;
        endRemoveRows();
    }
}

void NoteRowsModel::rowsChangedInLists()
{
    updateFooter();
    // Paddings depend on each row's place in its group: the rows at the
    // edges of the groups may have changed theirs.
    for (int i = 0; i < m_parts.size(); ++i) {
        const int count = m_parts.at(i)->rowCount();
        if (count == 0)
            continue;
        const int offset = offsetOf(i);
        for (int row : {offset, offset + 1, offset + count - 2, offset + count - 1})
            if (row >= offset && row < offset + count)
                Q_EMIT dataChanged(index(row), index(row), {TopPaddingRole, BottomPaddingRole});
    }
    Q_EMIT rowsChanged();
}

QList<NoteRowKey> NoteRowsModel::keysOfRows(int part, int first, int last) const
{
    QList<NoteRowKey> keys;
    const LiveListModel *model = m_parts.at(part);
    for (int row = std::max(0, first); row <= last && row < model->rowCount(); ++row) {
        const Notes &note = model->rowAt<Notes>(row);
        keys.append({note.postId, note.idParent});
    }
    return keys;
}

void NoteRowsModel::readExtrasOfRows(int part, int first, int last, bool announce)
{
    readExtras(keysOfRows(part, first, last), announce);
}

void NoteRowsModel::readAllExtras(bool announce)
{
    for (int i = 0; i < m_parts.size(); ++i)
        readExtrasOfRows(i, 0, m_parts.at(i)->rowCount() - 1, announce);
}

std::optional<QString> NoteRowsModel::listedParentOf(const QString &postId) const
{
    // (found by its key: no walk of the rows)
    const int row = rowOf(postId);
    const auto [part, at] = row < 0 ? std::pair(-1, -1) : locate(row);
    if (part < 0)
        return std::nullopt; // (not listed, or the footer)
    return noteAt(part, at).idParent;
}

QList<NoteRowKey> NoteRowsModel::listedKeys() const
{
    QList<NoteRowKey> keys;
    keys.reserve(noteCount());
    for (int i = 0; i < m_parts.size(); ++i)
        keys += keysOfRows(i, 0, m_parts.at(i)->rowCount() - 1);
    return keys;
}

void NoteRowsModel::readExtrasInBackground(std::optional<StoreChangeSet> followed)
{
    // (a named count past what a list patches: every row)
    if (followed && rowsNamedIn(*followed) > LiveListModel::maxPatchedRows)
        followed.reset();
    m_extrasFollowed = followed;
    const quint64 read = m_extrasRead = ++m_lastExtrasRead;
    if (noteCount() == 0) {
        m_extrasRead = 0; // (no rows: nothing to read, and the rows that come read theirs)
        return;
    }
    // A change followed: what it names, the rows whose extras name that
    // (found here by their keys), and the changed notes listed without
    // extras yet; the rows it touches are found in the background. Else
    // every listed row.
    std::optional<ChangeOfExtras> change;
    ListedExtras::Naming naming;
    QSet<QString> withoutExtras;
    QList<NoteRowKey> everyRow;
    if (followed) {
        change.emplace(*followed);
        naming = change->rowsNamingIt(m_extras);
        for (const QString &key : std::as_const(change->notes))
            if (!m_extras.contains(key) && rowOf(key) >= 0)
                withoutExtras << key;
    } else {
        everyRow = listedKeys();
    }
    struct Back {
        StoreResult<QHash<QString, NoteRowExtras>> extras = QHash<QString, NoteRowExtras>();
        int parts = noteRowExtrasPart::all;
    };
    auto done = completeOn<std::shared_ptr<const Back>>(this, [this, read](const std::shared_ptr<const Back> &back) {
        if (read != m_extrasRead)
            return; // a newer read took over
        // (a view's handler turning the event loop while rows change: after it)
        if (isChanging()) {
            readExtrasInBackground(m_extrasFollowed);
            return;
        }
        m_extrasRead = 0;
        m_extrasFollowed.reset();
        if (!back->extras) {
            reportError(AppErrors::crashlyticsError(back->extras.error().description),
                        QStringLiteral("readNoteRowExtras(_:)"));
            return;
        }
        // Only for the rows still listed under the parent they were read for
        // (and, of a part of the extras, that have the others).
        QHash<QString, NoteRowExtras> taken;
        for (auto it = back->extras.value().cbegin(); it != back->extras.value().cend(); ++it) {
            const std::optional<QString> parent = listedParentOf(it.key());
            if (parent && *parent == it->idParent &&
                (back->parts == noteRowExtrasPart::all || m_extras.contains(it.key())))
                taken.insert(it.key(), it.value());
        }
        applyExtras(taken, true, back->parts);
    });
    m_store.perform([change = std::move(change), naming = std::move(naming), withoutExtras = std::move(withoutExtras),
                     everyRow = std::move(everyRow), done](StoreContext &context) {
        auto back = std::make_shared<Back>();
        QList<NoteRowKey> keys = everyRow;
        if (change) {
            // (each with its parent as the store has it now: a row listed
            // under another, or no longer listed, is left out once back)
            const auto anyParent = [](const QString &) -> std::optional<QString> { return QString(); };
            const auto hasExtras = [&withoutExtras](const QString &key) { return !withoutExtras.contains(key); };
            const TouchedRows touched = rowsTouchedBy(context, *change, naming, anyParent, hasExtras);
            back->parts = touched.parts;
            QSet<QString> touchedKeys;
            for (const NoteRowKey &key : touched.keys)
                touchedKeys << key.postId;
            StoreResult<QList<NoteRowKey>> current = noteRowKeysOf(context, touchedKeys);
            if (!current) {
                back->extras = current.error();
                done(back);
                return;
            }
            keys = std::move(current.value());
        }
        back->extras = readNoteRowExtras(context, keys, back->parts);
        done(back);
    });
}

void NoteRowsModel::showRows(int part, const QList<Notes> &notes, const QHash<QString, NoteRowExtras> &extras)
{
    QStringList keys;
    keys.reserve(notes.size());
    QList<NoteRowKey> arriving;
    for (const Notes &note : notes) {
        keys << note.postId;
        if (rowOf(note.postId) < 0)
            arriving.append({note.postId, note.idParent});
    }
    // The rows that arrive find their extras here (rowsArrived() reads only
    // those that have none); the ones that stay take theirs after.
    takeExtras(arriving, extras, false);
    m_parts.at(part)->setKeys(keys, notes);
    for (const NoteRowKey &key : std::as_const(arriving))
        if (rowOf(key.postId) < 0)
            m_extras.remove(key.postId);
    takeExtras(keysOfRows(part, 0, m_parts.at(part)->rowCount() - 1), extras, true);
}

void NoteRowsModel::takeExtras(const QList<NoteRowKey> &keys, const QHash<QString, NoteRowExtras> &given, bool announce)
{
    QList<NoteRowKey> unread;
    QHash<QString, NoteRowExtras> taken;
    for (const NoteRowKey &key : keys) {
        const auto found = given.constFind(key.postId);
        if (found != given.cend() && found->idParent == key.idParent)
            taken.insert(key.postId, *found);
        else
            unread.append(key);
    }
    if (!taken.isEmpty())
        applyExtras(taken, announce, noteRowExtrasPart::all);
    readExtras(unread, announce);
}

void NoteRowsModel::readExtras(const QList<NoteRowKey> &keys, bool announce, int parts)
{
    if (keys.isEmpty())
        return;
    namespace extrasPart = noteRowExtrasPart;
    for (const NoteRowKey &key : keys)
        if (!m_extras.contains(key.postId))
            parts = extrasPart::all; // a row without extras yet: all of them
    const StoreResult<QHash<QString, NoteRowExtras>> read = readNoteRowExtras(m_store.viewContext(), keys, parts);
    if (!read) {
        reportError(AppErrors::crashlyticsError(read.error().description), QStringLiteral("readNoteRowExtras(_:)"));
        return;
    }
    applyExtras(read.value(), announce, parts);
}

void NoteRowsModel::applyExtras(const QHash<QString, NoteRowExtras> &read, bool announce, int parts)
{
    namespace extrasPart = noteRowExtrasPart;
    QList<int> changed;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        const NoteRowExtras *found = m_extras.find(it.key());
        NoteRowExtras now = it.value();
        if (found) {
            // The parts not read again are those a row has.
            if (!(parts & extrasPart::children)) {
                now.childCount = found->childCount;
                now.childIds = found->childIds;
            }
            if (!(parts & extrasPart::parentTitle)) {
                now.idParent = found->idParent;
                now.parentTitle = found->parentTitle;
            }
            if (!(parts & extrasPart::links))
                now.links = found->links;
            if (!(parts & extrasPart::files))
                now.files = found->files;
            if (*found == now)
                continue;
        }
        m_extras.insert(it.key(), now);
        if (announce)
            if (const int row = rowOf(it.key()); row >= 0)
                changed << row;
    }
    for (int row : changed)
        Q_EMIT dataChanged(index(row), index(row), {ExtrasRole, Qt::AccessibleTextRole});
}

void NoteRowsModel::onStoreChanged(const StoreChangeSet &changes, bool inBackground)
{
    if (!changes.contains(QStringLiteral("Notes")) && !changes.contains(QStringLiteral("Links")) &&
        !changes.contains(QStringLiteral("Files")))
        return;
    // A read under way may not show this change: again, with it.
    if (m_extrasRead) {
        std::optional<StoreChangeSet> followed = m_extrasFollowed;
        if (followed)
            followed->merge(changes);
        readExtrasInBackground(std::move(followed));
        return;
    }
    if (noteCount() == 0)
        return; // no rows: none to tell
    const qsizetype named = rowsNamedIn(changes);
    if (named == 0)
        return;
    if (named > LiveListModel::maxPatchedRows) {
        // A change that does not name its rows, or a large sync answer at
        // its end: the listed rows read again, told only where they differ.
        readExtrasInBackground(std::nullopt);
        return;
    }
    if (!inBackground) {
        const ChangeOfExtras change(changes);
        const TouchedRows touched = rowsTouchedBy(
            m_store.viewContext(), change, change.rowsNamingIt(m_extras),
            [this](const QString &key) { return listedParentOf(key); },
            [this](const QString &key) { return m_extras.contains(key); });
        readExtras(touched.keys, true, touched.parts);
        return;
    }
    readExtrasInBackground(changes);
}

void NoteRowsModel::setUid(const QString &uid)
{
    if (uid == m_uid)
        return;
    m_uid = uid;
    if (noteCount() > 0)
        Q_EMIT dataChanged(index(0), index(noteCount() - 1), {UserIdRole});
}

QString NoteRowsModel::keyAt(int row) const
{
    const auto [part, at] = locate(row);
    return part < 0 ? bottomTooltipId : m_parts.at(part)->keyAt(at);
}

QVariant NoteRowsModel::data(const QModelIndex &index, int role) const
{
    // (an invalid index, which views and testers may ask of, has no data)
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto [part, at] = locate(index.row());
    if (part < 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QStringLiteral("Keyboard shortcuts");
        case KeyRole:
            return bottomTooltipId;
        case KindRole:
            return int(Kind::footer);
        case TopPaddingRole:
            return 8;
        case BottomPaddingRole:
            return 24;
        default:
            return {};
        }
    }
    const LiveListModel *model = m_parts.at(part);
    switch (role) {
    case Qt::DisplayRole:
        return displayTitleAt(part, at);
    case Qt::AccessibleTextRole:
        return accessibleRowText(displayTitleAt(part, at), shownWithWaitingWrites(m_store.changes(), noteAt(part, at)),
                                 m_extras.value(model->keyAt(at)),
                                 data(index, PinnedGroupRole).toBool());
    case KeyRole:
        return model->keyAt(at);
    case KindRole:
        return int(Kind::note);
    case NoteRole:
        return QVariant::fromValue(shownWithWaitingWrites(m_store.changes(), noteAt(part, at)));
    case ExtrasRole:
        return QVariant::fromValue(m_extras.value(model->keyAt(at)));
    case UserIdRole:
        return m_uid;
    case FaviconsRole: {
        // Made when a row is first laid out, not for every row that arrives.
        QList<QUrl> urls;
        for (const Links &link : m_extras.value(model->keyAt(at)).links) {
            auto found = m_favicons.constFind(link.linkUrl);
            if (found == m_favicons.cend())
                found = m_favicons.insert(link.linkUrl, FaviconView::faviconUrl(link.linkUrl));
            urls << *found;
        }
        return QVariant::fromValue(urls);
    }
    case TopPaddingRole: {
        const bool first = at == 0 && offsetOf(part) == 0;
        return first ? 16 : 8;
    }
    case BottomPaddingRole:
        return at == model->rowCount() - 1 ? 16 : 8;
    case PinnedGroupRole:
        return part == 0 && m_parts.size() > 1;
    case TextHeadRole:
        return m_textHeads.at(part);
    case LongerTextsRole:
        return QVariant::fromValue(noteWithLongerTexts(part, at));
    case HasImagesRole: {
        const NoteRowExtras *extras = m_extras.find(model->keyAt(at));
        return extras && std::any_of(extras->files.cbegin(), extras->files.cend(),
                                     [](const Files &file) { return isImageFileName(file.fileName); });
    }
    default:
        return {};
    }
}

Qt::ItemFlags NoteRowsModel::flags(const QModelIndex &index) const
{
    // (an invalid index, which views and testers may ask of, has no data)
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    if (locate(index.row()).first < 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool NoteRowsModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid())
        return false;
    for (const LiveListModel *part : m_parts)
        if (part->canFetchMore({}))
            return true;
    return false;
}

void NoteRowsModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid() && !m_readsOnWhenAsked)
        readOn();
}

void NoteRowsModel::readOn()
{
    // While a part's rows change (the views hearing of it), no part reads:
    // the fetch comes once the change is over.
    if (isChanging()) {
        if (!std::exchange(m_fetchAsked, true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_fetchAsked = false;
                    readOn();
                },
                Qt::QueuedConnection);
        return;
    }
    // In order: a later part only shows once the ones above are complete.
    // The rows come in a later turn, read on the store's background context.
    for (LiveListModel *part : m_parts)
        if (part->canFetchMore({})) {
            part->fetchMoreInBackground();
            return;
        }
}

void NoteRowsModel::fetchMoreNow()
{
    for (LiveListModel *part : m_parts)
        if (part->canFetchMore({})) {
            part->fetchMore({});
            return;
        }
}

void NoteRowsModel::readToEnd(std::function<void()> then)
{
    m_whenReadToEnd = std::move(then);
    readOnToEnd();
}

void NoteRowsModel::stopReadingToEnd()
{
    if (std::exchange(m_whenReadToEnd, nullptr))
        Q_EMIT readToEndOver();
}

void NoteRowsModel::readOnToEnd()
{
    if (!m_whenReadToEnd)
        return;
    if (!canFetchMore({})) {
        const std::function<void()> then = std::exchange(m_whenReadToEnd, nullptr);
        Q_EMIT readToEndOver();
        then();
        return;
    }
    // A part's rows changing, or its read under way, brings the next step.
    if (isChanging() ||
        std::any_of(m_parts.cbegin(), m_parts.cend(), [](const LiveListModel *part) { return part->isFetching(); }))
        return;
    // Each read as large as the rows listed so far (within bounds): a few
    // reads, and so a few placings of the view's rows, reach any end.
    const int rows = std::clamp(noteCount(), 0, readToEndBatch);
    for (LiveListModel *part : std::as_const(m_parts))
        if (part->canFetchMore({})) {
            part->fetchMoreInBackground(rows);
            return;
        }
}

bool NoteRowsModel::isChanging() const
{
    return std::any_of(m_parts.cbegin(), m_parts.cend(), [](const LiveListModel *part) { return part->isChanging(); });
}

void NoteRowsModel::keepLoaded(const QString &key)
{
    for (LiveListModel *part : std::as_const(m_parts))
        part->keepLoaded(key);
}

int NoteRowsModel::rowOf(const QString &key) const
{
    int offset = 0;
    for (const LiveListModel *part : m_parts) {
        const int row = part->rowOfKey(key);
        if (row >= 0)
            return offset + row;
        offset += part->rowCount();
    }
    if (m_footerShown && key == bottomTooltipId)
        return offset;
    return -1;
}

QStringList NoteRowsModel::noteIds() const
{
    QStringList ids;
    for (const LiveListModel *part : m_parts)
        for (int i = 0; i < part->rowCount(); ++i)
            ids << part->keyAt(i);
    return ids;
}

} // namespace tsy
