#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tsy
{

// A note shortcut file ("<name>.inetloc"): an XML property list whose one
// entry "URL" is the note's "tsy://note?id=<postId>" link. Opening such a
// file opens the note.

// The file's extension, without the dot.
inline constexpr char noteShortcutExtension[] = "inetloc";

// The file's bytes for the note; nothing when the id is not of the note id
// form. The id is percent-encoded in the link and the link XML-escaped.
std::optional<QByteArray> noteShortcutDocument(const QString &postId);

// The note link held by a shortcut file's bytes: the "URL" entry of the
// property list, when it is a note link with a valid note id.
std::optional<QString> noteUrlInShortcutDocument(const QByteArray &document);

// The same, read from a file (at most a few kilobytes are read: a shortcut
// is small, and a large file is not one). Anything but a regular file (a
// FIFO, a device, a folder) is refused before it is read.
std::optional<QString> noteUrlInShortcutFile(const QString &path);

// The note links among the program's arguments: "tsy:" links as given, and
// for each shortcut file (a path or a "file:" URL ending in ".inetloc") the
// link it holds. Arguments that are neither are left out.
QStringList noteUrlsInArguments(const QStringList &arguments);

} // namespace tsy
