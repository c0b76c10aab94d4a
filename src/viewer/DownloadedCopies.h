#pragma once

#include <QString>

namespace tsy
{

// The name a downloaded attachment is saved under: every / : * ? " < > |
// replaced by "_" ("a/b:c?.png" -> "a_b_c_.png"), then made safe by
// safeFileName() (no leading dot, no control character, not too long).
QString sanitisedFileName(const QString &fileName);

// Where the images sheet keeps the full-size copy of an attachment: a folder
// per attachment, so two attachments named alike never share a file:
// Documents/tsy_files_downloaded/<fileId>/<sanitised name>. "" (reported)
// when the id or the name cannot be used as a file name or there is no
// Documents folder. Nothing is created.
QString downloadedCopyPath(const QString &fileId, const QString &fileName);
// Where the thumbnail stands in for the full-size copy when that could not be
// downloaded: a name of its own beside it, never taken for the original.
QString thumbnailCopyPath(const QString &fileId, const QString &fileName);

} // namespace tsy
