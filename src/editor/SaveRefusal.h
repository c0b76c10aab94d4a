#pragma once

#include <QString>

class QWidget;

namespace tsy
{

// Tells, in a box over `sheet`, why its save was refused; the sheet stays
// open with the edit, so that the user can mend it or copy it.
void showSaveRefusal(QWidget *sheet, const QString &title, const QString &message);

// The refusal when the note a sheet edits is gone (deleted for good, or the
// store of another account): "Note Was Deleted".
void showNoteWasDeleted(QWidget *sheet);

} // namespace tsy
