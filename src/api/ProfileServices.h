#pragma once

#include "ServiceSupport.h"

namespace tsy
{

// Copies the account's e-mail address, its confirmation flag and the last
// rating-request time from GET "/api/get_profile" into the user settings.
// Blocking; the packed result.
PackedResult getProfileDataSynchronously();
// Copies the storage limit and usage from GET "/api/files/space_usage" into
// the user settings. A successful answer missing either value is treated as
// unreadable (undefined, nothing stored). Blocking; the packed result.
PackedResult getUserSpaceDataSynchronously();

// Run the queries on the user-initiated pool and call `completion` there.
void getProfileData(PackedCompletion completion = {});
void getUserSpaceData(PackedCompletion completion = {});
// The same for a screen: the completion runs on the thread of `context` and
// is dropped once `context` is gone (see completeOn()).
void getProfileData(QObject *context, PackedCompletion completion);
void getUserSpaceData(QObject *context, PackedCompletion completion);

} // namespace tsy
