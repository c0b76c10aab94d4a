#pragma once

#include <QLoggingCategory>

// The application's one logger: bundle identifier "app.tessary", category "main".
Q_DECLARE_LOGGING_CATEGORY(lcMain)

namespace tsy
{

// Routes every Qt message to stderr and to the log file "tessary.log" (mode
// 0600) in the application's data folder. Debug lines are written only when
// the "app.tessary.main.debug" rule enables them (on by default in debug builds).
void installLogHandler();

// Writes one diagnostic line to standard output at once, apart from the log
// (the console lines the program has always printed).
void printLine(const QString &line);

} // namespace tsy
