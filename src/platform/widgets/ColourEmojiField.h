#pragma once

class QLineEdit;

namespace tsy
{

// Draws the emoji of a one-line field from the colour emoji font, for the
// fields where note text is typed or pasted (see ColourEmoji.h for why the
// desktop font would draw many of them as outlines).
//
// QLineEdit formats part of its text only for an input method's event, so
// the field is handed such an event with no text and no preedit, only the
// emoji spans as text formats. It changes how the text is drawn and nothing
// else: the text, the cursor, the selection, the undo steps, the modified
// flag and the text signals stay as they were. While an input method is
// composing in the field, its own formats are left alone; the emoji are
// formatted again once it commits or cancels.
void drawEmojiInColour(QLineEdit *field);

} // namespace tsy
