#pragma once

#include "WindowEnv.h"
#include "store/Entities.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class QMimeData;
class QPixmap;

namespace tsy
{

class ViewModelGlobalDragging;

// The MIME format of a dragged note (the type "app.tessary.note").
inline constexpr char noteDragMimeType[] = "application/x-app.tessary.note";
// The format that names the process a note drag started in: a random token
// made once per process. A drop is taken only with this process's token, so
// no other program can move notes by offering a made-up payload.
inline constexpr char noteDragOriginMimeType[] = "application/x-app.tessary.note-origin";

// The payload of a note drag. Its JSON holds exactly the keys "id",
// "postId", "parentId" and "isOnWorkroomFirstLevel".
struct NoteDragAnDrop {
    QUuid id; // a fresh id of this drag
    QString postId;
    QString parentId; // "" at the top level
    qint16 isOnWorkroomFirstLevel = 0;

    // The payload of a drag of `note`, with a new random id.
    static NoteDragAnDrop forNote(const Notes &note);
    QByteArray toJson() const;
    // Nothing unless all four keys are there with values of their kinds.
    static std::optional<NoteDragAnDrop> fromJson(const QByteArray &json);
};

// This process's drag token.
QByteArray noteDragProcessToken();

// The data of a drag of that payload, with this process's token.
QMimeData *noteDragMimeData(const NoteDragAnDrop &payload);
// Whether the data offers a note at all (from anywhere).
bool carriesNote(const QMimeData *data);
// The payload, only when the drag started in this process and names a note
// id of the note id form.
std::optional<NoteDragAnDrop> noteDragFromThisProcess(const QMimeData *data);

// A drag of the note starts: the shared drag state takes its level, parent
// and id (the id last, which refreshes the rows of every window), and this
// process has a note drag in flight until endNoteDrag().
void beginNoteDrag(ViewModelGlobalDragging &state, const Notes &note);
void endNoteDrag();
// Whether a drop comes from a drag of this process: its source is one of
// our widgets (QDropEvent::source()), or a note drag of ours is in flight.
// The MIME token alone proves nothing: any program the drag passed over
// could read and replay it.
bool dropFromThisProcess(const QObject *source);

// Whether a row shows the drop outline while the drag hovers it: not the
// dragged note itself, not its child, not its current parent.
bool dropOutlineShown(const ViewModelGlobalDragging &state, const Notes &row);

// The picture under the pointer while a note is dragged: its display title
// on a rounded card.
QPixmap noteDragPreview(const QString &displayTitle, qreal devicePixelRatio);

// What became of a drop on a note row.
enum class NoteDropResult {
    notANote,        // the data offers no note: the drag state is cleared
    refused,         // from another process, or the notes are gone or in the bin
    ontoItself,      // silent
    parentOntoChild, // toast "Parent and child notes cannot be swapped"
    alreadyThere,    // toast "Note already in this note"
    ontoDescendant,  // deeper than a child: refused like a child
    moving,          // the move is being written: its outcome follows
    moved,           // moved, toast "Note Moved ..."
};

// Moves `moving` under `parent` (both as the store holds them now) for the
// user in the window of `env`. Once the write is over (a note holding long
// texts is written on the background context): a committed move requests
// the sync tagged "select_parent", whatever became of the window; the note
// is read again and the window, while it is there, shows "Note Moved ...";
// a refused write shows why. `done` then gets `moved` or `refused` on the
// main thread (dropped once `context`, when given, is gone). False, with
// nothing written, when the move would put the note under itself.
bool moveNoteUnder(const WindowEnv &env, const Notes &moving, const Notes &parent, QObject *context = nullptr,
                   const std::function<void(NoteDropResult)> &done = {});

// Drops the dragged note on the row of `targetPostId` in the window of `env`.
// Both notes are read from the store by id: the payload only names the note.
// A refused drop is answered at once (the result; `done` gets it too). A
// move answers `moving` and goes on as moveNoteUnder() says.
NoteDropResult performNoteDrop(const WindowEnv &env, const QMimeData *data, const QString &targetPostId,
                               QObject *context = nullptr, const std::function<void(NoteDropResult)> &done = {});

} // namespace tsy
