#pragma once

#include "app/ScreenHooks.h"

namespace tsy
{

// Puts the editor's screens into the hooks the other areas open them by.
void registerEditorHooks(ScreenHooks &hooks);

} // namespace tsy
