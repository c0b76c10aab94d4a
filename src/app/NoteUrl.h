#pragma once

#include <QString>
#include <optional>

namespace tsy
{

// Whether a text has the form of a note id: the owner's 10-character user id,
// "_" and 10 characters, all from a-z, A-Z and 0-9.
bool isPostIdForm(const QString &postId);

// The note id of a "tsy" link ("tsy://note?id=<postId>"): the value of the
// first query item named "id"; scheme, host and path are not looked at.
// Nothing when the link cannot be split, has no such item or value, or the
// value is not of the note id form.
std::optional<QString> postIdFromNoteUrl(const QString &url);

// "tsy://note?id=<postId>", the id percent-encoded.
QString noteUrlForPostId(const QString &postId);

} // namespace tsy
