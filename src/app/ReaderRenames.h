#pragma once

#include <QAccessibleWidget>

class QWidget;

namespace tsy
{

// Tells a screen reader the new name of the object that has the focus. A
// reader (Orca) speaks what gets the focus, but not a new name of what has
// it already: Qt 6.4 sends that change in a form a reader cannot speak, and
// a focus event for the object already focused is nothing new to it. So the
// new name comes with a focus event on a stand-in, a new accessible object
// each time, just inside the focused one, with its name, role and states.
// The focused object lists its latest stand-in after its own children: a
// reader takes an object its parent does not list for one that is gone.
class RenameStandIn
{
  public:
    RenameStandIn() = default;
    RenameStandIn(const RenameStandIn &) = delete;
    RenameStandIn &operator=(const RenameStandIn &) = delete;
    ~RenameStandIn() { release(); }

    // A new stand-in for `focused`, and the focus event on it (the last one
    // ends). Does nothing while `focused` has no focus.
    void tellNewName(QAccessibleInterface *focused);
    // The latest stand-in, if any.
    QAccessibleInterface *get() const;
    // Where its owner with `ownChildren` children lists it.
    QAccessibleInterface *childAt(int index, int ownChildren) const;
    int indexOf(const QAccessibleInterface *child, int ownChildren) const;
    int extraChildren() const { return get() ? 1 : 0; }

  private:
    void release();

    QAccessible::Id m_id = 0;
};

// tellNewName() for a widget that has the focus, whose accessible interface
// is an AccessibleWithRenames.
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
    const RenameStandIn *standIn() const;
};

} // namespace tsy
