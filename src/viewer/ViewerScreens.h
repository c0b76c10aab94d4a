#pragma once

namespace tsy
{

struct ScreenFactories;
struct ScreenHooks;

// Registers the viewer's screens with the shell: the per-note sheet router,
// the image strip, the editor's attachment sheets and the note viewer.
void registerViewerScreens(ScreenHooks &hooks, ScreenFactories &screens);

} // namespace tsy
