#pragma once

#include "app/TsyApp.h"

namespace tsy
{

// Registers the screens of the areas above the shell (their factories and the
// hooks they reach each other by). The `tessary` program and the journey
// tests start up through this one function, so both run the same screens.
void registerScreens(TsyApp::Options &options);

} // namespace tsy
