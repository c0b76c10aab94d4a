#pragma once

#include "Errors.h"
#include "PersistenceController.h"

namespace tsy
{

// How many notes hold changes the service has not received yet: the
// distinct notes named by the change and deletion markers (a note changed
// three times since the last sync counts once). A failed read is reported
// and answered with undefined. Main thread (view context).
Result<qint64> getUnsentNoteCountFromUi(PersistenceController &store);

} // namespace tsy
