#pragma once

namespace tsy
{

class ExactTextEdit;
class ToastOverlay;

// Makes `field` a text field that takes no files: a file (or an image)
// pasted or dropped on it is never typed as its local path; `toasts` says
// where files go instead.
void refuseFilesIn(ExactTextEdit *field, ToastOverlay *toasts);

} // namespace tsy
