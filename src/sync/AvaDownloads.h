#pragma once

namespace tsy
{

// Fetches every avatar named by an Authors row and not yet recorded by an
// Avas row from "/static/avas/<name>" into Documents/"tsy_avas"/<name>, and
// records each stored one with an Avas row so it is not fetched again. Each
// avatar is fetched once per run however many authors name it; a failed one
// is reported, skipped and tried again in a later run. A name that is not a
// plain file name is skipped and reported. Blocking.
void ServiceDownloadAvas();

// Runs ServiceDownloadAvas on the serial queue "app.tessary.download_avas"
// and returns at once.
void downloadAvasAsync();

} // namespace tsy
