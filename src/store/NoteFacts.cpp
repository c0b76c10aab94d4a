/*
 * Reads what a note row means from its fields: its status, a non-zero pin position, and whether
 * its postId starts with the user's id.
 */
#include "NoteFacts.h"

namespace tsy
{

bool isMadeBy(const QString &id, const QString &uid)
{
    // An empty uid matches no id, so a signed-out user owns and edits no note.
    return !uid.isEmpty() && id.left(10) == uid;
}

bool isActiveNote(const Notes &note)
{
    return note.idPostStatus == PostStatus::active;
}

bool isInBin(const Notes &note)
{
    return note.idPostStatus == PostStatus::inBin;
}

bool isOwnNote(const Notes &note, const QString &uid)
{
    return isMadeBy(note.postId, uid);
}

bool isEditableBy(const Notes &note, const QString &uid)
{
    return isActiveNote(note) && isOwnNote(note, uid);
}

bool isPinned(const Notes &note)
{
    return note.storagePosition != 0;
}

} // namespace tsy
