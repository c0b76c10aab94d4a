#pragma once

#include "Entities.h"

#include <QString>

// What a note's state means, read from its row. The numbers are the ones the
// store keeps and the service sends in "id_post_status"; they never change.
namespace tsy
{

namespace PostStatus
{
inline constexpr qint16 none = 0;   // no note written by this application has it
inline constexpr qint16 active = 1; // in the storage or under another note
inline constexpr qint16 inBin = 3;
} // namespace PostStatus

// An id the service hands out (a note's postId, a file's fileId) begins with
// the 10-character id of the user who made it.
bool isMadeBy(const QString &id, const QString &uid);

bool isActiveNote(const Notes &note);
bool isInBin(const Notes &note);
bool isOwnNote(const Notes &note, const QString &uid); // made by the user `uid` (never when signed out)
bool isPinned(const Notes &note);                      // pinned to the storage list
// What the user may edit: an active note of their own.
bool isEditableBy(const Notes &note, const QString &uid);

} // namespace tsy
