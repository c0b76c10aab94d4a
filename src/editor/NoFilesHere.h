#pragma once

namespace tsy
{

class ExactTextEdit;
class ToastOverlay;

// Makes `field` a text field that takes no files: files or a bare picture
// pasted or dropped on it are refused, never typed as paths, and `toasts`
// says where files go instead; text goes in, also with a picture beside it.
void refuseFilesIn(ExactTextEdit *field, ToastOverlay *toasts);

} // namespace tsy
