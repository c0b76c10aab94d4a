#pragma once

#include <QAccessibleWidget>

class QWidget;

namespace tsy
{

// Tells a screen reader the new name of the widget that has the focus. A
// reader (Orca) speaks what gets the focus, but not a new name of what has
// it already: Qt 6.4 sends that change in a form a reader cannot speak, and
// a focus event for the object already focused is nothing new to it. So the
// new name comes with a focus event on a stand-in, a new accessible object
// each time, just inside the widget, with its name, role and states.
// Does nothing while the widget has no focus. The widget's accessible
// interface is to be an AccessibleWithRenames: a reader takes an object its
// parent does not list for one that is gone.
void tellReaderOfNewName(QWidget *focused);

// A widget's accessible interface that lists the latest stand-in of
// tellReaderOfNewName() after the widget's own children.
class AccessibleWithRenames : public QAccessibleWidget
{
  public:
    AccessibleWithRenames(QWidget *widget, QAccessible::Role role);
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

  private:
    QAccessibleInterface *standIn() const;
};

} // namespace tsy
