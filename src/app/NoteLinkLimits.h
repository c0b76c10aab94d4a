#pragma once

#include <QStringList>

namespace tsy
{

// Bounds on what other programs can make Tessary open with "tsy" links: each
// link may open a window, and a flood of them would exhaust memory and block
// the user interface.

// Links of one message (the program's arguments, or one hand-over from a
// later process) beyond this number are refused.
inline constexpr int maxNoteLinksPerMessage = 20;
// While this many note windows are open, a link opens no further one.
inline constexpr int maxNoteWindowsForLinks = 50;

// The links of one message to open: the first maxNoteLinksPerMessage; one log
// line says how many of the rest were refused.
QStringList noteLinksToOpen(const QStringList &links);

} // namespace tsy
