/*
 * Names the focused list row or one-line field to screen readers a second time, after the control
 * has handled its focus. An application-wide filter sees each FocusIn and queues a check for the
 * event loop. announced() then picks what to name.
 */
#include "FocusAnnouncer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>

namespace tsy
{

namespace
{

// What a reader is to hear as holding the keys in `control`, or nothing.
QAccessibleInterface *announced(QWidget *control)
{
    QAccessibleInterface *named = QAccessible::queryAccessibleInterface(control);
    if (!named || qobject_cast<QLineEdit *>(control))
        return named;
    // Only a list gets this far, because eventFilter lets nothing else through.
    const auto *list = static_cast<QAbstractItemView *>(control);
    if (!list->currentIndex().isValid())
        return nullptr;
    QAccessibleInterface *focused = named->focusChild();
    // A list that reports only itself as focused is not named again.
    return focused && focused != named ? focused : nullptr;
}

} // namespace

FocusAnnouncer::FocusAnnouncer(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool FocusAnnouncer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn)
        return false;
    // Focus on any other kind of widget is left to Qt alone.
    if (!qobject_cast<QAbstractItemView *>(watched) && !qobject_cast<QLineEdit *>(watched))
        return false;
    QPointer<QWidget> guard(static_cast<QWidget *>(watched));
    QMetaObject::invokeMethod(
        this,
        [guard] {
            // The control may be deleted or have lost the focus before the queued call runs.
            if (!guard || !guard->hasFocus())
                return;
            if (QAccessibleInterface *focused = announced(guard.data())) {
                QAccessibleEvent announce(focused, QAccessible::Focus);
                QAccessible::updateAccessibility(&announce);
            }
        },
        Qt::QueuedConnection);
    // The event always goes on unchanged.
    return false;
}

} // namespace tsy
