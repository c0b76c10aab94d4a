/*
 * For a list that gets the focus, names the focused row to screen readers once more after the list
 * has handled the focus. It uses an application-wide event filter and a queued call.
 */
#include "ListFocusAnnouncer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QPointer>

namespace tsy
{

ListFocusAnnouncer::ListFocusAnnouncer(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool ListFocusAnnouncer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn)
        return false;
    auto *list = qobject_cast<QAbstractItemView *>(watched);
    if (!list)
        return false;
    QPointer<QAbstractItemView> guard(list);
    QMetaObject::invokeMethod(
        this,
        [guard] {
            // Nothing is named when the list was deleted, lost the focus, or has no current row.
            if (!guard || !guard->hasFocus() || !guard->currentIndex().isValid())
                return;
            QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(guard.data());
            QAccessibleInterface *focused = listInterface ? listInterface->focusChild() : nullptr;
            // A list that reports only itself as focused is not named twice.
            if (!focused || focused == listInterface)
                return;
            QAccessibleEvent announce(focused, QAccessible::Focus);
            QAccessible::updateAccessibility(&announce);
        },
        Qt::QueuedConnection);
    // The event is never consumed.
    return false;
}

} // namespace tsy
