#pragma once

#include "app/WindowEnv.h"

namespace tsy
{

// Registers the notes browser's screens and hooks with the shell: the
// storage screen, and the note rows other screens show.
void installBrowserScreens(ScreenFactories &screens, ScreenHooks &hooks);

} // namespace tsy
