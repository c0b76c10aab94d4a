#pragma once

// Shared pieces of the viewer tests: a signed-in account on the loopback test
// service, files on disk, and waiting while the event loop runs.

#include "TestService.h"

#include <QByteArray>
#include <QString>

namespace tsy::viewertest
{

// The service, one account, its token stored as the app's token.
struct SignedInService {
    testservice::TestService service;
    QString userId;
    QString token;

    bool start();
    // A file of the account on the service.
    void putServiceFile(const QString &fileId, const QString &fileName, const QByteArray &bytes);
};

QByteArray fileBytes(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// Documents/<folder>/<name>
QString documentsFile(const QString &folder, const QString &name);
// A PNG of the given size in one colour.
QByteArray pngBytes(int width, int height, Qt::GlobalColor color);

} // namespace tsy::viewertest

class QWidget;

namespace tsy::viewertest
{
// Names the test application so that its data and settings land in the
// isolated folders.
void nameTestApplication(const char *name);
// A left click in the middle of a widget, as a user makes it.
void tap(QWidget *widget);

// Every message written through Qt's logging while it lives (debug lines included).
class LogCapture
{
  public:
    LogCapture();
    ~LogCapture();
    int count(const QString &text) const;
};
} // namespace tsy::viewertest
