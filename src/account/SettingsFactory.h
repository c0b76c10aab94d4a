#pragma once

class QWidget;

namespace tsy
{

struct WindowEnv;

// The settings window's content: the settings list with its model, wrapped
// as the screen "ScreenNotesSettings". Uses the window's store, gateway
// client and quit action.
QWidget *makeSettingsScreen(const WindowEnv &env, QWidget *parent);

} // namespace tsy
