#pragma once

class QLineEdit;
class QWidget;

namespace tsy
{

class ExactTextEdit;
class ToastOverlay;

// Makes `field` a text field that takes no files: files or a bare picture
// pasted or dropped on it are refused, never typed as paths, and `toasts`
// says where files go instead; text goes in, also with a picture beside it.
void refuseFilesIn(ExactTextEdit *field, ToastOverlay *toasts);

// The same for a one-line field, pasted into by its keys or its menu, or
// dropped on; the toast shows on the nearest overlay of its sheet or window.
void refuseFilesIn(QLineEdit *field);

// A paste into `widget` from outside it (the menu bar's Edit -> Paste): a
// guarded one-line field follows its rule, any other widget pastes as its
// own Paste does. A middle click in a guarded field follows the rule too.
void pasteInto(QWidget *widget);

// The toasts nearest to `widget` shown in its own window (a sheet's, or its
// window's content's), else in the window it is over; or none.
ToastOverlay *nearestToasts(QWidget *widget);

} // namespace tsy
