#pragma once

#include <QObject>

class QWidget;
class QWindow;

namespace tsy
{

// A window a window-modal sheet blocks takes no keys. When the window
// manager activates such a window (the user clicked it), the keys would
// fall into nothing: the sheet in front of it (the topmost one, where a
// sheet is open over a sheet) is activated instead.
class KeysToSheets : public QObject
{
  public:
    explicit KeysToSheets(QObject *parent);

    // The window that takes the keys for `window`: the topmost modal window
    // in front of it, or `window` itself.
    static QWidget *keyWindowFor(QWidget *window);

  private:
    void focusWindowChanged(QWindow *focus);
};

} // namespace tsy
