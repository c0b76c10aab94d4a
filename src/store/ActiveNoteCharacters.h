#pragma once

#include <QtGlobal>

namespace tsy
{

class PersistenceController;

// Whether the titles and comments of the active notes hold at least
// `atLeast` user-perceived characters together. Each text is read only as far
// as that needs (its first atLeast + 2 characters, the whole text only in
// the rare case that they hold fewer user-perceived characters than a
// whole text might), so a note of megabytes costs what a short one does.
// A failed read is reported and answered false. View context, main thread.
bool activeNotesHoldCharacters(PersistenceController &store, qint64 atLeast);

} // namespace tsy
