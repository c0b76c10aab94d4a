#pragma once

#include <QStringList>

class QMimeData;

namespace tsy
{

// What pasted or dropped data holds, by one rule for every text field.
enum class PastedKind {
    text,    // text and no files (a picture beside the text is left out)
    files,   // files, in any form a Linux desktop offers them
    picture, // a picture and neither files nor text
};

// Files come as file URLs in "text/uri-list" (only one that names a local
// file makes it files: web addresses alone are text) or as a file manager's
// copy in "x-special/gnome-copied-files" (any address it lists); their paths
// offered as text beside them are never the data's text.
PastedKind pastedKindOf(const QMimeData *data);

// The local files the data offers, in either form. `others` receives how
// many addresses were not local files (a web address is never read as a
// path).
QStringList localFilesOf(const QMimeData *data, int *others = nullptr);

// Whether the paste button can take something from the data: files or a
// picture, also when text comes with them.
bool clipboardHasAttachment(const QMimeData *data);

} // namespace tsy
