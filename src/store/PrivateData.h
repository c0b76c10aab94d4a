#pragma once

namespace tsy
{

// Run at start, before anything reads or writes the user's data: whatever
// holds it is made private to the user again, however it was loosened (by
// hand, by a backup restore, by an older version). Folders become 0700: the
// Documents folder and its work folders, the secrets folder, the image
// cache and every folder in it. Files become 0600: the store with its
// write-ahead log and shared-memory files, the settings file, the secrets,
// the crash-report and analytics files and the log. Missing items stay
// missing; symbolic links are not followed.
void makeUserDataPrivate();

} // namespace tsy
