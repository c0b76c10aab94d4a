#include "EditorHooks.h"

#include "NoteEditSheet.h"

namespace tsy
{

void registerEditorHooks(ScreenHooks &hooks)
{
    hooks.noteEditSheet = &openNoteEditSheet;
}

} // namespace tsy
