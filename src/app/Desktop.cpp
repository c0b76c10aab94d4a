/*
 * Hands web links and files to the desktop, or to the replacement handlers set through
 * setDesktopHandlers, and builds a note's public web address from the service's base URL.
 */
#include "Desktop.h"

#include "api/ServiceUrl.h"
#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace tsy
{

namespace
{
// Process-wide; an empty function in it means the desktop default is used.
DesktopHandlers g_handlers;

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
} // namespace

void setDesktopHandlers(DesktopHandlers handlers)
{
    g_handlers = std::move(handlers);
}

QUrl noteWebLink(const QString &postId)
{
    const QUrl base = serviceBaseUrl();
    QString authority = base.host(QUrl::FullyEncoded);
    // The port is appended only when the base URL sets one (port() is -1 otherwise); the scheme is
    // always https, whatever the base uses.
    if (base.port() > 0)
        authority += QLatin1Char(':') + QString::number(base.port());
    return QUrl(QStringLiteral("https://") + authority + QStringLiteral("/note?id=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(postId)),
                QUrl::StrictMode);
}

bool isOpenableWebUrl(const QUrl &url)
{
    // Lower-cased first, so "HTTPS" passes as well.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool openWebUrl(const QUrl &url)
{
    if (!isOpenableWebUrl(url))
        return false;
    // A replacement handler, when set, takes the place of the desktop entirely.
    if (g_handlers.openUrl)
        g_handlers.openUrl(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void revealFile(const QString &path)
{
    if (g_handlers.revealFile) {
        g_handlers.revealFile(path);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    // A file manager counts if it is either running now or can be started by the bus on demand.
    if (names && (names->isServiceRegistered(fileManagerService).value() ||
                  names->activatableServiceNames().value().contains(fileManagerService))) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                           fileManagerService, QStringLiteral("ShowItems"));
        // ShowItems takes a list of file URIs and a startup id, left empty here.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // The reply is not awaited, so a failure there goes unnoticed.
        bus.asyncCall(call);
        return;
    }
    // Without such a file manager, only the folder holding the file is opened.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace tsy
