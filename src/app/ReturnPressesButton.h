#pragma once

#include <QObject>

namespace tsy
{

// Return or Enter presses the focused button, in every window: Qt does this
// only for push buttons inside dialogs, so a tool button, a link-like button
// or a push button in a plain window otherwise ignores the key. Check boxes
// and radio buttons are left alone: there Return belongs to the window's
// default action.
class ReturnPressesButton : public QObject
{
    Q_OBJECT
  public:
    explicit ReturnPressesButton(QObject *parent = nullptr);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tsy
