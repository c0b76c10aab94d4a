#pragma once

namespace tsy
{

// The three kinds of window: the main group (storage and note windows), the
// bin and the settings.
enum class AppWindowKind { main, bin, settings };

} // namespace tsy
