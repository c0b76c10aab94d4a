#pragma once

#include <QObject>

namespace tsy
{

// When a list or a one-line field gets the keyboard focus, a screen reader
// hears where the keys are. Qt names the control as the focus arrives, and
// only then does the control handle it: a list makes a row current, a field
// places its caret and selects its text, and a reader that meets those
// events after the focus moves its place there silently. So, once the
// control has handled the focus, the row a list reports as focused, or the
// field itself, is named once more.
class FocusAnnouncer : public QObject
{
  public:
    explicit FocusAnnouncer(QObject *parent = nullptr);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tsy
