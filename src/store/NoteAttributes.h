#pragma once

#include "Entities.h"
#include "StoreContext.h"

#include <QList>
#include <QVariant>
#include <optional>
#include <utility>

// Changes of a note's attributes other than its texts (pin, place, parent,
// bin, public), made without reading or writing its texts in the program:
// a note from the service may hold a 20 MB comment.
namespace tsy
{

// The note `postId` with its texts left unread (title, comment and
// privateComment hold at most a character and an ellipsis): what such a
// change decides on. Never written back whole.
StoreResult<std::optional<Notes>> readNoteSettings(StoreContext &context, const QString &postId);

// Gives the notes matching `which` these attribute values (names of
// non-text attributes, constant in the caller's code) and writes no other
// column. The notes whose values differ are named in the change notice.
void setNoteAttributes(StoreContext &context, const Predicate &which,
                       const QList<std::pair<const char *, QVariant>> &values);

} // namespace tsy
