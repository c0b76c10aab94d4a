/*
 * Captures Qt log messages while a LogCapture exists. The constructor clears a process-wide list
 * and installs captureMessage, which appends each message under a mutex and forwards it to the
 * handler it replaced. The destructor puts that handler back. lines() copies the list under the
 * lock, and count() and contains() scan that copy.
 */
#include "LogCapture.h"

#include <QMutex>

namespace tsy::test
{

namespace
{
QMutex logMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        capturedLines << message;
    }
    // Forwarding keeps the usual output, such as the test log.
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&logMutex);
    capturedLines.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&logMutex);
    return capturedLines;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    int n = 0;
    for (const QString &line : lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace tsy::test
