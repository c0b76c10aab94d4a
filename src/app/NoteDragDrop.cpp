/*
 * Makes, reads and checks the payload of a note drag, and carries a drop on a note row to the
 * store. The drag's MIME data holds the payload as compact JSON beside a random token made once
 * per process, and noteDragFromThisProcess gives the payload back only when that token matches.
 * beginNoteDrag fills the shared drag state and sets an in-flight flag that endNoteDrag clears.
 * performNoteDrop asks dropOutcome, which reads both notes again from the store and refuses bad
 * drops at once; otherwise moveNoteUnder writes the new parent and answers `done` later.
 */
#include "NoteDragDrop.h"

#include "GlobalViewModels.h"
#include "NoteCommands.h"
#include "NoteUrl.h"
#include "Theme.h"
#include "UserWrites.h"
#include "ViewModelWindowAlertToast.h"
#include "platform/Log.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"

#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>
#include <cstdio>

namespace tsy
{

namespace
{
// Nothing shows when the window has no toast view model.
void showMoveError(const WindowEnv &env, const QString &title, const QString &reason = {})
{
    if (env.vmWindowAlertToast)
        env.vmWindowAlertToast->show(WindowToast::noteMovedError(title, reason));
}
} // namespace

NoteDragAnDrop NoteDragAnDrop::forNote(const Notes &note)
{
    return {QUuid::createUuid(), note.postId, note.idParent, note.isOnWorkroomFirstLevel};
}

QByteArray NoteDragAnDrop::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces));
    object.insert(QStringLiteral("postId"), postId);
    object.insert(QStringLiteral("parentId"), parentId);
    // Sent as a JSON number; fromJson takes it back only as a whole number that survives qint16.
    object.insert(QStringLiteral("isOnWorkroomFirstLevel"), int(isOnWorkroomFirstLevel));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<NoteDragAnDrop> NoteDragAnDrop::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue postId = object.value(QStringLiteral("postId"));
    const QJsonValue parentId = object.value(QStringLiteral("parentId"));
    const QJsonValue level = object.value(QStringLiteral("isOnWorkroomFirstLevel"));
    // A missing key reads as an undefined value and fails its kind test just as a wrong kind does.
    if (!id.isString() || !postId.isString() || !parentId.isString() || !level.isDouble())
        return std::nullopt;
    const QUuid uuid(id.toString());
    const double number = level.toDouble();
    // A level of 1 passes; 1.5 becomes 1 through qint16, no longer equals itself, and is refused.
    // An id that QUuid cannot parse gives a null uuid and is refused too.
    if (uuid.isNull() || number != double(qint16(number)))
        return std::nullopt;
    return NoteDragAnDrop{uuid, postId.toString(), parentId.toString(), qint16(number)};
}

QByteArray noteDragProcessToken()
{
    // Made on the first call only: 4 words of 4 bytes from the system generator, 16 bytes in all,
    // kept as 32 hex characters.
    static const QByteArray token = [] {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
    }();
    return token;
}

QMimeData *noteDragMimeData(const NoteDragAnDrop &payload)
{
    // Returned without a parent: the caller owns it until a QDrag takes it over.
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(noteDragMimeType), payload.toJson());
    data->setData(QString::fromLatin1(noteDragOriginMimeType), noteDragProcessToken());
    return data;
}

bool carriesNote(const QMimeData *data)
{
    return data && data->hasFormat(QString::fromLatin1(noteDragMimeType));
}

std::optional<NoteDragAnDrop> noteDragFromThisProcess(const QMimeData *data)
{
    // Data without the origin format yields an empty array, which never equals the 32-character
    // token.
    if (!carriesNote(data) || data->data(QString::fromLatin1(noteDragOriginMimeType)) != noteDragProcessToken())
        return std::nullopt;
    std::optional<NoteDragAnDrop> payload = NoteDragAnDrop::fromJson(data->data(QString::fromLatin1(noteDragMimeType)));
    if (!payload || !isPostIdForm(payload->postId))
        return std::nullopt;
    return payload;
}

namespace
{
bool noteDragInFlight = false; // main thread only
} // namespace

void endNoteDrag()
{
    noteDragInFlight = false;
}

bool dropFromThisProcess(const QObject *source)
{
    // Qt gives a drop a source only for a drag begun in this application, so a widget source
    // settles it; otherwise the in-flight flag decides.
    return (source && source->isWidgetType()) || noteDragInFlight;
}

void beginNoteDrag(ViewModelGlobalDragging &state, const Notes &note)
{
    // Parent and level go in before the id, so the rows refreshed by setDraggingPostId read this
    // drag's parent and not the last one's.
    noteDragInFlight = true;
    state.draggingIsOnWorkroomFirstLevel = note.isOnWorkroomFirstLevel;
    state.draggingParentId = note.idParent;
    state.setDraggingPostId(note.postId);
}

bool dropOutlineShown(const ViewModelGlobalDragging &state, const Notes &row)
{
    // Dragging A whose parent is P: row A, every row whose parent is A, and row P show no outline;
    // any other row does.
    return state.draggingPostId() != row.postId && state.draggingPostId() != row.idParent &&
           state.draggingParentId != row.postId;
}

QPixmap noteDragPreview(const QString &displayTitle, qreal devicePixelRatio)
{
    const QFont font = fontSize13();
    const QFontMetrics metrics(font);
    // 16 px of padding on each side: a title 100 px wide with a line height of 16 makes a 132 by
    // 48 card.
    const QSize size(metrics.horizontalAdvance(displayTitle) + 32, metrics.height() + 32);
    QPixmap pixmap = cardPixmap(size, devicePixelRatio, bgColorSecond());
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    p.setPen(txtColorMain());
    p.drawText(QRect(QPoint(0, 0), size).adjusted(16, 16, -16, -16), Qt::AlignLeft | Qt::AlignVCenter, displayTitle);
    return pixmap;
}

namespace
{

// The drop's outcome: a refusal at once, else `moving` (`done` gets the rest).
NoteDropResult dropOutcome(const WindowEnv &env, const QMimeData *data, const QString &targetPostId, QObject *context,
                           const std::function<void(NoteDropResult)> &done)
{
    if (!carriesNote(data)) {
        if (env.vmGlobalDragging) {
            env.vmGlobalDragging->draggingIsOnWorkroomFirstLevel = 0;
            env.vmGlobalDragging->draggingParentId.clear();
            env.vmGlobalDragging->setDraggingPostId(QString());
        }
        return NoteDropResult::notANote;
    }
    const std::optional<NoteDragAnDrop> payload = noteDragFromThisProcess(data);
    // A token mismatch, bad JSON or an id not of the note id form all land here.
    if (!payload) {
        qCWarning(lcMain, "refused a note drop that did not start in this process");
        return NoteDropResult::refused;
    }
    printLine(QStringLiteral("словили noteType ") + payload->postId);
    if (!env.store)
        return NoteDropResult::refused;
    PersistenceController &store = *env.store;
    // The payload only names the note: where it is now is the store's word.
    const std::optional<Notes> dragged = noteForCommand(store, payload->postId);
    const std::optional<Notes> target = noteForCommand(store, targetPostId);
    // Only the target is checked against the bin; the dragged note only has to exist in the store.
    if (!dragged || !target || isInBin(*target))
        return NoteDropResult::refused;

    // Refused without a toast.
    if (dragged->postId == target->postId) {
        printLine(QStringLiteral("Нельзя вложить заметку саму в себя"));
        return NoteDropResult::ontoItself;
    }
    if (dragged->postId == target->idParent) {
        printLine(QStringLiteral("Нельзя поменять местами родителя и ребенка"));
        showMoveError(env, QStringLiteral("Parent and child notes cannot be swapped"),
                      QStringLiteral("First you need to select a new parent note for the child note"));
        return NoteDropResult::parentOntoChild;
    }
    if (dragged->idParent == target->postId) {
        printLine(QStringLiteral("Заметка уже в этой заметке"));
        showMoveError(env, QStringLiteral("Note already in this note"));
        return NoteDropResult::alreadyThere;
    }
    // A note dropped on a grandchild (or lower) would close a cycle and
    // vanish with its subtree: refused as a swap of parent and child is.
    if (getNoteAndTreeAttachedFromUi(store, dragged->postId, false).contains(target->postId)) {
        qCWarning(lcMain, "refused to move %s under its descendant %s", qUtf8Printable(dragged->postId),
                  qUtf8Printable(target->postId));
        showMoveError(env, QStringLiteral("Parent and child notes cannot be swapped"),
                      QStringLiteral("First you need to select a new parent note for the child note"));
        return NoteDropResult::ontoDescendant;
    }

    moveNoteUnder(env, *dragged, *target, context, done);
    return NoteDropResult::moving;
}

} // namespace

bool moveNoteUnder(const WindowEnv &env, const Notes &moving, const Notes &parent, QObject *context,
                   const std::function<void(NoteDropResult)> &done)
{
    // Without a store nothing is written and `done` is not called.
    if (!env.store)
        return false;
    PersistenceController *store = env.store;
    // The write may end after the toast model or the caller is gone; the completion then skips
    // them.
    const QPointer<ViewModelWindowAlertToast> toasts(env.vmWindowAlertToast);
    const QPointer<QObject> caller(context);
    // With no context `done` always runs, while a given context that has since been destroyed
    // drops the call; a null QPointer alone could not tell these apart.
    const bool hasCaller = context != nullptr;
    const auto moved = [store, toasts, caller, hasCaller, done, postId = moving.postId,
                        parent](const WriteOutcome &outcome) {
        // The store's word on where the note is now.
        const std::optional<Notes> note = outcome.committed() ? noteForCommand(*store, postId) : std::nullopt;
        // A committed write counts as moved only when the reread note sits under the target.
        const bool there = note && note->idParent == parent.postId;
        if (there && toasts)
            toasts->show(
                WindowToast::noteMovedToAnotherNote(noteDisplayTitle(note), noteDisplayTitle(parent), parent.postId));
        if (done && (!hasCaller || caller))
            done(there ? NoteDropResult::moved : NoteDropResult::refused);
    };
    // The write is tagged "select_parent" for the sync that follows; its bool is returned as this
    // function's result.
    return selectParentForNote(*store, moving.postId, moving.idParent, moving.isOnWorkroomFirstLevel, parent.postId,
                               afterUserWrite("select_parent", nullptr, env.vmWindowAlertToast, moved));
}

NoteDropResult performNoteDrop(const WindowEnv &env, const QMimeData *data, const QString &targetPostId,
                               QObject *context, const std::function<void(NoteDropResult)> &done)
{
    const NoteDropResult result = dropOutcome(env, data, targetPostId, context, done);
    // Any answer other than moving reaches `done` here at once; moving leaves `done` to
    // moveNoteUnder's completion.
    if (result != NoteDropResult::moving && done)
        done(result);
    return result;
}

} // namespace tsy
