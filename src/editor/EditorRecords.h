#pragma once

#include "store/Records.h"

#include <QString>

// The small values the editor passes around besides the store's LinkLite and
// FileUiTemp (store/Records.h).
namespace tsy
{

// Which confirmation of the editor's attachment list is pending.
enum class CdIdNoteEditFiles { file };

// An attachment is an image when its name, lower-cased, ends with "." and one
// of the image extensions ("png", "jpg", "jpeg", "bmp"); anything else is a
// plain file.
bool isImageAttachment(const QString &fileName);
inline bool isImageAttachment(const FileUiTemp &file)
{
    return isImageAttachment(file.fileName);
}

// The limits of one note.
inline constexpr int noteTitleLimit = 250;
inline constexpr int noteCommentLimit = 33000;
inline constexpr int privateCommentLimit = 1000;
inline constexpr int noteLinksLimit = 100;
inline constexpr int noteFilesLimit = 100;
inline constexpr qint64 attachmentSizeLimit = 104857600;

} // namespace tsy
