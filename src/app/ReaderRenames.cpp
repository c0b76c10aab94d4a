#include "ReaderRenames.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tsy
{

namespace
{

// The focused widget as the reader meets it once more.
class FocusStandIn : public QAccessibleInterface
{
  public:
    explicit FocusStandIn(QWidget *widget) : m_widget(widget) {}

    bool isValid() const override { return m_widget && widgetInterface(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return widgetInterface(); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        QAccessibleInterface *widget = widgetInterface();
        return widget ? widget->text(t) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Just inside the widget: a reader takes an object with the name, role
    // and place of the one it had for the same object, and says nothing.
    QRect rect() const override
    {
        QAccessibleInterface *widget = widgetInterface();
        return widget ? widget->rect().adjusted(1, 1, -1, -1) : QRect();
    }
    QAccessible::Role role() const override
    {
        QAccessibleInterface *widget = widgetInterface();
        return widget ? widget->role() : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessibleInterface *widget = widgetInterface();
        QAccessible::State state = widget ? widget->state() : QAccessible::State();
        state.focusable = true;
        state.focused = m_widget && m_widget->hasFocus();
        return state;
    }

  private:
    QAccessibleInterface *widgetInterface() const
    {
        return m_widget ? QAccessible::queryAccessibleInterface(m_widget.data()) : nullptr;
    }

    QPointer<QWidget> m_widget;
};

// Keeps a widget's latest stand-in, and ends it with the next one or with
// the widget.
class StandInHolder : public QObject
{
  public:
    using QObject::QObject;
    ~StandInHolder() override { release(); }

    void hold(QAccessible::Id id)
    {
        release();
        m_id = id;
    }
    QAccessibleInterface *held() const { return m_id ? QAccessible::accessibleInterface(m_id) : nullptr; }

  private:
    void release()
    {
        if (m_id)
            QAccessible::deleteAccessibleInterface(m_id);
        m_id = 0;
    }

    QAccessible::Id m_id = 0;
};

StandInHolder *holderOf(const QWidget *widget)
{
    return widget->findChild<StandInHolder *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

AccessibleWithRenames::AccessibleWithRenames(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role)
{
}

QAccessibleInterface *AccessibleWithRenames::standIn() const
{
    const StandInHolder *holder = holderOf(widget());
    return holder ? holder->held() : nullptr;
}

int AccessibleWithRenames::childCount() const
{
    return QAccessibleWidget::childCount() + (standIn() ? 1 : 0);
}

QAccessibleInterface *AccessibleWithRenames::child(int index) const
{
    const int own = QAccessibleWidget::childCount();
    return index < own ? QAccessibleWidget::child(index) : index == own ? standIn() : nullptr;
}

int AccessibleWithRenames::indexOfChild(const QAccessibleInterface *child) const
{
    if (child && child == standIn())
        return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
}

void tellReaderOfNewName(QWidget *focused)
{
    if (!focused || !focused->hasFocus() || !QAccessible::isActive())
        return;
    StandInHolder *holder = holderOf(focused);
    if (!holder)
        holder = new StandInHolder(focused);
    auto *standIn = new FocusStandIn(focused);
    holder->hold(QAccessible::registerAccessibleInterface(standIn)); // listed before the reader asks
    QAccessibleEvent event(standIn, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace tsy
