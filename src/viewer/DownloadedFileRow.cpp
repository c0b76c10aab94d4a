/*
 * Copies the seven identifying and storage fields of a stored file into a sheet row; its download
 * state, URL and task id keep the values a default-constructed row has.
 */
#include "DownloadedFileRow.h"

namespace tsy
{

FileUiTempDownloaded downloadedFileRow(const Files &file)
{
    FileUiTempDownloaded row;
    row.fileId = file.fileId;
    row.fileName = file.fileName;
    row.fileSize = file.fileSize;
    row.postId = file.postId;
    row.tsCreated = file.tsCreated;
    row.storageId = file.storageId;
    row.fileTmpPath = file.fileTmpPath;
    return row;
}

} // namespace tsy
