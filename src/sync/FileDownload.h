#pragma once

#include "platform/Completion.h"
#include "store/Errors.h"

#include <QString>
#include <functional>

namespace tsy
{

// How a file download tells its caller what happens: first (service downloads
// only) success with the id of the running transfer (> 0) in
// sessionDefault(), so the caller can show it and cancel it through
// sessionDefault().cancelTransfer(id); then the outcome: success 0 when the
// file is at its destination, or manuallyCanceled, noInternet, unauthorized
// or undefined.
using FileDownloadCompletion = std::function<void(const Result<qint64> &)>;

// Puts one attachment into the file at destinationPath. An attachment not
// yet on the service (storageId other than exactly "s3") is copied from its
// staged copy in "tsy_files_temp" when that works; otherwise the file is
// fetched from "/api/files/file". Either way the new file replaces the
// destination atomically only once it is complete; a cancelled or failed
// transfer leaves the destination as it was. The file gets the mode of
// savedFileMode(): the user's usual one where the user chose to save it,
// private inside the program's folders. Blocking: runs on the caller's
// thread (a user-initiated pool thread) and calls the completion there, at
// most twice. fileSize is unused.
void ServiceDownloadFileToFolder(const QString &fileId, const QString &fileName, qint64 fileSize, const QString &storageId,
                              const QString &destinationPath, const FileDownloadCompletion &completion);

// The same on the user-initiated pool for a screen: each call of the
// completion runs on the thread of `context`, none once `context` is gone
// (see completeOn()).
void downloadFileAsync(const QString &fileId, const QString &fileName, const QString &storageId,
                       const QString &destinationPath, QObject *context, FileDownloadCompletion completion);

} // namespace tsy
