/*
 * Helpers shared by the app tests. LogCapture collects Qt messages into one mutex-guarded list
 * while still passing each one to the handler it replaced. tap delivers a synthetic left click to
 * a widget's centre.
 */
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QMutex>

namespace tsy::test
{

namespace
{
// The lock is needed because Qt may call the handler from any thread.
QMutex logMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        capturedLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

void nameTestApplication(const char *name)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
}

LogCapture::LogCapture()
{
    QMutexLocker lock(&logMutex);
    // The list is file-wide and cleared here, so each new capture starts empty and overlapping
    // captures share one list.
    capturedLines.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    // Restoring the saved handler ends the capture, so later messages are no longer recorded.
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&logMutex);
    return capturedLines;
}

bool LogCapture::contains(const QString &text) const
{
    // lines() returns a copy, so the search runs outside the lock.
    for (const QString &line : lines())
        if (line.contains(text))
            return true;
    return false;
}

void tap(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The release reports NoButton in its buttons because the button is up once it is released.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace tsy::test
