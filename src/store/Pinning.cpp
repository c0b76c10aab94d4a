#include "Pinning.h"

#include "NoteReads.h"
#include "PersistenceController.h"

namespace tsy
{

namespace
{

void markPositionChanged(StoreContext &context, const QString &postId)
{
    SyncStoragePositionsUpdated marker{0, postId};
    context.insert(marker);
}

void setPosition(StoreContext &context, Notes &note, qint64 position)
{
    if (note.storagePosition == position)
        return;
    note.storagePosition = position;
    context.update(note);
    markPositionChanged(context, note.postId);
}

} // namespace

void unpinNote(StoreContext &context, Notes &note)
{
    setPosition(context, note, 0);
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
    note.storagePosition = 1;
    view.update(note);
    markPositionChanged(view, postId);

    const auto others =
        view.fetch<Notes>(Predicate::greaterThan("storagePosition", 0) && Predicate::notEquals("postId", postId),
                          {ascending("storagePosition")});
    if (!others) {
        reportError(others.error().description, TSY_CONTEXT("togglePining(_:)"));
        store.saveContextUi();
        return;
    }
    qint64 position = 2;
    for (Notes other : others.value())
        setPosition(view, other, position++);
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
    for (const Notes &note : pinned.value())
        ids << note.postId;
    if (up)
        moveIdUp(ids, postId);
    else
        moveIdDown(ids, postId);
    // Also when the order did not change: renumbering closes the gaps that
    // unpinning left.
    for (qsizetype k = 0; k < ids.size(); ++k) {
        for (Notes &note : pinned.value()) {
            if (note.postId == ids[k]) {
                setPosition(view, note, k + 1);
                break;
            }
        }
    }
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
