#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace tsy::test
{

// Registers Qt resources made at run time: each entry maps a resource path
// (":/assets/pp") to its bytes. The files are compiled with Qt's rcc tool
// into a binary resource and registered until the application object goes.
// Returns "" on success, else why not (for QSKIP when the tool is missing).
QString registerTestResources(const QMap<QString, QByteArray> &files);

} // namespace tsy::test
