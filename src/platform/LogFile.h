#pragma once

#include <QString>

namespace tsy
{

// Where the log file of installLogHandler() (platform/Log.h) is.
QString logFilePath();

// Empties the log file (after a sign-out: its lines name the old account's
// notes and ids). Lines logged afterwards start the file again.
void clearLogFile();

} // namespace tsy
