#pragma once

namespace tsy
{

// Qt's one-line field tells assistive technology the characters each edit
// inserts or removes, also in a password field that shows only bullets, and
// a screen reader speaks them. From this call on, every text change of a
// field whose echo mode hides its text reaches assistive technology with the
// field's mask character in place of each character (nothing for a field
// that shows none). Called once, before any window opens.
void maskHiddenFieldTextEvents();

} // namespace tsy
