#pragma once

#include "store/Records.h"

#include <functional>

class QWidget;

namespace tsy
{

// Asks (window-modal, with a warning) whether the attached file is to be
// removed from the note being edited; remove gets its id once "Confirm" is
// clicked. The question deletes itself when closed.
void confirmRemoveFile(QWidget *parent, const FileUiTemp &file, std::function<void(const QString &fileId)> remove);

} // namespace tsy
