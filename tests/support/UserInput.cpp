/*
 * Simulates user input. tap() sends a left press and release straight to a widget's centre.
 * typeCharacter() sends one key click that carries only text. tabStopsAround() presses Tab from
 * the focused widget, checks each new stop with fairStop(), and stops when focus returns to the
 * first one.
 */
#include "UserInput.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace tsy::test
{

void tap(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    // The press reports the left button as held, and the release reports no buttons, as after
    // letting go.
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget has handled both events before tap()
    // returns.
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

void typeCharacter(QWidget *widget, const QString &text)
{
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text, Qt::NoModifier);
}

namespace
{
// Whether a Tab stop is one a user can see and hear: on screen, with a name
// a screen reader reads. Says why not.
bool fairStop(QWidget *stop)
{
    // The rectangle in window coordinates. A stop placed or scrolled wholly outside the window
    // counts as off screen.
    const QRect onWindow(stop->mapTo(stop->window(), QPoint()), stop->size());
    if (!stop->isVisible() || !onWindow.intersects(stop->window()->rect())) {
        qWarning() << "Tab stops at a control off screen:" << stop << stop->accessibleName() << onWindow;
        return false;
    }
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(stop);
    if (!read || read->text(QAccessible::Name).trimmed().isEmpty()) {
        qWarning() << "Tab stops at a control without a name:" << stop;
        return false;
    }
    return true;
}
} // namespace

QList<QWidget *> tabStopsAround()
{
    QWidget *first = QApplication::focusWidget();
    if (!first || !fairStop(first))
        return {};
    QList<QWidget *> stops{first};
    // At most 60 presses. A window with more stops ends with the warning below and an empty list.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *stop = QApplication::focusWidget();
        // A Tab that leaves focus where it was, as a list stepping through its row does, adds
        // nothing.
        if (stop == stops.last())
            continue;
        if (stop == first)
            return stops;
        // Focus on no widget ends with an empty list and no warning.
        if (!stop || !fairStop(stop))
            return {};
        stops << stop;
    }
    qWarning() << "Tab never came back to" << first;
    return {};
}

} // namespace tsy::test
