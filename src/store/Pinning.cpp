#include "Pinning.h"

#include "NoteAttributes.h"
#include "NoteFacts.h"
#include "NoteReads.h"
#include "PersistenceController.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <optional>
#include <utility>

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
                                   QStringLiteral("Notes"), StoreChangeSet::Kind::updated,
                                   {QStringLiteral("storagePosition")}) < 0)
        return;
    context.writeReturningKeys(
        addMarkers,
        {QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(moved)).toJson(QJsonDocument::Compact))},
        QStringLiteral("SyncStoragePositionsUpdated"), StoreChangeSet::Kind::inserted);
}

} // namespace

void unpinNote(StoreContext &context, Notes &note)
{
    if (!isPinned(note))
        return;
    note.storagePosition = 0;
    // Only the place is written: the note's texts are not read back.
    static const QString unpin = QStringLiteral(
        "UPDATE Notes SET storagePosition = 0 WHERE postId = ? AND storagePosition != 0 RETURNING postId");
    context.writeReturningKeys(unpin, {note.postId}, QStringLiteral("Notes"), StoreChangeSet::Kind::updated,
                               {QStringLiteral("storagePosition")});
    SyncStoragePositionsUpdated marker{0, note.postId};
    context.insert(marker);
}

namespace
{

// The pinned notes (postId and position) in pin order, `except` left out;
// nothing of their texts is read. An error is reported under `where`.
std::optional<QList<std::pair<QString, qint64>>> pinnedNotes(StoreContext &context, const QString &except,
                                                             const QString &where)
{
    QList<std::pair<QString, qint64>> pinned;
    const auto read = context.select(
        QStringLiteral("SELECT postId, storagePosition FROM Notes WHERE storagePosition > 0 AND postId IS NOT ? "
                       "ORDER BY storagePosition, rowid"),
        {except}, [&pinned](const QSqlQuery &q) {
            pinned.append({q.value(0).toString(), q.value(1).toLongLong()});
        });
    if (!read) {
        reportError(read.error().description, where);
        return std::nullopt;
    }
    return pinned;
}

} // namespace

namespace
{

// What a pin action left to do.
enum class PinOutcome { nothingToSave, save };

PinOutcome togglePinIn(StoreContext &context, const QString &postId)
{
    // Only the place is read and written: a pin never reads a note's texts.
    std::optional<qint64> position;
    const auto found = context.select(QStringLiteral("SELECT storagePosition FROM Notes WHERE postId = ?"), {postId},
                                      [&position](const QSqlQuery &q) { position = q.value(0).toLongLong(); });
    if (!found) {
        reportError(found.error().description, TSY_CONTEXT("togglePining(_:)"));
        return PinOutcome::save;
    }
    if (!position)
        return PinOutcome::nothingToSave;
    if (*position > 0) {
        Notes note;
        note.postId = postId;
        note.storagePosition = *position;
        unpinNote(context, note);
        return PinOutcome::save;
    }
    // The note goes to the top, the pinned ones follow in their order.
    const auto others = pinnedNotes(context, postId, TSY_CONTEXT("togglePining(_:)"));
    if (!others)
        return PinOutcome::save;
    QStringList order{postId};
    QHash<QString, qint64> current{{postId, *position}};
    for (const auto &[other, place] : *others) {
        order << other;
        current.insert(other, place);
    }
    renumberPins(context, order, current);
    return PinOutcome::save;
}

PinOutcome pinUpOrDownIn(StoreContext &context, const QString &postId, bool up)
{
    const auto pinned = pinnedNotes(context, QString(), TSY_CONTEXT("actionPinUpOrDown(_:_:)"));
    if (!pinned)
        return PinOutcome::save;
    if (pinned->isEmpty())
        return PinOutcome::nothingToSave;
    QStringList ids;
    QHash<QString, qint64> current;
    for (const auto &[id, place] : *pinned) {
        ids << id;
        current.insert(id, place);
    }
    if (up)
        moveIdUp(ids, postId);
    else
        moveIdDown(ids, postId);
    // Also when the order did not change: renumbering closes the gaps that
    // unpinning left.
    renumberPins(context, ids, current);
    return PinOutcome::save;
}

// The rows a pin action may rewrite: the note and the pinned notes.
Predicate pinRows(const QString &postId)
{
    return Predicate::equals("postId", postId) || Predicate::greaterThan("storagePosition", 0);
}

} // namespace

void togglePining(PersistenceController &store, const QString &postId)
{
    if (togglePinIn(store.viewContext(), postId) == PinOutcome::save)
        store.saveContextUi();
}

void actionPinUpOrDown(PersistenceController &store, const QString &postId, bool up)
{
    if (pinUpOrDownIn(store.viewContext(), postId, up) == PinOutcome::save)
        store.saveContextUi();
}

void togglePiningFromUi(PersistenceController &store, const QString &postId, const WriteDone &written,
                        const WaitingChanges &shown)
{
    writeNotesFromUi(
        store, pinRows(postId),
        [postId](StoreContext &context) { return togglePinIn(context, postId) == PinOutcome::save; }, written, shown);
}

void actionPinUpOrDownFromUi(PersistenceController &store, const QString &postId, bool up, const WriteDone &written)
{
    writeNotesFromUi(
        store, pinRows(postId),
        [postId, up](StoreContext &context) { return pinUpOrDownIn(context, postId, up) == PinOutcome::save; },
        written);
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
