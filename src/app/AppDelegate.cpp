#include "AppDelegate.h"

#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace tsy {

void configureApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessary"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("app.tessary"));
    QCoreApplication::setApplicationName(QStringLiteral("tessary"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TSY_APP_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessary"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessary"));
}

void AppDelegate::applicationDidFinishLaunching()
{
    qCDebug(lcMain, "START: applicationDidFinishLaunching");
    Analytics::shared().configure();
    CrashReporter::shared().configure();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        qCDebug(lcMain, "TERMINATE: applicationShouldTerminate");
        qCDebug(lcMain, "TERMINATE: applicationWillTerminate");
    });
}

} // namespace tsy
