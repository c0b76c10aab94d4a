#pragma once

#include "ViewModelWindowAlertToast.h"

class QWidget;

namespace tsy
{

class ToastOverlay;
class WindowOpener;

// Shows the toasts `model` raises over `host` (a window's content), each kind
// with its look, duration, tap-to-dismiss and action on tap.
ToastOverlay *installToastGlobal(QWidget *host, ViewModelWindowAlertToast *model, WindowOpener *opener);

// The overlay's name of the toasts of that kind (ToastOverlay::banner(id)).
QString toastId(WindowToast::Kind kind);

} // namespace tsy
