#include "NoteAttributes.h"

#include "PersistenceController.h"
#include "TextHeads.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>

namespace tsy
{

StoreResult<std::optional<Notes>> readNoteSettings(StoreContext &context, const QString &postId)
{
    static const TextCut unread{{QStringLiteral("title"), QStringLiteral("comment"), QStringLiteral("privateComment")},
                                1};
    const auto found = context.fetch<Notes>(Predicate::equals("postId", postId), {}, 1, unread);
    if (!found)
        return found.error();
    return found.value().isEmpty() ? std::optional<Notes>() : std::optional<Notes>(found.value().first());
}

StoreResult<std::optional<QString>> parentOfNote(StoreContext &context, const QString &postId)
{
    std::optional<QString> parent;
    const StoreResult<int> read =
        context.select(QStringLiteral("SELECT idParent FROM Notes WHERE postId = ?"), {postId},
                       [&parent](const QSqlQuery &q) { parent = q.value(0).toString(); });
    if (!read)
        return read.error();
    return parent;
}

void setNoteAttributes(StoreContext &context, const Predicate &which,
                       const QList<std::pair<const char *, QVariant>> &values)
{
    QStringList sets, differs;
    QVariantList arguments;
    for (const auto &[name, value] : values) {
        sets << QLatin1String(name) + QStringLiteral(" = ?");
        arguments << value;
    }
    arguments << which.arguments();
    for (const auto &[name, value] : values) {
        differs << QLatin1String(name) + QStringLiteral(" IS NOT ?");
        arguments << value;
    }
    QSet<QString> names;
    for (const auto &[name, value] : values)
        names.insert(QLatin1String(name));
    context.writeReturningKeys(QStringLiteral("UPDATE Notes SET ") + sets.join(QStringLiteral(", ")) +
                                   QStringLiteral(" WHERE ") + which.sql() + QStringLiteral(" AND (") +
                                   differs.join(QStringLiteral(" OR ")) + QStringLiteral(") RETURNING postId"),
                               arguments, QStringLiteral("Notes"), StoreChangeSet::Kind::updated, names);
}

qint64 textBytesOfNotes(StoreContext &view, const Predicate &which)
{
    QList<qint64> rows;
    const auto read = view.select(QStringLiteral("SELECT rowid FROM Notes WHERE ") + which.sql(), which.arguments(),
                                  [&rows](const QSqlQuery &q) { rows << q.value(0).toLongLong(); });
    if (!read)
        return 0;
    TextHeads heads(view.connectionName(), QByteArrayLiteral("Notes"));
    qint64 bytes = 0;
    for (const qint64 rowid : std::as_const(rows)) {
        for (const char *column : {"title", "comment", "privateComment"})
            bytes += heads.bytes(column, rowid);
    }
    return bytes;
}

bool holdLongTexts(StoreContext &view, const Predicate &which)
{
    // Past this many bytes, reaching the rows' columns takes too long for
    // the main thread.
    constexpr qint64 mainThreadBytes = 1024 * 1024;
    return textBytesOfNotes(view, which) > mainThreadBytes;
}

WriteOutcome saveUserWriteUi(PersistenceController &store)
{
    StoreError failure;
    return store.saveContextUi(&failure) ? WriteOutcome{} : WriteOutcome{failure};
}

namespace
{

// Saves what `write` did in `context` as the user's, or ends the transaction
// opened for it when it had nothing to save.
WriteOutcome finishUserWrite(PersistenceController &store, StoreContext &context, bool wrote, bool onView)
{
    if (!wrote && !context.hasChanges() && !context.pendingFailure()) {
        context.save(); // (ends the transaction opened for nothing)
        return {};
    }
    if (onView)
        return saveUserWriteUi(store);
    StoreError failure;
    return store.saveContextBackground(&failure, SavedBy::user) ? WriteOutcome{} : WriteOutcome{failure};
}

} // namespace

void writeNotesInBackground(PersistenceController &store, const std::function<bool(StoreContext &)> &write,
                            const WriteDone &written, const WaitingChanges &shown)
{
    const quint64 waiting = store.changes().showWaiting(shown);
    store.performUserWrite([&store, write, written, waiting](StoreContext &context) {
        // The lock first: what the write reads is what it writes on.
        context.beginWriteNow();
        const WriteOutcome outcome = finishUserWrite(store, context, write(context), false);
        // (heard after the notice of the save, before what follows the write)
        store.changes().endWaiting(waiting);
        if (written)
            written(outcome);
    });
}

Notes shownWithWaitingWrites(const StoreChanges &feed, Notes note)
{
    const std::optional<WaitingChange> waiting = feed.waitingFor(note.postId);
    if (!waiting)
        return note;
    Notes::visit(note, [&waiting](const char *name, auto &member) {
        const auto value = waiting->values.constFind(QLatin1String(name));
        if (value != waiting->values.cend())
            member = value->template value<std::decay_t<decltype(member)>>();
    });
    return note;
}

void writeNotesFromUi(PersistenceController &store, const Predicate &rewritten,
                      const std::function<bool(StoreContext &)> &write, const WriteDone &written,
                      const WaitingChanges &shown)
{
    // Past this wait for the write lock (the sync writing a giant note, say),
    // the write goes to the background context, behind what holds the lock.
    constexpr int mainThreadLockWaitMs = 15;
    StoreContext &view = store.viewContext();
    // A write of the user still waiting there is never overtaken.
    if (!store.userWritesWaiting() && !holdLongTexts(view, rewritten) &&
        view.beginWriteUnlessBusy(mainThreadLockWaitMs)) {
        const WriteOutcome outcome = finishUserWrite(store, view, write(view), true);
        if (written)
            written(outcome);
        return;
    }
    writeNotesInBackground(store, write, written, shown);
}

} // namespace tsy
