#pragma once

#include "store/Errors.h"

// Draining the queue of the user's files to delete from the service's file
// storage (QueueDeleteS3File rows), the first step of every sync run.
namespace tsy
{

// Sends one DELETE per queued file id, in store order, and removes the file's
// rows once the service has answered with anything but a server error or a
// refused token. Stops at the first transport failure, missing answer or
// status 500-599 (undefined), and at an empty token or an HTTP 401
// (unauthorized); the rows not settled stay for the next run. Runs on the
// sync queue; its store work runs on the background context while it waits.
PackedResult deleteFilesFromS3();

} // namespace tsy
