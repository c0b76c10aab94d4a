#include "ReaderRenames.h"

#include <QAccessible>
#include <QWidget>
#include <QWindow>

namespace tsy
{

namespace
{

// The focused object as the reader meets it once more.
class FocusStandIn : public QAccessibleInterface
{
  public:
    // Keeps only the focused object's id and looks the interface up on every call, so an object
    // that is gone reads as invalid rather than dangling.
    explicit FocusStandIn(QAccessible::Id focused) : m_focused(focused) {}

    bool isValid() const override
    {
        const QAccessibleInterface *focused = focusedInterface();
        return focused && focused->isValid();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        const QAccessibleInterface *focused = focusedInterface();
        return focused ? focused->window() : nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return focusedInterface(); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const QAccessibleInterface *focused = focusedInterface();
        return focused ? focused->text(t) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Just inside the focused object: a reader takes an object with the
    // name, role and place of the one it had for the same object, and says
    // nothing.
    QRect rect() const override
    {
        const QAccessibleInterface *focused = focusedInterface();
        return focused ? focused->rect().adjusted(1, 1, -1, -1) : QRect();
    }
    QAccessible::Role role() const override
    {
        const QAccessibleInterface *focused = focusedInterface();
        return focused ? focused->role() : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        const QAccessibleInterface *focused = focusedInterface();
        QAccessible::State state = focused ? focused->state() : QAccessible::State();
        state.focusable = true;
        return state;
    }

  private:
    QAccessibleInterface *focusedInterface() const { return QAccessible::accessibleInterface(m_focused); }

    QAccessible::Id m_focused;
};

// Keeps a widget's stand-in, ended with the widget.
class StandInHolder : public QObject
{
  public:
    using QObject::QObject;
    RenameStandIn standIn;
};

// Returns the first StandInHolder among the widget's direct children. There is at most one, since
// tellReaderOfNewName creates a holder only when none is found.
StandInHolder *holderOf(const QWidget *widget)
{
    // By its type: findChild() tells classes apart by their meta-objects,
    // and this one (no Q_OBJECT) has QObject's, so it would take any child.
    for (QObject *child : widget->children())
        if (auto *holder = dynamic_cast<StandInHolder *>(child))
            return holder;
    return nullptr;
}

} // namespace

void RenameStandIn::tellNewName(QAccessibleInterface *focused)
{
    if (!focused || !focused->state().focused || !QAccessible::isActive())
        return;
    release();
    auto *standIn = new FocusStandIn(QAccessible::uniqueId(focused));
    m_id = QAccessible::registerAccessibleInterface(standIn); // listed before the reader asks
    QAccessibleEvent event(standIn, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface *RenameStandIn::get() const
{
    return m_id ? QAccessible::accessibleInterface(m_id) : nullptr;
}

QAccessibleInterface *RenameStandIn::childAt(int index, int ownChildren) const
{
    return index == ownChildren ? get() : nullptr;
}

int RenameStandIn::indexOf(const QAccessibleInterface *child, int ownChildren) const
{
    return child && child == get() ? ownChildren : -1;
}

void RenameStandIn::release()
{
    if (m_id)
        QAccessible::deleteAccessibleInterface(m_id);
    m_id = 0;
}

AccessibleWithRenames::AccessibleWithRenames(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role)
{
}

const RenameStandIn *AccessibleWithRenames::standIn() const
{
    const StandInHolder *holder = holderOf(widget());
    return holder ? &holder->standIn : nullptr;
}

int AccessibleWithRenames::childCount() const
{
    const RenameStandIn *renames = standIn();
    return QAccessibleWidget::childCount() + (renames ? renames->extraChildren() : 0);
}

QAccessibleInterface *AccessibleWithRenames::child(int index) const
{
    const int own = QAccessibleWidget::childCount();
    if (index < own)
        return QAccessibleWidget::child(index);
    const RenameStandIn *renames = standIn();
    return renames ? renames->childAt(index, own) : nullptr;
}

int AccessibleWithRenames::indexOfChild(const QAccessibleInterface *child) const
{
    const RenameStandIn *renames = standIn();
    if (const int index = renames ? renames->indexOf(child, QAccessibleWidget::childCount()) : -1; index >= 0)
        return index;
    return QAccessibleWidget::indexOfChild(child);
}

void tellReaderOfNewName(QWidget *focused)
{
    // Only a widget that holds keyboard focus while assistive technology is active is handled, so
    // no holder is created otherwise.
    if (!focused || !focused->hasFocus() || !QAccessible::isActive())
        return;
    StandInHolder *holder = holderOf(focused);
    // The holder is parented to the widget, so the holder and its RenameStandIn are deleted with
    // the widget.
    if (!holder)
        holder = new StandInHolder(focused);
    holder->standIn.tellNewName(QAccessible::queryAccessibleInterface(focused));
}

} // namespace tsy
