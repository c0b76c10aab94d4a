#pragma once

namespace tsy
{

class PersistenceController;

// Removes the copies in the "tsy_files_temp" work folder that no attachment
// row of the store lists (by its fileTmpPath or its staged name): copies of
// an edit that was never saved, or of a copy cut short by a stop. Run at
// start, before an editor can stage anything. Nothing goes when the rows
// cannot be read. Returns how many copies went.
int sweepUnreferencedStagedCopies(PersistenceController &store);

} // namespace tsy
