#pragma once

#include "store/Entities.h"
#include "store/NoteReads.h"
#include "store/StoreContext.h"

#include <QList>
#include <QString>
#include <optional>

// A stored note's texts as an editor takes them. A note from the service may
// hold far more than the editor's limits (a 20 MB comment): an editor shows
// at most the first `limit` user-perceived characters of such a text, and
// only the start of it is ever read.
namespace tsy
{

// One stored text of a note as an editor holds it.
struct EditableText {
    QString text;           // whole, or its first `limit` user-perceived characters
    bool shortened = false; // the stored text holds more than `limit` of them
};

// The texts of the note `postId` named by `columns` ("title", "comment",
// "privateComment"), each within its limit (`limits`, in the same order),
// in that order; none when there is no such note.
StoreResult<std::optional<QList<EditableText>>> readEditableTexts(StoreContext &context, const QString &postId,
                                                                  const QStringList &columns, const QList<int> &limits);

// A note's title and text as the note editor takes them (within
// noteTitleLimit and noteCommentLimit).
struct EditableNoteTexts {
    EditableText title;
    EditableText comment;
};
StoreResult<std::optional<EditableNoteTexts>> readEditableNoteTexts(StoreContext &context, const QString &postId);
// All the note editor opens an existing note with, read on any context: the
// note's place and status (its texts unread, readNoteSettings()), its title
// and text as the editor takes them, its links and attachments.
struct NoteForEdit {
    Notes note;
    EditableNoteTexts texts;
    NoteLinksAndFiles linksAndFiles;
};
StoreResult<std::optional<NoteForEdit>> readNoteForEdit(StoreContext &context, const QString &postId);

// A note's private comment as its editor takes it (within privateCommentLimit).
StoreResult<std::optional<EditableText>> readEditablePrivateComment(StoreContext &context, const QString &postId);

} // namespace tsy
