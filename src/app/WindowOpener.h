#pragma once

#include "NoteViewer.h"

namespace tsy
{

// The window-opening action that windows hand to their screens: opening a
// value that an open window already shows brings that window forward.
class WindowOpener
{
  public:
    virtual ~WindowOpener() = default;
    // Window id "app": a storage window for postId "0", else the note's window.
    virtual void openMainWindow(const NoteViewer &value) = 0;
    void openNoteWindow(const QString &postId) { openMainWindow(NoteViewer{postId}); }
    // Window id "bin": the single bin window.
    virtual void openBinWindow() = 0;
    virtual void openSettingsWindow() = 0;
};

} // namespace tsy
