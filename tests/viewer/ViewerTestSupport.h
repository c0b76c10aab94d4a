#pragma once

// Shared pieces of the viewer tests: a signed-in account on the loopback test
// service, files on disk, and waiting while the event loop runs.

#include "LogCapture.h"
#include "TestApplication.h"
#include "TestService.h"
#include "TransferTestSupport.h"
#include "UserInput.h"

#include <QAccessible>
#include <QByteArray>
#include <QString>

namespace tsy::viewertest
{

// The transfer tests' signed-in account, with files put on the service.
struct SignedInService : transfertest::SignedInService {
    // A file of the account on the service.
    void putServiceFile(const QString &fileId, const QString &fileName, const QByteArray &bytes);
};

QByteArray fileBytes(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// Documents/<folder>/<name>
QString documentsFile(const QString &folder, const QString &name);
// A PNG of the given size in one colour.
QByteArray pngBytes(int width, int height, Qt::GlobalColor color);

// The name and role a screen reader reads for a widget ("" without one).
QString accessibleName(QObject *object);
QAccessible::Role accessibleRole(QObject *object);

// The application's own test helpers serve here too.
using test::LogCapture;
using test::nameTestApplication;
using test::tap;
} // namespace tsy::viewertest
