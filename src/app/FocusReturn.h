#pragma once

class QDialog;

namespace tsy
{

// When the sheet closes, the window it was opened over becomes the active
// window again, with the keyboard on the control that had it when the sheet
// opened (the one that opened it). The window system does not always hand
// the activation back to a sheet's window, and the keys then reach no window
// until a click.
void handFocusBackOnClose(QDialog *sheet);

} // namespace tsy
