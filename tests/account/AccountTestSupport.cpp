/*
 * Test helpers for the account screens. They provide a process-wide loopback service started once,
 * a sign-in that writes an account's token and sync settings into StorageUser, and store writes
 * through the shared view context, each saved at once. They also provide a settings window built
 * the way the app builds it. Tests call setUpProcess once and resetState between cases, then drive
 * a SettingsWindow and read its headers and toasts. A QVERIFY inside these void helpers returns
 * only from the helper, not from the calling test.
 */
#include "AccountTestSupport.h"

#include "account/SettingsFactory.h"
#include "account/SettingsScreen.h"
#include "api/Reachability.h"
#include "app/SharedViews.h"
#include "platform/Analytics.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/AppInfo.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"
#include "store/WorkFolders.h"
#include "sync/ServiceSyncNotes.h"
#include "sync/ViewModelGw.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMouseEvent>

namespace tsy::accounttest
{

// Local statics start the service exactly once on first call, and a start failure aborts the
// process. It exports its environment for the client, and a post routine stops it when the
// application object is destroyed.
testservice::TestService &service()
{
    static testservice::TestService instance;
    static const bool started = [] {
        QString error;
        if (!instance.start(&error))
            qFatal("the test service did not start: %s", qPrintable(error));
        instance.exportEnvironment();
        qAddPostRoutine([] { service().stop(); });
        return true;
    }();
    Q_UNUSED(started);
    return instance;
}

void setUpProcess(const char *name)
{
    // The organization and application names are set before the service and sync engine start.
    QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    service();
    startSyncEngine();
}

Account signInNewAccount(qint64 signInMethod, qint64 lastSyncAgoMs)
{
    static int counter = 0;
    Account account;
    account.email = QStringLiteral("user%1-%2@example.com").arg(++counter).arg(randomString(6).toLower());
    account.password = QStringLiteral("secret1");
    account.userId = service().model().createAccount(account.email, account.password, QStringLiteral("Owner")).userId;
    account.token = service().model().signIn(account.userId);
    StorageUser settings;
    settings.setAppToken(account.token);
    settings.setUid(account.userId);
    settings.setSignInMethod(signInMethod);
    settings.setUserEmail(account.email);
    // With the default 5000 the last sync is stamped five seconds before now; 0 or a negative
    // value stores 0.
    settings.setTsLastSyncNotes(lastSyncAgoMs > 0 ? nowMs() - lastSyncAgoMs : 0);
    settings.setLastSyncNotesError(1);
    settings.setUserExceededFilesLimit(false);
    settings.setStorageLimit(0);
    settings.setStorageUsage(0);
    return account;
}

namespace
{
// Deletes every row of one entity type through the view context, then saves.
template <class Row> void deleteAll()
{
    PersistenceController &store = PersistenceController::shared();
    store.viewContext().removeWhere<Row>(Predicate());
    store.saveContextUi();
}
} // namespace

bool drainWorkQueues()
{
    // For each queue in turn, a marker task is queued and awaited for up to 30 s; it runs only
    // after everything queued before it. The shared flag outlives a timed-out wait, and the first
    // timeout returns false.
    for (SerialQueue *queue : {&queueSyncNotes(), &queueDownloadThumbs(), &queueDownloadAvas()}) {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        queue->async([reached] { *reached = true; });
        if (!testservice::TestService::waitUntil([&] { return reached->load(); }, 30000))
            return false;
    }
    return true;
}

void resetState()
{
    // Scripts and held requests are cleared before draining, and again at the end along with the
    // request log, so the next test starts with none.
    service().clearScripts();
    service().releaseAll();
    QVERIFY(drainWorkQueues());
    setSyncRequestsHeld(false);
    setReachabilityOverride(std::nullopt);
    service().exportEnvironment();
    deleteAll<Notes>();
    deleteAll<Links>();
    deleteAll<Files>();
    deleteAll<Thumbs>();
    deleteAll<Authors>();
    deleteAll<Avas>();
    deleteAll<SyncUpdated>();
    deleteAll<SyncStoragePositionsUpdated>();
    deleteAll<SyncDeleted>();
    StorageUser().reset();
    writeSetting(keyPreferredColorScheme, 0);
    service().clearScripts();
    service().releaseAll();
    service().clearRequests();
}

void insertNote(const QString &postId, const QString &title)
{
    Notes note;
    note.postId = postId;
    note.title = title;
    note.idPostStatus = PostStatus::active;
    note.isOnWorkroomFirstLevel = 1;
    note.tsCreated = nowMs();
    note.tsSaved = note.tsCreated;
    PersistenceController &store = PersistenceController::shared();
    QVERIFY(store.viewContext().insert(note));
    store.saveContextUi();
}

void insertStagedFile(const QString &postId, const QString &fileId, const QByteArray &bytes)
{
    const QString fileName = QStringLiteral("photo.png");
    const QString folder = documentsFolder() + QLatin1Char('/') + folderFilesTemp;
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + stagedFileName(fileId, fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    Files row;
    row.fileId = fileId;
    row.fileName = fileName;
    row.fileSize = bytes.size();
    row.postId = postId;
    row.tsCreated = nowMs();
    row.fileTmpPath = path;
    PersistenceController &store = PersistenceController::shared();
    QVERIFY(store.viewContext().insert(row));
    store.saveContextUi();
}

void markUnsynced(const QString &postId)
{
    SyncUpdated marker;
    marker.postId = postId;
    PersistenceController &store = PersistenceController::shared();
    QVERIFY(store.viewContext().insert(marker));
    store.saveContextUi();
}

qint64 rowCount(const char *entity)
{
    const QString name = QString::fromLatin1(entity);
    StoreContext &view = PersistenceController::shared().viewContext();
    // Only Notes, Files and SyncUpdated are counted; any other name returns -1.
    if (name == QLatin1String("Notes"))
        return view.count<Notes>().value();
    if (name == QLatin1String("Files"))
        return view.count<Files>().value();
    if (name == QLatin1String("SyncUpdated"))
        return view.count<SyncUpdated>().value();
    return -1;
}

QStringList storedTitles()
{
    QStringList titles;
    const auto notes = PersistenceController::shared().viewContext().fetch<Notes>();
    for (const Notes &note : notes.value())
        titles << note.title;
    // Sorted, so comparisons don't depend on fetch order.
    titles.sort();
    return titles;
}

QJsonObject noteRecord(const QString &postId, const QString &title)
{
    // The timestamps are fixed, so every call returns the same record apart from the id and title.
    return QJsonObject{{"id_post", postId},
                       {"ts_created", 1700000000000LL},
                       {"title", title},
                       {"comment", ""},
                       {"is_public", 0},
                       {"ts_public", 0},
                       {"ts_shared", 0},
                       {"ts_saved", 1700000000500LL},
                       {"id_post_status", int(PostStatus::active)},
                       {"private_comment", ""},
                       {"id_parent", ""},
                       {"is_on_workroom_1st_lvl", 1},
                       {"is_on_channel_1st_lvl", 0},
                       {"links", QJsonArray()},
                       {"files", QJsonArray()}};
}

// ---- SettingsWindow ----

SettingsWindow::SettingsWindow() : m_gateway(std::make_unique<ViewModelGw>()), m_window(std::make_unique<QMainWindow>())
{
    WindowEnv env;
    env.window = m_window.get();
    env.store = &PersistenceController::shared();
    env.analytics = &Analytics::shared();
    env.settings = &SettingsNotifier::shared();
    env.vmGw = m_gateway.get();
    env.vmGlobal = m_global.get();
    // The lambda shares the Quit record with the window, so quitCalls and quitAtMs show each quit
    // the screen runs.
    env.quitApplication = [quit = m_quit] {
        ++quit->calls;
        quit->atMs = nowMs();
    };
    m_window->setWindowTitle(QStringLiteral("Settings"));
    m_window->setCentralWidget(makeSettingsScreen(env, m_window.get()));
    m_window->resize(400, 600);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("the settings window was not exposed");
}

SettingsWindow::~SettingsWindow()
{
    // The window goes first, while the gateway and global state that its env points to are still
    // alive.
    m_window.reset();
    m_gateway.reset();
    m_global.reset();
}

SettingsScreen *SettingsWindow::screen() const
{
    return m_window->findChild<SettingsScreen *>();
}

QStringList SettingsWindow::headers() const
{
    // Visible headers are paired with their y position in the window and sorted top to bottom;
    // their accessible names are the texts returned.
    QList<std::pair<int, QString>> found;
    for (HeaderTitle *header : m_window->findChildren<HeaderTitle *>())
        if (header->isVisibleTo(m_window.get()))
            found.append({header->mapTo(m_window.get(), QPoint(0, 0)).y(), header->accessibleName()});
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList texts;
    for (const auto &[y, text] : found)
        texts << text;
    return texts;
}

QStringList SettingsWindow::toastTitles() const
{
    return toastTitlesOver(screen());
}

QStringList toastTitlesOver(QWidget *host)
{
    QStringList titles;
    // Only toast overlays that are direct children of host are searched.
    for (ToastOverlay *overlay : host->findChildren<ToastOverlay *>(Qt::FindDirectChildrenOnly))
        for (ToastBanner *banner : overlay->visibleBanners())
            titles << banner->title();
    return titles;
}

void click(QWidget *widget)
{
    // A null widget fails the check and returns from click without clicking.
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace tsy::accounttest
