#include "AppDelegate.h"

#include "api/DownloadedFile.h"
#include "api/SignOutServices.h"
#include "api/UrlSession.h"
#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "platform/GoogleSignIn.h"
#include "platform/Log.h"
#include "store/PersistenceController.h"
#include "store/PrivateData.h"
#include "store/Queues.h"
#include "store/StagedCopies.h"
#include "store/StorageUser.h"
#include "sync/ServiceSyncNotes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <cstdlib>

namespace tsy
{

void configureApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessary"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("app.tessary"));
    QCoreApplication::setApplicationName(QStringLiteral("tessary"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TSY_APP_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessary"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessary"));
}

namespace
{

void finishBackgroundWork()
{
    // Nothing may stay blocked on the network, and no job may reach the store
    // or OpenSSL after they have been torn down.
    closeAllSessions();
    if (drainBackgroundWork(std::chrono::seconds(5)))
        return;
    // Every store change is committed in its own transaction, so ending here
    // loses nothing that was saved; an unfinished job is simply done again
    // at the next start.
    qCWarning(lcMain, "background work still running at exit; ending the process now");
    std::_Exit(0);
}

} // namespace

void AppDelegate::applicationDidFinishLaunching()
{
    qCDebug(lcMain, "START: applicationDidFinishLaunching");
    makeUserDataPrivate();
    // Before any download begins: only a download cut short leaves a file.
    DownloadedFile::removeLeftovers();
    // Before any window, sign-in or sync can see the old account's data.
    finishPendingWipe();
    // Copies staged by an edit that never reached the store.
    sweepUnreferencedStagedCopies(PersistenceController::shared());
    Analytics::shared().configure();
    // The signed-in user of an earlier run: its events name it from the start.
    if (StorageUser user; !user.appToken().isEmpty())
        Analytics::shared().setUserId(user.uid());
    CrashReporter::shared().configure();
    startSyncEngine();
    // Google sign-in runs in the user's browser; signing out forgets it.
    GoogleSignIn::shared().setBrowserOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    setGoogleSignOutHandler([] { GoogleSignIn::signOut(); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        qCDebug(lcMain, "TERMINATE: applicationShouldTerminate");
        qCDebug(lcMain, "TERMINATE: applicationWillTerminate");
        finishBackgroundWork();
    });
}

} // namespace tsy
