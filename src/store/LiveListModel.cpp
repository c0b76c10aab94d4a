#include "LiveListModel.h"

#include "StoreChanges.h"
#include "platform/Completion.h"
#include "platform/Log.h"
#include "platform/ProcessMemory.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

namespace tsy
{

namespace livelist
{

QList<bool> longestIncreasing(const QList<qsizetype> &values)
{
    QList<qsizetype> tails;                   // index into values of the smallest tail of each length
    QList<qsizetype> previous(values.size()); // predecessor in the subsequence ending here
    for (qsizetype i = 0; i < values.size(); ++i) {
        qsizetype low = 0, high = tails.size();
        while (low < high) {
            const qsizetype mid = (low + high) / 2;
            if (values.at(tails.at(mid)) < values.at(i))
                low = mid + 1;
            else
                high = mid;
        }
        previous[i] = low > 0 ? tails.at(low - 1) : -1;
        if (low == tails.size())
            tails.append(i);
        else
            tails[low] = i;
    }
    QList<bool> member(values.size(), false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous.at(i))
        member[i] = true;
    return member;
}

} // namespace

namespace livelist
{

// The live lists of one change feed, and the reads they share of the
// notice being handed out. Main thread only.
class PatchReads : public QObject
{
  public:
    struct Batch {
        quint64 notice = 0;
        const StoreChangeSet *changes = nullptr;
        // The lists alike: over the same context, entity and row type, with
        // texts cut in the same columns.
        const StoreContext *context = nullptr;
        const std::type_info *type = nullptr;
        QString entity;
        TextCut cut;                          // the columns, and the longest cut of the lists
        QList<const LiveListModel *> members; // (addresses only: one may go meanwhile)
        QList<Predicate> wheres;              // each member's, when the rows were read
        SharedRead read;                      // no rows: the read failed
    };

    static PatchReads &of(StoreChanges &feed)
    {
        PatchReads *&reads = all()[&feed];
        if (!reads)
            reads = new PatchReads(feed);
        return *reads;
    }
    static PatchReads *find(const StoreChanges *feed) { return all().value(feed); }
    ~PatchReads() override { all().remove(m_feed); }

    QList<LiveListModel *> lists;
    quint64 notice = 0;   // counts the notices handed out
    QList<Batch> batches; // of that notice

    // Reads `keys` for `list` on the background context of `store` (as
    // patch() would read them, with `reader`): those asked for in one turn
    // go together and come back together, so lists that follow one notice
    // show it in the same turn. The number of the read.
    quint64 readInBackground(LiveListModel *list, PersistenceController &store, std::shared_ptr<const Rows> reader,
                             QSet<QString> keys, TextCut cut, Predicate where)
    {
        return queue({list,
                      0,
                      &store,
                      std::move(reader),
                      std::move(keys),
                      std::move(cut),
                      std::move(where),
                      false,
                      {},
                      0,
                      {},
                      {}});
    }
    // The same for the whole list: its first `limit` rows in `order`, and
    // on after them as far as the row of `kept` (Rows::readOnTo()).
    quint64 readListInBackground(LiveListModel *list, PersistenceController &store, std::shared_ptr<const Rows> reader,
                                 TextCut cut, Predicate where, QList<SortBy> order, int limit, QString kept = {})
    {
        return queue({list,
                      0,
                      &store,
                      std::move(reader),
                      {},
                      std::move(cut),
                      std::move(where),
                      true,
                      std::move(order),
                      limit,
                      std::move(kept),
                      {}});
    }
    // Drops the read of `list` not sent yet.
    void forget(const LiveListModel *list)
    {
        queued.removeIf([list](const BackgroundRead &read) { return read.list == list; });
    }

  private:
    struct BackgroundRead {
        LiveListModel *list; // (address only: it may go meanwhile)
        quint64 id;
        PersistenceController *store;
        std::shared_ptr<const Rows> reader;
        QSet<QString> keys;
        TextCut cut;
        Predicate where;
        bool whole = false; // the list's first `limit` rows, not `keys`
        QList<SortBy> order;
        int limit = 0;
        QString kept;                           // of a whole read: the row it reads on to
        LiveListModel::CompanionRead companion; // the list's, run on the rows read
    };
    quint64 queue(BackgroundRead read)
    {
        forget(read.list); // (that read is replaced)
        read.companion = read.list->m_companionRead;
        read.id = ++lastRead;
        queued.append(std::move(read));
        if (queued.size() == 1)
            QMetaObject::invokeMethod(
                this, [this] { sendQueued(); }, Qt::QueuedConnection);
        return lastRead;
    }
    struct ReadBack {
        SharedRead rows;
        std::optional<StoreError> error;
        std::shared_ptr<const void> companion;
    };
    void sendQueued()
    {
        QList<BackgroundRead> reads = std::exchange(queued, {});
        while (!reads.isEmpty()) {
            // One block per store.
            PersistenceController *store = reads.first().store;
            QList<BackgroundRead> together, rest;
            for (BackgroundRead &read : reads)
                (read.store == store ? together : rest).append(std::move(read));
            reads = std::move(rest);
            auto done = completeOn<std::shared_ptr<const QList<ReadBack>>>(
                this, [this, together](const std::shared_ptr<const QList<ReadBack>> &back) {
                    for (qsizetype i = 0; i < together.size(); ++i) {
                        // (a list may have gone meanwhile, or with an earlier one's change)
                        LiveListModel *list = together.at(i).list;
                        if (lists.contains(list))
                            list->finishBackgroundPatch(together.at(i).id, together.at(i).keys, back->at(i).rows,
                                                        back->at(i).error, back->at(i).companion);
                    }
                });
            store->perform([together, done](StoreContext &context) {
                auto back = std::make_shared<QList<ReadBack>>();
                for (const BackgroundRead &read : together) {
                    ReadBack one;
                    one.error = read.whole
                                    ? read.reader->readList(context, read.where, read.order, read.limit, one.rows)
                                    : read.reader->readShared(context, read.keys, read.cut, {read.where}, one.rows);
                    if (!one.error && read.whole && !read.kept.isEmpty())
                        one.error = read.reader->readOnTo(context, read.where, read.order, read.kept, one.rows);
                    if (!one.error && read.companion)
                        one.companion = read.companion(context, one.rows.rows.get());
                    back->append(std::move(one));
                }
                done(back);
            });
        }
    }

    QList<BackgroundRead> queued; // in this turn
    quint64 lastRead = 0;

    explicit PatchReads(StoreChanges &feed) : QObject(&feed), m_feed(&feed)
    {
        // Made before any list of the feed connects: this runs first for
        // every notice.
        connect(&feed, &StoreChanges::changed, this, [this] {
            ++notice;
            batches.clear();
        });
    }
    static QHash<const StoreChanges *, PatchReads *> &all()
    {
        // Never destroyed: a feed may outlive the statics.
        static auto *reads = new QHash<const StoreChanges *, PatchReads *>;
        return *reads;
    }
    const StoreChanges *m_feed;
};

} // namespace livelist

namespace
{
bool sameCutColumns(const TextCut &a, const TextCut &b)
{
    return a.cuts() == b.cuts() && (!a.cuts() || a.columns == b.columns);
}
bool samePredicate(const Predicate &a, const Predicate &b)
{
    return a.sql() == b.sql() && a.arguments() == b.arguments();
}
} // namespace

LiveListModel::LiveListModel(StoreContext &context, StoreChanges &feed, std::unique_ptr<livelist::Rows> rows,
                             QString entity, QStringList watched, Predicate where, QList<SortBy> order,
                             QStringList columns, int batchSize, int firstBatch, QObject *parent)
    : QAbstractListModel(parent), m_context(context), m_feed(feed), m_patchReads(&livelist::PatchReads::of(feed)),
      m_rows(std::move(rows)), m_watched(QStringList{entity} + watched), m_where(where), m_asked(std::move(where)),
      m_order(std::move(order)), m_columns(std::move(columns)), m_batchSize(std::max(1, batchSize)),
      m_limit(firstBatch > 0 ? std::min(firstBatch, m_batchSize) : m_batchSize),
      m_whileApplying(m_watched, maxPatchedRows)
{
    m_patchReads->lists.append(this);
    connect(&m_feed, &StoreChanges::changed, this, &LiveListModel::onChanged);
    connect(&m_feed, &StoreChanges::applyingChanged, this, &LiveListModel::onApplyingChanged);
}

void LiveListModel::firstRead()
{
    // The rows of a few keys holding large texts (a note window over a giant
    // note, most likely written on the background context): read there, as
    // when a notice names them.
    if (m_firstReadInBackground && m_keyOrder && m_store && !m_keys.isEmpty() && m_keysAreChangeKeys &&
        m_keys.size() <= maxPatchedRows && m_rows->canPatch(m_order) &&
        m_rows->largestTexts(m_context, m_keySet) > backgroundReadBytes) {
        m_backgroundKeys = m_keySet;
        m_backgroundRead =
            m_patchReads->readInBackground(this, *m_store, m_rows->emptyCopy(), m_keySet, m_rows->cut(), m_where);
        return;
    }
    if (m_wholeFirstReadInBackground && m_store) {
        m_readingFirst = true;
        refreshInBackground();
        return;
    }
    // (no view yet: nothing to tell)
    if (read())
        m_rows->takeStaged();
}

LiveListModel::~LiveListModel()
{
    // (the feed may have gone first, and its reads with it)
    if (livelist::PatchReads *reads = livelist::PatchReads::find(&m_feed)) {
        reads->lists.removeOne(this);
        reads->forget(this);
    }
}

bool LiveListModel::read()
{
    const std::optional<StoreError> error = m_rows->read(m_context, m_where, m_order, m_limit);
    if (error) {
        qCWarning(lcMain, "live list of %s: %s", qUtf8Printable(m_watched.first()), qUtf8Printable(error->description));
        Q_EMIT readFailed(error->description);
        return false;
    }
    m_mayHaveMore = m_rows->stagedSize() >= m_limit;
    return true;
}

void LiveListModel::refresh()
{
    if (m_changing) {
        m_readAsked = true;
        return;
    }
    m_dirty = false;
    m_whileApplying.take();
    // This read is newer than any under way.
    m_readingFirst = false;
    m_readAgainWhenBack = false;
    dropNextBatchRead();
    m_backgroundRead = 0;
    m_backgroundKeys.clear();
    m_backgroundWhole = false;
    m_patchReads->forget(this);
    if (!read())
        return;
    applyStaged();
    Q_EMIT refreshed();
}

void LiveListModel::refreshInBackground()
{
    if (!m_store) {
        refresh();
        return;
    }
    m_dirty = false;
    m_whileApplying.take();
    dropNextBatchRead();
    m_readAgainWhenBack = false;
    m_backgroundKeys.clear();
    m_backgroundWhole = true;
    // The row the user is on stays loaded: the read goes on as far as it.
    m_backgroundKept = !m_keptKey.isEmpty() && rowOfKey(m_keptKey) >= 0 ? m_keptKey : QString();
    m_backgroundRead = m_patchReads->readListInBackground(this, *m_store, m_rows->emptyCopy(), m_rows->cut(), m_where,
                                                          m_order, m_limit, m_backgroundKept);
}

void LiveListModel::runAsked()
{
    if (m_changing)
        return; // (asked again by the change under way, which runs it at its end)
    const bool fetch = std::exchange(m_fetchAsked, false);
    const bool read = std::exchange(m_readAsked, false);
    if (fetch && m_mayHaveMore) {
        // (the fetch came in an earlier turn: its rows may come in a later one)
        fetchMoreInBackground();
        return;
    }
    if (read)
        refresh();
}

void LiveListModel::ask(const Predicate &where)
{
    m_asked = where;
    m_where = m_hidden.isEmpty() ? where : where && Predicate::notIn(m_keyColumn, QStringList(m_hidden.cbegin(), m_hidden.cend()));
}

void LiveListModel::setHiddenKeys(const QSet<QString> &keys)
{
    if (keys == m_hidden)
        return;
    // The rows that go or come back are read again, as if changed.
    StoreChangeSet named;
    for (const QSet<QString> &changed : {keys - m_hidden, m_hidden - keys})
        for (const QString &key : changed)
            named.record(m_watched.first(), StoreChangeSet::Kind::updated, key);
    m_hidden = keys;
    ask(m_asked);
    apply(named, true);
}

void LiveListModel::setWhere(const Predicate &where)
{
    ask(where);
    m_limit = m_batchSize;
    refresh();
}

void LiveListModel::setKeys(const QStringList &keys)
{
    Q_ASSERT(m_keyOrder);
    // The rows of the same keys have followed every notice since.
    if (keys == m_keys && !m_dirty)
        return;
    m_keys = keys;
    m_keySet = QSet<QString>(keys.cbegin(), keys.cend());
    m_rows->setKeyOrder(keys);
    ask(Predicate::in(m_keyColumn, keys));
    m_limit = int(std::max<qsizetype>(m_batchSize, keys.size() + 1)); // one more: the list is known complete
    refresh();
}

void LiveListModel::setKeysRead(const QStringList &keys, const void *rows)
{
    Q_ASSERT(m_keyOrder);
    m_keys = keys;
    m_keySet = QSet<QString>(keys.cbegin(), keys.cend());
    m_rows->setKeyOrder(keys);
    ask(Predicate::in(m_keyColumn, keys));
    m_limit = int(std::max<qsizetype>(m_batchSize, keys.size() + 1));
    if (m_changing) {
        m_readAsked = true; // (the rows given are gone by then: read)
        return;
    }
    m_rows->stage(rows);
    m_mayHaveMore = false;
    // (notices gathered while an answer applies are still followed at its end)
    applyStaged();
    Q_EMIT refreshed();
    // A read under way tested its rows against the keys before: again.
    if (m_backgroundRead && m_backgroundWhole)
        refreshInBackground();
    else if (m_backgroundRead && m_store)
        m_backgroundRead = m_patchReads->readInBackground(this, *m_store, m_rows->emptyCopy(), m_backgroundKeys,
                                                          m_rows->cut(), m_where);
    // Rows read elsewhere that a waiting write takes out (setHiddenKeys()) go.
    StoreChangeSet hiddenHere;
    for (const QString &key : m_hidden)
        if (m_keySet.contains(key))
            hiddenHere.record(m_watched.first(), StoreChangeSet::Kind::updated, key);
    if (!hiddenHere.isEmpty())
        apply(hiddenHere, true);
}

bool LiveListModel::concerns(const StoreChangeSet &changes) const
{
    bool watched = false;
    for (const QString &entity : m_watched)
        watched = watched || changes.contains(entity);
    if (!watched || !m_keyOrder || !m_keysAreChangeKeys)
        return watched;
    for (qsizetype i = 1; i < m_watched.size(); ++i)
        if (changes.contains(m_watched.at(i)))
            return true;
    // Only rows of the listed keys can be shown.
    const EntityChanges own = changes.of(m_watched.first());
    if (own.anyRow)
        return true;
    for (const QSet<QString> *named : {&own.inserted, &own.updated, &own.removed})
        for (const QString &key : *named)
            if (m_keySet.contains(key))
                return true;
    return false;
}

void LiveListModel::onChanged(const StoreChangeSet &changes)
{
    if (!concerns(changes))
        return;
    if (!m_feed.isApplying()) {
        apply(changes, true);
        return;
    }
    // Everything waits for the answer's end, but the user's own writes
    // show at once (a note deleted, pinned or renamed while a long first
    // sync is stored).
    m_dirty = true;
    m_whileApplying.add(changes);
    if (concerns(changes.usersOwn()))
        apply(changes.usersOwn(), true);
}

void LiveListModel::apply(const StoreChangeSet &changes, bool current)
{
    if (m_changing) {
        m_readAsked = true; // (what it names is read with the rest)
        return;
    }
    // The whole list being read in the background may miss this: again.
    // So for the next batch, read after rows this notice may move: the list
    // with that batch is read whole instead.
    if (isFetching())
        m_limit = int(m_rows->size()) + m_nextAsked;
    if (m_backgroundRead && m_backgroundWhole) {
        // (one read once it is back follows every notice meanwhile: notices
        // coming fast do not each start a read of the whole list)
        m_readAgainWhenBack = true;
        return;
    }
    if (m_backgroundRead && m_backgroundNext) {
        refreshInBackground();
        return;
    }
    bool onlyOwnEntity = true;
    for (qsizetype i = 1; i < m_watched.size(); ++i)
        onlyOwnEntity = onlyOwnEntity && !changes.contains(m_watched.at(i));
    if (onlyOwnEntity && patchInBackground(changes.of(m_watched.first()), !current))
        return;
    // (a read under way cannot follow this notice: a full read replaces it)
    const EntityChanges own = changes.of(m_watched.first());
    if (m_backgroundRead || !onlyOwnEntity || !patch(own, current ? &changes : nullptr)) {
        // After a sync answer, rows holding large texts may have come: the
        // whole list read in the background, as for the rows of one. So
        // after a write naming more rows than a patch follows: every loaded
        // row is read again, too long a read for the window's thread.
        const bool many = own.inserted.size() + own.updated.size() + own.removed.size() > maxPatchedRows;
        if (current && !many)
            refresh();
        else
            refreshInBackground();
    }
}

bool LiveListModel::patchInBackground(const EntityChanges &changes, bool fromSync)
{
    if (!m_store || changes.anyRow)
        return false;
    QSet<QString> keys = changes.inserted + changes.updated + changes.removed;
    // Rows written on the background context: a sync answer, or an update
    // that names the attributes it set (a one-column write, which runs there
    // for rows holding large texts). The main connection's page cache holds
    // nothing of them, and reading a column stored after a long text walks
    // all of that text's pages.
    const bool writtenElsewhere = fromSync || (changes.inserted.isEmpty() && !changes.anyColumnUpdated);
    if (!m_backgroundRead && (!writtenElsewhere || keys.isEmpty()))
        return false;
    // More than a few rows of a sync answer: read there whatever their size
    // (a 200-note slice held the main thread some 30 ms here, its rows'
    // sizes looked up and the rows read through a cold page cache).
    const bool manySynced = fromSync && keys.size() > maxSyncedRowsReadHere;
    keys += m_backgroundKeys;
    if (keys.size() > maxPatchedRows || !m_rows->canPatch(m_order))
        return false;
    // The sizes come from the rows' headers, which the main thread reads
    // without walking the texts.
    if (!m_backgroundRead && !manySynced && m_rows->largestTexts(m_context, keys) <= backgroundReadBytes)
        return false;
    m_backgroundKeys = keys;
    m_backgroundRead =
        m_patchReads->readInBackground(this, *m_store, m_rows->emptyCopy(), keys, m_rows->cut(), m_where);
    return true;
}

void LiveListModel::finishBackgroundPatch(quint64 read, const QSet<QString> &keys, const livelist::SharedRead &rows,
                                          const std::optional<StoreError> &error,
                                          const std::shared_ptr<const void> &companion)
{
    if (read != m_backgroundRead)
        return; // a newer notice or read took over
    if (m_changing && m_backgroundNext) {
        dropNextBatchRead();
        m_fetchAsked = true; // (read again once the rows are still)
        return;
    }
    if (m_changing) {
        m_readAsked = true; // (the rows are still: read them all then)
        return;
    }
    m_backgroundRead = 0;
    m_backgroundKeys.clear();
    m_readingFirst = false;
    const bool whole = std::exchange(m_backgroundWhole, false);
    const bool next = std::exchange(m_backgroundNext, false);
    if (error) {
        qCWarning(lcMain, "live list of %s: %s", qUtf8Printable(m_watched.first()), qUtf8Printable(error->description));
        Q_EMIT readFailed(error->description);
        return;
    }
    // What the companion read of these rows is at hand while the views
    // hear of them, and only then.
    const auto withCompanion = [this, &companion](const auto &change) {
        m_companion = companion;
        const auto over = qScopeGuard([this] { m_companion.reset(); });
        change();
    };
    if (next) {
        appendBatch(rows, m_nextAsked, companion);
        return;
    }
    if (whole) {
        m_rows->stage(rows.rows.get());
        m_mayHaveMore = m_rows->stagedSize() >= m_limit;
        // (rows read on to the kept one: the list holds them, more may follow)
        m_limit = std::max(m_limit, int(m_rows->stagedSize()));
        m_keptReadOn = !m_backgroundKept.isEmpty() && m_backgroundKept == m_keptKey;
        withCompanion([this] { applyStaged(); });
        m_keptReadOn = false;
        Q_EMIT refreshed();
        if (std::exchange(m_readAgainWhenBack, false))
            refreshInBackground();
        return;
    }
    bool exact = false;
    bool complete = !m_mayHaveMore;
    m_rows->patch(m_context, m_where, m_order, keys, m_limit, complete, exact, &rows, 0);
    if (!exact) {
        refresh();
        return;
    }
    m_mayHaveMore = !complete;
    withCompanion([this, &keys] { applyStaged(&keys); });
    Q_EMIT refreshed();
}

bool LiveListModel::patches(const StoreChangeSet &changes) const
{
    // (while an answer is stored, what a list patches is the notice's
    // usersOwn() part alone, which is what it is asked of then)
    if (!concerns(changes))
        return false;
    for (qsizetype i = 1; i < m_watched.size(); ++i)
        if (changes.contains(m_watched.at(i)))
            return false;
    const EntityChanges own = changes.of(m_watched.first());
    const qsizetype named = own.inserted.size() + own.updated.size() + own.removed.size();
    return !own.anyRow && named > 0 && named <= maxPatchedRows && m_rows->canPatch(m_order);
}

const livelist::SharedRead *LiveListModel::sharedRead(const StoreChangeSet &changes, const QSet<QString> &keys,
                                                      qsizetype &slot)
{
    livelist::PatchReads &reads = *m_patchReads;
    const auto alike = [](const LiveListModel *list, const livelist::PatchReads::Batch &batch) {
        return &list->m_context == batch.context && list->m_rows->type() == *batch.type &&
               list->m_watched.first() == batch.entity && sameCutColumns(list->m_rows->cut(), batch.cut);
    };
    for (const livelist::PatchReads::Batch &batch : std::as_const(reads.batches)) {
        if (batch.notice != reads.notice || batch.changes != &changes || !alike(this, batch))
            continue;
        slot = batch.members.indexOf(this);
        // (a list whose rows changed meanwhile reads its own)
        if (slot < 0 || !samePredicate(batch.wheres.at(slot), m_where) || !batch.read.rows)
            return nullptr;
        return &batch.read;
    }
    // The first list to take the notice reads for all that will.
    livelist::PatchReads::Batch batch;
    batch.notice = reads.notice;
    batch.changes = &changes;
    batch.context = &m_context;
    batch.type = &m_rows->type();
    batch.entity = m_watched.first();
    batch.cut = m_rows->cut();
    for (const LiveListModel *list : std::as_const(reads.lists)) {
        if (list != this && !(alike(list, batch) && list->patches(changes)))
            continue;
        batch.members << list;
        batch.wheres << list->m_where;
        batch.cut.chars = std::max(batch.cut.chars, list->m_rows->cut().chars);
    }
    if (batch.members.size() < 2)
        return nullptr;
    if (m_rows->readShared(m_context, keys, batch.cut, batch.wheres, batch.read))
        batch.read = {}; // each reads its own, and tells of a failure
    reads.batches.append(std::move(batch));
    slot = reads.batches.last().members.indexOf(this);
    return reads.batches.last().read.rows ? &reads.batches.last().read : nullptr;
}

bool LiveListModel::patch(const EntityChanges &changes, const StoreChangeSet *notice)
{
    if (changes.anyRow)
        return false;
    const QSet<QString> keys = changes.inserted + changes.updated + changes.removed;
    if (keys.size() > maxPatchedRows)
        return false;
    if (keys.isEmpty())
        return true; // rows that came and went within the turn
    bool exact = false;
    bool complete = !m_mayHaveMore;
    qsizetype slot = 0;
    const livelist::SharedRead *shared = notice ? sharedRead(*notice, keys, slot) : nullptr;
    const std::optional<StoreError> error =
        m_rows->patch(m_context, m_where, m_order, keys, m_limit, complete, exact, shared, slot);
    if (error) {
        qCWarning(lcMain, "live list of %s: %s", qUtf8Printable(m_watched.first()), qUtf8Printable(error->description));
        Q_EMIT readFailed(error->description);
        return true;
    }
    if (!exact)
        return false;
    // (while an answer is stored, the notices gathered stay for its end:
    // this read only the rows the user's own writes named)
    m_mayHaveMore = !complete;
    applyStaged(&keys);
    Q_EMIT refreshed();
    return true;
}

void LiveListModel::onApplyingChanged(bool applying)
{
    if (applying || !m_dirty)
        return;
    // The whole answer at once: its rows read again, or the list.
    m_dirty = false;
    if (m_whileApplying.isMany()) {
        refreshInBackground();
        return;
    }
    apply(m_whileApplying.take(), false);
}

// Turns the current rows into the staged ones: the rows both share at the
// head and the tail stay; in between, rows that went are removed, rows that
// changed place are moved (the fewest: those outside a longest run that kept
// its order), new rows are inserted; then every row whose attributes changed
// gets dataChanged, in contiguous ranges.
void LiveListModel::applyStaged(const QSet<QString> *touched)
{
    // The views hear of the change now; what they ask for meanwhile (more
    // rows, as a view whose current row went may) waits until it is over.
    ++m_changing;
    const auto over = qScopeGuard([this] {
        if (--m_changing == 0 && (m_fetchAsked || m_readAsked))
            QMetaObject::invokeMethod(
                this, [this] { runAsked(); }, Qt::QueuedConnection);
    });
    livelist::Rows &rows = *m_rows;
    if (const livelist::Edits *edits = rows.stagedEdits()) {
        // A few rows changed: only they are looked at, unless the row the
        // user is on was cut off (the whole list then reads on to it).
        if (m_keptKey.isEmpty() || m_keptReadOn || !edits->cut.contains(m_keptKey)) {
            applyEdits(*edits);
            return;
        }
        rows.stageEditsWhole();
    }
    stageOnToKept();
    const qsizetype oldSize = rows.size();
    const qsizetype newSize = rows.stagedSize();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && rows.key(head) == rows.stagedKey(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head &&
           rows.key(oldSize - 1 - tail) == rows.stagedKey(newSize - 1 - tail))
        ++tail;
    if ((head < oldSize - tail || head < newSize - tail) && !reorderMiddle(head, oldSize - tail, newSize - tail)) {
        beginResetModel();
        rows.takeStaged();
        endResetModel();
        return;
    }

    QList<std::pair<qsizetype, qsizetype>> changed; // first, last
    for (qsizetype i = 0; i < newSize; ++i) {
        if ((touched && !touched->contains(rows.stagedKey(i))) || rows.stagedEqualsCurrent(i))
            continue;
        if (!changed.isEmpty() && changed.last().second == i - 1)
            changed.last().second = i;
        else
            changed.append({i, i});
    }
    rows.takeStaged(/*keysCurrent=*/true); // the index keeps what it followed
    for (const auto &[first, last] : changed)
        Q_EMIT dataChanged(index(int(first)), index(int(last)));
}

void LiveListModel::applyEdits(const livelist::Edits &edits)
{
    livelist::Rows &rows = *m_rows;
    // 1. Rows that went, back to front, a contiguous run at a time.
    for (qsizetype i = edits.removed.size(); i > 0;) {
        const qsizetype last = edits.removed.at(--i);
        qsizetype first = last;
        while (i > 0 && edits.removed.at(i - 1) == first - 1)
            first = edits.removed.at(--i);
        beginRemoveRows({}, int(first), int(last));
        rows.remove(first, last - first + 1);
        endRemoveRows();
    }
    // 2. Moved rows, in their new order.
    for (const livelist::Edits::Move &move : edits.moves)
        moveRowAfter(move.key, move.after.isEmpty() ? nullptr : &move.after, 0);
    // 3. New rows, a contiguous run at a time.
    for (qsizetype i = 0; i < edits.inserted.size();) {
        const qsizetype first = edits.inserted.at(i);
        qsizetype last = first;
        while (++i < edits.inserted.size() && edits.inserted.at(i) == last + 1)
            ++last;
        beginInsertRows({}, int(first), int(last));
        rows.insertStaged(first, last - first + 1);
        endInsertRows();
    }
    const QList<qsizetype> changed = edits.changed; // (the edits end with takeStaged())
    rows.takeStaged(/*keysCurrent=*/true);
    for (qsizetype i = 0; i < changed.size();) {
        const qsizetype first = changed.at(i);
        qsizetype last = first;
        while (++i < changed.size() && changed.at(i) == last + 1)
            ++last;
        Q_EMIT dataChanged(index(int(first)), index(int(last)));
    }
}

void LiveListModel::moveRowAfter(const QString &key, const QString *after, qsizetype first)
{
    livelist::Rows &rows = *m_rows;
    const qsizetype from = rows.rowOfKey(key);
    const qsizetype destination = !after ? first : rows.rowOfKey(*after) + 1;
    if (destination == from || destination == from + 1)
        return;
    beginMoveRows({}, int(from), int(from), {}, int(destination));
    rows.move(from, destination > from ? destination - 1 : destination);
    endMoveRows();
}

void LiveListModel::stageOnToKept()
{
    livelist::Rows &rows = *m_rows;
    if (m_keptKey.isEmpty() || m_keptReadOn || rowOfKey(m_keptKey) < 0)
        return;
    for (qsizetype i = 0; i < rows.stagedSize(); ++i)
        if (rows.stagedKey(i) == m_keptKey)
            return;
    bool found = false;
    if (const std::optional<StoreError> error = rows.stageOnTo(m_context, m_where, m_order, m_keptKey, found)) {
        qCWarning(lcMain, "live list of %s: %s", qUtf8Printable(m_watched.first()), qUtf8Printable(error->description));
        return; // (the row goes with the rest of the read)
    }
    if (!found)
        return;
    // The list holds the rows as far as it now; more may follow.
    m_limit = std::max(m_limit, int(rows.stagedSize()));
    m_mayHaveMore = true;
}

// The middle part: current rows head..oldEnd-1 become staged rows
// head..newEnd-1. False (nothing changed yet) when too many rows moved.
bool LiveListModel::reorderMiddle(qsizetype head, qsizetype oldEnd, qsizetype newEnd)
{
    livelist::Rows &rows = *m_rows;
    // One row moved from one end of the middle to the other (a save that
    // brings a note to the top): told without indexing the rows between.
    if (oldEnd == newEnd && oldEnd - head >= 2) {
        const qsizetype last = oldEnd - 1;
        bool up = rows.stagedKey(head) == rows.key(last);
        bool down = rows.stagedKey(last) == rows.key(head);
        for (qsizetype i = head + 1; up && i <= last; ++i)
            up = rows.stagedKey(i) == rows.key(i - 1);
        for (qsizetype i = head; down && i < last; ++i)
            down = rows.stagedKey(i) == rows.key(i + 1);
        if (up || down) {
            const qsizetype from = up ? last : head;
            beginMoveRows({}, int(from), int(from), {}, int(up ? head : oldEnd));
            rows.move(from, up ? head : last);
            endMoveRows();
            return true;
        }
    }
    QHash<QString, qsizetype> newIndex;
    newIndex.reserve(newEnd - head);
    for (qsizetype j = head; j < newEnd; ++j)
        newIndex.insert(rows.stagedKey(j), j);

    // Rows that stay, and which of them keep their order.
    QList<qsizetype> targets;
    for (qsizetype i = head; i < oldEnd; ++i) {
        const auto found = newIndex.constFind(rows.key(i));
        if (found != newIndex.cend())
            targets.append(found.value());
    }
    const QList<bool> keepsOrder = livelist::longestIncreasing(targets);
    QSet<QString> movers;
    QSet<QString> survivors;
    for (qsizetype i = head, k = 0; i < oldEnd; ++i) {
        if (!newIndex.contains(rows.key(i)))
            continue;
        survivors.insert(rows.key(i));
        if (!keepsOrder.at(k++))
            movers.insert(rows.key(i));
    }
    if (movers.size() > maxMoves)
        return false;

    // 1. Rows that went, back to front, a contiguous run at a time.
    for (qsizetype i = oldEnd; i > head;) {
        --i;
        if (survivors.contains(rows.key(i)))
            continue;
        const qsizetype last = i;
        while (i > head && !survivors.contains(rows.key(i - 1)))
            --i;
        beginRemoveRows({}, int(i), int(last));
        rows.remove(i, last - i + 1);
        endRemoveRows();
    }

    // 2. Moved rows, in their new order, each right after the row that now
    // comes before it.
    const QString *previous = nullptr;
    for (qsizetype j = head; j < newEnd; ++j) {
        const QString &key = rows.stagedKey(j);
        if (!survivors.contains(key))
            continue;
        if (movers.contains(key))
            moveRowAfter(key, previous, head);
        previous = &key;
    }

    // 3. New rows, a contiguous run at a time.
    for (qsizetype j = head; j < newEnd; ++j) {
        if (survivors.contains(rows.stagedKey(j)))
            continue;
        qsizetype last = j;
        while (last + 1 < newEnd && !survivors.contains(rows.stagedKey(last + 1)))
            ++last;
        beginInsertRows({}, int(j), int(last));
        rows.insertStaged(j, last - j + 1);
        endInsertRows();
        j = last;
    }
    return true;
}

QString LiveListModel::keyAt(int row) const
{
    return row >= 0 && row < m_rows->size() ? m_rows->key(row) : QString();
}

int LiveListModel::rowOfKey(const QString &key) const
{
    return int(m_rows->rowOfKey(key));
}

int LiveListModel::roleOf(const QString &column) const
{
    const qsizetype i = m_columns.indexOf(column);
    return i < 0 ? -1 : firstColumnRole + int(i);
}

int LiveListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows->size());
}

QVariant LiveListModel::data(const QModelIndex &index, int role) const
{
    // (an invalid index, which views and testers may ask of, has no data)
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == keyRole)
        return m_rows->key(index.row());
    const int column = role == Qt::DisplayRole ? 0 : role - firstColumnRole;
    if (column < 0 || column >= m_columns.size())
        return {};
    return m_rows->value(index.row(), column);
}

QHash<int, QByteArray> LiveListModel::roleNames() const
{
    QHash<int, QByteArray> names{{Qt::DisplayRole, "display"}, {keyRole, "key"}};
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        names.insert(firstColumnRole + int(i), m_columns.at(i).toLatin1());
    return names;
}

bool LiveListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_mayHaveMore;
}

void LiveListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_mayHaveMore)
        return;
    if (m_changing) {
        m_fetchAsked = true;
        return;
    }
    m_fetchAsked = false; // (this is that fetch)
    if (fetchNextNow())
        return;
    growLimit();
    // A read of the rows under way (after a change): it is replaced by one
    // of them all with the next batch, there too, not read here.
    if (m_store && m_backgroundRead)
        refreshInBackground();
    else
        refresh();
}

bool LiveListModel::fetchNextNow()
{
    if (m_keyOrder || (m_backgroundRead && !m_backgroundNext))
        return false;
    const std::optional<Predicate> after = m_rows->afterLast(m_order);
    if (!after)
        return false;
    dropNextBatchRead(); // (this read replaces it)
    livelist::SharedRead read;
    if (const std::optional<StoreError> error =
            m_rows->readList(m_context, m_where && *after, m_order, nextBatchRows(), read)) {
        qCWarning(lcMain, "live list of %s: %s", qUtf8Printable(m_watched.first()), qUtf8Printable(error->description));
        Q_EMIT readFailed(error->description);
        return true;
    }
    appendBatch(read, nextBatchRows(), nullptr);
    return true;
}

bool LiveListModel::fetchNextInBackground(int atLeast)
{
    if (m_backgroundRead && m_backgroundNext)
        return true; // (on its way)
    if (!m_store || m_keyOrder || m_backgroundRead)
        return false;
    const std::optional<Predicate> after = m_rows->afterLast(m_order);
    if (!after)
        return false;
    m_backgroundNext = true;
    m_nextAsked = std::max(nextBatchRows(), atLeast);
    m_backgroundRead = m_patchReads->readListInBackground(this, *m_store, m_rows->emptyCopy(), m_rows->cut(),
                                                          m_where && *after, m_order, m_nextAsked);
    return true;
}

void LiveListModel::dropNextBatchRead()
{
    if (!m_backgroundNext)
        return;
    m_backgroundNext = false;
    m_backgroundRead = 0;
    m_patchReads->forget(this);
}

void LiveListModel::appendBatch(const livelist::SharedRead &rows, int asked,
                                const std::shared_ptr<const void> &companion)
{
    m_rows->stage(rows.rows.get());
    const qsizetype count = m_rows->stagedSize();
    m_mayHaveMore = count >= asked;
    // A long list read to its end leaves the allocator holding the pages
    // its batches passed through, and the background context (which read
    // them) a full page cache of the list's pages: both given back after
    // this turn, so that the process keeps what the rows use.
    // (Here, not on the background thread: a trim holds the allocator's
    // lock while it walks the heap, and the window would wait for it.)
    if (!m_mayHaveMore && m_rows->size() + count >= longListRows) {
        if (m_store)
            m_store->perform([released = completeOn<>(this, [] { releaseFreedMemory(); })](StoreContext &context) {
                context.releaseCachedPages();
                released();
            });
        else
            QTimer::singleShot(0, this, [] { releaseFreedMemory(); });
    }
    if (count == 0) {
        Q_EMIT endReached();
        return;
    }
    {
        ++m_changing;
        m_companion = companion;
        const auto over = qScopeGuard([this] {
            m_companion.reset();
            if (--m_changing == 0 && (m_fetchAsked || m_readAsked))
                QMetaObject::invokeMethod(
                    this, [this] { runAsked(); }, Qt::QueuedConnection);
        });
        const int first = int(m_rows->size());
        beginInsertRows({}, first, first + int(count) - 1);
        m_rows->appendStaged();
        m_limit = int(m_rows->size());
        endInsertRows();
    }
    Q_EMIT refreshed();
}

void LiveListModel::setCompanionRead(CompanionRead read)
{
    m_companionRead = std::move(read);
}

void LiveListModel::fetchMoreInBackground(int atLeast)
{
    if (!m_store || m_changing) {
        fetchMore({}); // (while the rows change, it waits for the change's end)
        return;
    }
    if (!m_mayHaveMore || fetchNextInBackground(atLeast))
        return;
    growLimit();
    refreshInBackground();
}

int LiveListModel::nextBatchRows() const
{
    // As far as growLimit() would read (rows gone since leave room).
    const int limit = m_limit < m_batchSize ? m_batchSize : m_limit + m_batchSize;
    return std::max(1, limit - int(m_rows->size()));
}

void LiveListModel::growLimit()
{
    // After a first batch shorter than a batch: on to a whole one.
    m_limit = m_limit < m_batchSize ? m_batchSize : m_limit + m_batchSize;
}

} // namespace tsy
