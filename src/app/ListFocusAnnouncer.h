#pragma once

#include <QObject>

namespace tsy
{

// When a list gets the keyboard focus, a screen reader hears the row (or the
// row's control) the keys are on, not just the list. Qt names the list after
// the list has handled the focus, which is also when it makes a row current;
// so the row the list reports as focused is named once more right after.
class ListFocusAnnouncer : public QObject
{
  public:
    explicit ListFocusAnnouncer(QObject *parent = nullptr);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tsy
