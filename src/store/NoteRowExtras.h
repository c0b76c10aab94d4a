#pragma once

#include "Entities.h"
#include "StoreContext.h"

#include <QHash>
#include <QSet>

namespace tsy
{

class StoreContext;

// What a note row shows besides the note itself.
struct NoteRowExtras {
    QString idParent;    // the parent these were read for
    QString parentTitle; // firstNoteTitle over the parent: "" without one
    int childCount = 0;
    // The notes whose idParent is this note, newest first; none for a note
    // with more than maxHeldChildIds of them (childCount says how many).
    QStringList childIds;
    QList<Links> links;   // newest first
    QList<Files> files;   // newest first

    // Whether childIds names every child.
    bool holdsChildIds() const { return childIds.size() == childCount; }

    friend bool operator==(const NoteRowExtras &, const NoteRowExtras &) = default;
};

// A note row keeps the keys of at most this many children (a note with
// 20,000 children is counted, not read: opening it read and indexed every
// key).
inline constexpr int maxHeldChildIds = 256;

// The attachments shown in the image strip (isImageFileName), and the others.
QList<Files> imageFiles(const QList<Files> &files);
QList<Files> nonImageFiles(const QList<Files> &files);

// A note a row shows: its key and its parent's.
struct NoteRowKey {
    QString postId;
    QString idParent;
};

// The parts of the extras a read covers (flags): a change of notes only
// touches the children and parent titles, one of links only the links.
namespace noteRowExtrasPart
{
enum : int { children = 1, parentTitle = 2, links = 4, files = 8, all = 15 };
}

// The extras of these notes: one query each for their children, their
// parents' titles, their links and their attachments (never one per note,
// never the whole store), of the `parts` asked for; the others stay empty.
// Every note asked for has an entry.
StoreResult<QHash<QString, NoteRowExtras>> readNoteRowExtras(StoreContext &context, const QList<NoteRowKey> &notes,
                                                             int parts = noteRowExtrasPart::all);

// The parents (idParent, "" left out) the named notes have now.
StoreResult<QSet<QString>> currentParentsOfNotes(StoreContext &context, const QSet<QString> &postIds);
// Each of the named notes the store holds, with its parent now (idParent,
// "" at the first level): the row keys its extras are read by.
StoreResult<QList<NoteRowKey>> noteRowKeysOf(StoreContext &context, const QSet<QString> &postIds);
// The notes (postId) holding the named links or attachments now.
StoreResult<QSet<QString>> notesHoldingLinks(StoreContext &context, const QSet<QString> &linkIds);
StoreResult<QSet<QString>> notesHoldingFiles(StoreContext &context, const QSet<QString> &fileIds);

} // namespace tsy

// (only implicitly shared Qt values and numbers: moved by their memory)
Q_DECLARE_TYPEINFO(tsy::NoteRowExtras, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tsy::NoteRowKey, Q_RELOCATABLE_TYPE);
