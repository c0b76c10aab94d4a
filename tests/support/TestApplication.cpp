/*
 * Gives the test a fixed organization name and the application name passed in.
 */
#include "TestApplication.h"

#include <QCoreApplication>

namespace tsy::test
{

void nameTestApplication(const char *name)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
}

} // namespace tsy::test
