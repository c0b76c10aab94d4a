#pragma once

class QLayout;

namespace tsy
{

// Takes every row out of a rebuilt list. The rows are hidden and unparented
// at once (so they neither show nor count as children any more) and deleted
// later, as one of them may be the sender of the signal that led here.
void dropRowWidgets(QLayout *layout);

} // namespace tsy
