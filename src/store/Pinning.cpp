#include "Pinning.h"

#include "NoteReads.h"
#include "PersistenceController.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace tsy
{

namespace
{

// Gives the notes in `order` the positions 1..n, in one statement for the
// positions and one for the markers of the notes whose position changes.
// `current` holds each note's position now.
void renumberPins(StoreContext &context, const QStringList &order, const QHash<QString, qint64> &current)
{
    QJsonArray moves;
    QStringList moved;
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (current.value(order[k]) == k + 1)
            continue;
        moves.append(QJsonArray{order[k], k + 1});
        moved << order[k];
    }
    if (moved.isEmpty())
        return;
    static const QString setPositions = QStringLiteral(
        "UPDATE Notes SET storagePosition = moves.position FROM (SELECT json_extract(value, '$[0]') AS postId, "
        "json_extract(value, '$[1]') AS position FROM json_each(?)) AS moves WHERE Notes.postId = moves.postId "
        "RETURNING Notes.postId");
    static const QString addMarkers = QStringLiteral(
        "INSERT INTO SyncStoragePositionsUpdated(postId) SELECT value FROM json_each(?) ORDER BY key RETURNING postId");
    if (context.writeReturningKeys(setPositions,
                                   {QString::fromUtf8(QJsonDocument(moves).toJson(QJsonDocument::Compact))},
                                   QStringLiteral("Notes"), StoreChangeSet::Kind::updated) < 0)
        return;
    context.writeReturningKeys(
        addMarkers,
        {QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(moved)).toJson(QJsonDocument::Compact))},
        QStringLiteral("SyncStoragePositionsUpdated"), StoreChangeSet::Kind::inserted);
}

} // namespace

void unpinNote(StoreContext &context, Notes &note)
{
    if (note.storagePosition == 0)
        return;
    note.storagePosition = 0;
    context.update(note);
    SyncStoragePositionsUpdated marker{0, note.postId};
    context.insert(marker);
}

void togglePining(PersistenceController &store, const QString &postId)
{
    StoreContext &view = store.viewContext();
    const auto found = noteToChangeFromUi(store, postId, TSY_CONTEXT("togglePining(_:)"));
    if (!found)
        return;
    Notes note = *found;
    if (note.storagePosition > 0) {
        unpinNote(view, note);
        store.saveContextUi();
        return;
    }
    // The note goes to the top, the pinned ones follow in their order.
    const auto others =
        view.fetch<Notes>(Predicate::greaterThan("storagePosition", 0) && Predicate::notEquals("postId", postId),
                          {ascending("storagePosition")});
    if (!others) {
        reportError(others.error().description, TSY_CONTEXT("togglePining(_:)"));
        store.saveContextUi();
        return;
    }
    QStringList order{postId};
    QHash<QString, qint64> current{{postId, note.storagePosition}};
    for (const Notes &other : others.value()) {
        order << other.postId;
        current.insert(other.postId, other.storagePosition);
    }
    renumberPins(view, order, current);
    store.saveContextUi();
}

void actionPinUpOrDown(PersistenceController &store, const QString &postId, bool up)
{
    StoreContext &view = store.viewContext();
    auto pinned = view.fetch<Notes>(Predicate::greaterThan("storagePosition", 0), {ascending("storagePosition")});
    if (!pinned) {
        reportError(pinned.error().description, TSY_CONTEXT("actionPinUpOrDown(_:_:)"));
        store.saveContextUi();
        return;
    }
    if (pinned.value().isEmpty())
        return;
    QStringList ids;
    QHash<QString, qint64> current;
    for (const Notes &note : pinned.value()) {
        ids << note.postId;
        current.insert(note.postId, note.storagePosition);
    }
    if (up)
        moveIdUp(ids, postId);
    else
        moveIdDown(ids, postId);
    // Also when the order did not change: renumbering closes the gaps that
    // unpinning left.
    renumberPins(view, ids, current);
    store.saveContextUi();
}

void moveIdUp(QStringList &ids, const QString &id)
{
    const qsizetype index = ids.indexOf(id);
    if (index > 0)
        ids.swapItemsAt(index, index - 1);
}

void moveIdDown(QStringList &ids, const QString &id)
{
    const qsizetype index = ids.indexOf(id);
    if (index >= 0 && index < ids.size() - 1)
        ids.swapItemsAt(index, index + 1);
}

} // namespace tsy
