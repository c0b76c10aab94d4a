#pragma once

class QWidget;

namespace tsy
{

class ToastOverlay;
class ViewModelWindowAlertToast;
class WindowOpener;

// Attaches the seven window toasts of `model` to `host` (a window's content),
// each with its look, duration, tap-to-dismiss and action on tap.
ToastOverlay *installToastGlobal(QWidget *host, ViewModelWindowAlertToast *model, WindowOpener *opener);

} // namespace tsy
