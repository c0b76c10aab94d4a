/*
 * Tests the settings window, first through its pure status and duration texts and their
 * boundaries, then through a SettingsWindow built against the test service, signed out and signed
 * in. Each test starts and ends with resetState. Most tests sign in through signInNewAccount with
 * a sign-in method (2 for e-mail, 0 for Google, as the row names show) and a time since the last
 * sync, where 0 means never. Service answers are scripted per test, often held so that an
 * in-progress state can be seen before releaseAll. syncNow runs a sync outside the screen,
 * insertMarker queues unsent changes, and labelText reads a visible label or "<hidden>".
 */
#include "AccountTestSupport.h"
#include "DrawnContrast.h"
#include "TestEnv.h"
#include "TestStore.h"
#include "UserInput.h"
#include "account/SettingsScreen.h"
#include "account/SettingsTexts.h"
#include "api/Reachability.h"
#include "app/Appearance.h"
#include "app/GlobalViewModels.h"
#include "app/SheetPolicy.h"
#include "app/Theme.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/AppInfo.h"
#include "store/DateFormat.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"
#include "sync/ViewModelGw.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <cmath>

using namespace tsy;
using namespace tsy::accounttest;
using testservice::Answer;

namespace
{
// The sync endpoint and the storage-usage endpoint, used by the scripts and request counts below.
const QString syncPath = QStringLiteral("/api/sync_notes");
const QString usagePath = QStringLiteral("/api/files/space_usage");

// Runs one sync as a save or the gateway would (no screen asks for it) and
// waits for its end: its packed result, or -1 when it did not end in time.
int syncNow()
{
    // The result lives in a shared atomic because the callback may run on another thread, and may
    // even run after this function has returned on a timeout. -1 marks no result yet; the tests
    // treat 0 as a good run and any other value as a failure.
    auto result = std::make_shared<std::atomic<int>>(-1);
    syncNotesAsync(QStringLiteral("test"), [result](PackedResult r) { result->store(r); });
    // qWaitFor keeps the event loop running while it waits up to 30 s.
    return QTest::qWaitFor([&] { return result->load() >= 0; }, 30000) ? result->load() : -1;
}

// A change of the note that the service has not received yet.
void insertMarker(const QString &postId)
{
    // A SyncUpdated row naming the note. Waiting notes are counted by note: two markers for one
    // postId still show as one note waiting.
    SyncUpdated marker;
    marker.postId = postId;
    PersistenceController &store = PersistenceController::shared();
    // QVERIFY in a void helper returns from the helper only; the calling test goes on but is
    // already marked as failed.
    QVERIFY(store.viewContext().insert(marker));
    store.saveContextUi();
}

// The contrast of a widget's text as the window draws it: its most distinct
// pixel against the one at the middle of its left edge (the background).
double drawnContrast(const SettingsWindow &w, QWidget *widget)
{
    // The widget's area is grabbed from the whole window, not from the widget itself, so the card
    // behind the text is drawn too. Pixel (1, mid-height) sits just inside the left edge and
    // serves as the background the text is measured against.
    const QImage image = w.window()->grab(QRect(widget->mapTo(w.window(), QPoint(0, 0)), widget->size())).toImage();
    return test::drawnContrast(image, image.pixelColor(1, image.height() / 2));
}

QString labelText(const SettingsWindow &w, const QString &name)
{
    // Hidden or missing labels read as "<hidden>", so a test can assert that a label is not shown
    // with the same QCOMPARE it uses for its text.
    auto *label = w.visible<QLabel>(name);
    return label ? label->text() : QStringLiteral("<hidden>");
}
} // namespace

// Records the "mailto:" links the support row opens.
class MailCatcher : public QObject
{
    Q_OBJECT
  public:
    // The URLs in the order the handler received them.
    QList<QUrl> opened;
  public Q_SLOTS:
    // Must be a slot: QDesktopServices calls the handler by the method name passed to
    // setUrlHandler.
    void open(const QUrl &url) { opened << url; }
};

// init and cleanup both reset the shared state, so a test that stops early on a failed check still
// leaves nothing behind for the next one.
class TestSettings : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { setUpProcess("tst_settingsscreen"); }
    void init() { resetState(); }
    void cleanup() { resetState(); }

    // The status text's one-minute boundary and the duration after it.
    void syncStatusText_data()
    {
        // agoMs is how long ago the last sync ran, counted back from a fixed now.
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("just now") << qint64(0) << QStringLiteral("Up to date");
        // Exactly 60000 ms still counts as up to date. Only 60001 ms crosses the boundary, and it
        // reads as briefDuration(60), so the extra millisecond is dropped.
        QTest::newRow("exactly a minute") << qint64(60000) << QStringLiteral("Up to date");
        QTest::newRow("a minute and 1 ms")
            << qint64(60001) << QStringLiteral("Last sync %1 ago").arg(briefDuration(60));
        QTest::newRow("two days, three hours")
            << qint64((2 * 86400 + 3 * 3600 + 59) * 1000LL)
            << QStringLiteral("Last sync %1 ago").arg(briefDuration(2 * 86400 + 3 * 3600));
    }
    void syncStatusText()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, expected);
        const qint64 now = 1700000000000LL; // a whole second, so the ms part does not round
        QCOMPARE(tsy::syncStatusText(now - agoMs, now), expected);
    }

    // A failed run or a note still waiting is never "Up to date".
    void syncStatusTellsTheTruth_data()
    {
        // A failure wins over both age and unsent count. A waiting note with no failure turns even
        // 30 s into the "Last sync … ago" text with briefDuration(30), although 30 s is under the
        // one-minute boundary.
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<qint64>("unsent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("synced, nothing waits") << qint64(0) << false << qint64(0) << QStringLiteral("Up to date");
        QTest::newRow("failed just now") << qint64(0) << true << qint64(2) << QStringLiteral("Last sync failed");
        QTest::newRow("failed, nothing waits") << qint64(0) << true << qint64(0) << QStringLiteral("Last sync failed");
        QTest::newRow("failed long ago") << qint64(3 * 3600 * 1000) << true << qint64(1)
                                         << QStringLiteral("Last sync failed");
        QTest::newRow("a note waits") << qint64(30000) << false << qint64(1)
                                      << QStringLiteral("Last sync %1 ago").arg(briefDuration(30));
        QTest::newRow("a note waits, an hour on") << qint64(3600 * 1000) << false << qint64(1)
                                                  << QStringLiteral("Last sync %1 ago").arg(briefDuration(3600));
    }
    void syncStatusTellsTheTruth()
    {
        QFETCH(qint64, agoMs);
        QFETCH(bool, failed);
        QFETCH(qint64, unsent);
        QFETCH(QString, expected);
        const qint64 now = 1700000000000LL;
        // The four-argument overload adds the failure flag and the number of unsent notes to the
        // two timestamps.
        QCOMPARE(tsy::syncStatusText(now - agoMs, now, failed, unsent), expected);
    }

    void briefDurationDropsEmptyUnits()
    {
        // 3600 s must not print a zero-valued unit, yet 0 s must still print a zero. A day plus a
        // minute must differ from a whole day, so minutes are kept beside days.
        QVERIFY(!briefDuration(3600).contains(QLatin1String("0")));
        QVERIFY(briefDuration(0).contains(QLatin1String("0")));
        QVERIFY(briefDuration(86400 + 60) != briefDuration(86400));
    }

    // What the list shows for each kind of user, and whether showing it
    // asks the service for the storage usage.
    void rowsPerState_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<qint64>("signInMethod");
        QTest::addColumn<qint64>("lastSyncAgoMs");
        // headers lists the section headers in display order; an empty status means the status
        // label is not checked.
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QString>("status");

        const QStringList common = {QStringLiteral("Appearance"), QStringLiteral("Date Format (for note edit mode)"),
                                    QStringLiteral("Policy")};
        const QStringList exit = {QStringLiteral("Ask developer"), QStringLiteral("Sign Out"),
                                  QStringLiteral("Delete Account And Exit")};
        const QStringList account = {QStringLiteral("Change Password"), QStringLiteral("Change Email")};

        // Signed out: only the common sections plus the support row.
        QTest::newRow("signed out") << false << qint64(0) << qint64(0)
                                    << (common + QStringList{QStringLiteral("Ask developer")}) << QString();
        // lastSyncAgoMs 0 means never synced, which leaves out the Sync status section; method 2
        // adds the password and e-mail rows.
        QTest::newRow("never synced") << true << qint64(2) << qint64(0) << (common + account + exit) << QString();
        QTest::newRow("e-mail, synced seconds ago")
            << true << qint64(2) << qint64(5000)
            << (QStringList{QStringLiteral("Sync status")} + common + account + exit) << QStringLiteral("Up to date");
        // Method 0 has no password or e-mail rows. Two hours and 30 s ago reads as briefDuration
        // of exactly two hours.
        QTest::newRow("google, synced two hours ago")
            << true << qint64(0) << qint64(2 * 3600 * 1000 + 30000)
            << (QStringList{QStringLiteral("Sync status")} + common + exit)
            << QStringLiteral("Last sync %1 ago").arg(briefDuration(2 * 3600));
    }
    void rowsPerState()
    {
        QFETCH(bool, signedIn);
        QFETCH(qint64, signInMethod);
        QFETCH(qint64, lastSyncAgoMs);
        QFETCH(QStringList, headers);
        QFETCH(QString, status);

        Account account;
        if (signedIn) {
            account = signInNewAccount(signInMethod, lastSyncAgoMs);
            // A 5 MiB limit (5·1024·1024 bytes) gives the usage row a known total.
            service().model().setStorageLimit(account.userId, 5 * 1024 * 1024);
        }
        SettingsWindow w;
        QCOMPARE(w.headers(), headers);
        if (!status.isEmpty())
            QCOMPARE(labelText(w, QStringLiteral("syncStatus")), status);
        QCOMPARE(w.visible(QStringLiteral("signOutButton")) != nullptr, signedIn);
        // The change-e-mail row shows only for sign-in method 2.
        QCOMPARE(w.visible(QStringLiteral("changeEmailButton")) != nullptr, signedIn && signInMethod == 2);

        if (!signedIn) {
            // The pause gives a wrongly sent usage request time to arrive before the test asserts
            // there was none.
            QTest::qWait(300);
            QCOMPARE(service().requests(usagePath).size(), 0);
            return;
        }
        // Showing the screen asks for the usage; its answer reaches the row.
        QVERIFY(service().waitForRequests(usagePath, 1));
        // The usage request carries the account's token as a bearer header.
        QCOMPARE(service().requests(usagePath).first().header("Authorization"),
                 QByteArray("Bearer ") + account.token.toUtf8());
        // The usage text is checked only for synced accounts; it reads 0 of the 5 MiB limit.
        if (lastSyncAgoMs > 0)
            QTRY_COMPARE(labelText(w, QStringLiteral("storageUsage")),
                         QStringLiteral("using %1 of %2 storage")
                             .arg(binaryByteCountText(0), binaryByteCountText(5 * 1024 * 1024)));
        if (signInMethod == 2) {
            auto *email = w.visible<QAbstractButton>(QStringLiteral("changeEmailButton"));
            // The row's text carries the account's address in parentheses.
            QCOMPARE(email->text(), QStringLiteral("Change Email (%1)").arg(account.email));
        }
    }

    // The manual sync: "syncing ..." while it runs, then the outcome.
    void manualSync_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<bool>("usageRefreshed");

        // usageRefreshed says whether the end of the run must ask for the storage usage once more.
        // It does after success and after a server error, but not when offline or when an upload
        // was refused for space.
        QTest::newRow("success") << QStringLiteral("success") << QStringList() << true;
        QTest::newRow("server error") << QStringLiteral("500")
                                      << QStringList{QStringLiteral("😔 Server error. Please try later. Sorry")} << true;
        QTest::newRow("no internet") << QStringLiteral("offline")
                                     << QStringList{QStringLiteral("Check Internet Connection")} << false;
        // A full store gives no toast; the space warning row tells it instead.
        QTest::newRow("storage full") << QStringLiteral("full") << QStringList() << false;
    }
    void manualSync()
    {
        QFETCH(QString, outcome);
        QFETCH(QStringList, toasts);
        QFETCH(bool, usageRefreshed);

        // An e-mail account last synced ten minutes ago, so the status is not up to date before
        // the run.
        const Account account = signInNewAccount(2, 10 * 60 * 1000);
        const QString postId = account.userId + QStringLiteral("_abcdefghij");
        if (outcome == QLatin1String("full")) {
            // A 3000-byte staged file against a 1000-byte storage limit makes the service refuse
            // the upload for lack of space.
            insertNote(postId, QStringLiteral("with a photo"));
            insertStagedFile(postId, account.userId + QStringLiteral("_fileAAAAAA"), QByteArray(3000, 'x'));
            service().model().setStorageLimit(account.userId, 1000);
        }
        SettingsWindow w;
        // The window's own usage request is awaited and counted first, so only the refresh after
        // the sync adds to the count.
        QVERIFY(service().waitForRequests(usagePath, 1));
        QVERIFY(!w.visible(QStringLiteral("spaceWarning")));
        const qsizetype usageBefore = service().requests(usagePath).size();

        // Answers are held so the in-progress look can be checked before the run ends. The full
        // row holds the file upload instead of the sync call, and the offline row has nothing to
        // hold.
        if (outcome == QLatin1String("500"))
            service().script("POST", syncPath, Answer::json(500, QByteArray("{}")).held());
        else if (outcome == QLatin1String("offline")) {
            // Nothing listens there, and the network reads as down.
            qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
            setReachabilityOverride(false);
        } else if (outcome == QLatin1String("full")) {
            service().script("POST", QStringLiteral("/api/files/file"), Answer::model().held());
        } else {
            service().script("POST", syncPath, Answer::model().held());
        }

        click(w.visible(QStringLiteral("syncButton")));
        // Checked right after the click with no retry: the status text, the progress bar and the
        // hidden icon switch at once.
        QCOMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("syncing ..."));
        QVERIFY(w.visible(QStringLiteral("syncProgress")));
        QVERIFY(!w.visible(QStringLiteral("syncIcon")));
        if (outcome != QLatin1String("offline")) {
            QVERIFY(service().waitForHeld(1));
            service().releaseAll();
        }

        QTRY_VERIFY(w.visible(QStringLiteral("syncIcon")));
        QVERIFY(!w.visible(QStringLiteral("syncProgress")));
        // Pending background work is finished before the toasts are compared, so a late toast
        // cannot slip past the check.
        QVERIFY(drainWorkQueues());
        QTRY_COMPARE(w.toastTitles(), toasts);
        if (usageRefreshed)
            QVERIFY(service().waitForRequests(usagePath, usageBefore + 1));
        // After the expected refresh has arrived, a further 200 ms shows that no second usage
        // request follows.
        QTest::qWait(200);
        QCOMPARE(service().requests(usagePath).size(), usageBefore + (usageRefreshed ? 1 : 0));

        if (outcome == QLatin1String("success"))
            QCOMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Up to date"));
        // The space warning shows only once the service refused an upload for lack of space.
        if (outcome == QLatin1String("full")) {
            // The refused upload sets the exceeded flag, and the warning counts the 3000 staged
            // bytes as unsynced.
            QVERIFY(StorageUser().userExceededFilesLimit());
            QCOMPARE(labelText(w, QStringLiteral("spaceWarningBytes")),
                     binaryByteCountText(3000) + QStringLiteral(" unsynced local files"));
        } else {
            QVERIFY(!w.visible(QStringLiteral("spaceWarning")));
        }
        // The error toasts stay for their 3 seconds: a click does not hide them.
        if (!toasts.isEmpty()) {
            // Every banner is clicked, and the list must be unchanged afterwards.
            for (ToastBanner *banner : w.screen()->toasts()->visibleBanners())
                click(banner);
            QCOMPARE(w.toastTitles(), toasts);
        }
    }

    // The warning shows while the flag is set, even with no staged file left.
    void spaceWarningFollowsTheFlag()
    {
        signInNewAccount(2, 5000);
        // Set by hand with no staged file, the flag alone shows the warning, with 0 bytes.
        StorageUser().setUserExceededFilesLimit(true);
        SettingsWindow w;
        QCOMPARE(labelText(w, QStringLiteral("spaceWarningBytes")),
                 binaryByteCountText(0) + QStringLiteral(" unsynced local files"));
    }

    // Appearance by keyboard: open the choices, pick "Dark Mode".
    void appearanceChoice()
    {
        SettingsWindow w;
        // With no stored scheme, the choice reads System Mode, stored value 0.
        QCOMPARE(labelText(w, QStringLiteral("appearanceName")), QStringLiteral("System Mode"));
        QVERIFY(!w.visible(QStringLiteral("modePicker")));

        auto *button = w.visible<QAbstractButton>(QStringLiteral("appearanceButton"));
        button->setFocus();
        // Space on the focused button opens the picker and turns the chevron by 90 degrees.
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(w.visible(QStringLiteral("modePicker")));
        QCOMPARE(w.visible<QLabel>(QStringLiteral("appearanceChevron"))->property("rotation").toInt(), 90);
        // The stored choice carries the check mark.
        QCOMPARE(w.visible(QStringLiteral("pickerItemMode0"))->findChildren<QLabel *>().last()->isVisibleTo(w.window()),
                 true);

        auto *dark = w.visible<QAbstractButton>(QStringLiteral("pickerItemMode2"));
        QCOMPARE(dark->accessibleName(), QStringLiteral("Dark Mode"));
        dark->setFocus();
        // Choosing item 2 stores 2 under the scheme key, closes the picker and turns the chevron
        // back to 0.
        QTest::keyClick(dark, Qt::Key_Space);
        QCOMPARE(readDefaultInt(keyPreferredColorScheme, 0), qint64(2));
        QVERIFY(!w.visible(QStringLiteral("modePicker")));
        QCOMPARE(labelText(w, QStringLiteral("appearanceName")), QStringLiteral("Dark Mode"));
        QCOMPARE(w.visible<QLabel>(QStringLiteral("appearanceChevron"))->property("rotation").toInt(), 0);
    }

    // Tab goes once round every control of the page, each one on screen and
    // named for a screen reader; the page's scroll area is no stop of its own.
    void tabReachesEveryControl()
    {
        signInNewAccount(2, 3600 * 1000);
        SettingsWindow w;
        // The window must be active before any widget gets focus, and the tab walk starts from the
        // focused widget.
        w.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window()));
        QTRY_VERIFY(QApplication::focusWidget());
        // tabStopsAround collects the widgets Tab moves through; the four named controls must be
        // among them.
        const QList<QWidget *> stops = test::tabStopsAround();
        QVERIFY(!stops.isEmpty());
        for (const char *name : {"syncButton", "appearanceButton", "changePasswordButton", "signOutButton"})
            QVERIFY2(stops.contains(w.visible(QLatin1String(name))), name);
    }

    // Each menu entry shows today's date in one pattern and stores another.
    void dateFormatChoice_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("stored");
        // The row names give both patterns: the menu shows each entry as today's date in its
        // display pattern, while the stored pattern can differ, as with the upper-case YYYY in the
        // stored strings.
        QTest::newRow("first: shown dd.MM.yyyy, stored d.MM.YYYY") << 0 << QStringLiteral("d.MM.YYYY");
        QTest::newRow("week-based year kept") << 1 << QStringLiteral("YYYY-MM-dd");
        QTest::newRow("last") << 8 << QStringLiteral("YYYY年M月d日");
    }
    void dateFormatChoice()
    {
        QFETCH(int, index);
        QFETCH(QString, stored);
        SettingsWindow w;
        auto *menuButton = w.visible<QToolButton>(QStringLiteral("dateFormatMenu"));
        QMenu *menu = menuButton->menu();
        // The menu has nine entries. aboutToShow is emitted by hand, as opening the menu would, so
        // whatever the menu does on opening has run before the entries' texts are compared.
        QCOMPARE(menu->actions().size(), 9);
        Q_EMIT menu->aboutToShow();
        QCOMPARE(menu->actions().at(index)->text(), formatCurrentDate(dateFormatChoices().at(index).shownAs));
        menu->actions().at(index)->trigger();
        // The stored custom format is the entry's stored pattern, and the row label then shows
        // today's date in that pattern.
        QCOMPARE(StorageUser().editDateFormatCustom(), stored);
        QTRY_COMPARE(labelText(w, QStringLiteral("dateFormatText")), formatCurrentDate(stored));
    }

    void policySheets_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("privacy") << QStringLiteral("privacyPolicyButton") << QStringLiteral("Privacy Policy");
        QTest::newRow("terms") << QStringLiteral("termsButton") << QStringLiteral("Terms & Conditions");
    }
    void policySheets()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        SettingsWindow w;
        // The sheet appears as a dialog of the settings window, and Escape must hide it.
        click(w.visible(button));
        auto *sheet = waitForDialog<SheetPolicy>(w.window());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), title);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->isVisible());
    }

    void supportOpensMail()
    {
        MailCatcher catcher;
        // The handler holds a pointer to the local catcher, so it is unset right after the click,
        // before the check that could end the test.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        SettingsWindow w;
        click(w.visible(QStringLiteral("supportButton")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        // Exactly one mailto link to the support address must have been opened.
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("mailto:") + supportEmail)});
    }

    // The window in light and dark, signed out and signed in with an e-mail
    // account, saved for a look (TSY_SCREENSHOT_DIR, else the temporary
    // folder): each must show drawn content in both schemes.
    void screenshots_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<qint64>("scheme");
        QTest::addColumn<bool>("syncFailed"); // with two notes waiting to be sent
        // Scheme 1 is light and 2 is dark, matching the namedColor choice below.
        QTest::newRow("signed-out-light") << false << qint64(1) << false;
        QTest::newRow("signed-out-dark") << false << qint64(2) << false;
        QTest::newRow("signed-in-light") << true << qint64(1) << false;
        QTest::newRow("signed-in-dark") << true << qint64(2) << false;
        QTest::newRow("sync-failed-light") << true << qint64(1) << true;
        QTest::newRow("sync-failed-dark") << true << qint64(2) << true;
    }
    void screenshots()
    {
        QFETCH(bool, signedIn);
        QFETCH(qint64, scheme);
        QFETCH(bool, syncFailed);
        Appearance appearance;
        writeSetting(keyPreferredColorScheme, scheme);
        if (signedIn) {
            const Account account = signInNewAccount(2, 3 * 3600 * 1000);
            service().model().setStorageLimit(account.userId, 1024LL * 1024 * 1024);
            // The plain signed-in shots show the space warning; the failed-sync shots show the
            // failure instead.
            StorageUser().setUserExceededFilesLimit(!syncFailed);
            if (syncFailed) {
                // Each of the two notes gets a change marker, so two notes wait; the scripted 500
                // then makes the sync fail with a positive result.
                for (const QString &id : {QStringLiteral("_waitingone"), QStringLiteral("_waitingtwo")}) {
                    insertNote(account.userId + id, QStringLiteral("not sent yet"));
                    insertMarker(account.userId + id);
                }
                service().script("POST", syncPath, Answer::json(500, QByteArray("{}")));
                QVERIFY(syncNow() > 0);
            }
        }
        SettingsWindow w;
        // The signed-in page is taller, so its window gets a height of 900 px against 640 when
        // signed out.
        w.window()->resize(420, signedIn ? 900 : 640);
        if (signedIn) {
            QVERIFY(service().waitForRequests(usagePath, 1));
            // The signed-in shots are taken with the appearance picker open.
            click(w.visible(QStringLiteral("appearanceButton")));
        }
        // A short pause lets pending painting settle before the grab.
        QTest::qWait(300);
        const QImage image = w.window()->grab().toImage();
        const QString folder = qEnvironmentVariable("TSY_SCREENSHOT_DIR", QDir::tempPath());
        // The file name follows the data tag, for example settings-signed-in-dark.png.
        QVERIFY(
            image.save(folder + QStringLiteral("/settings-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        // Text in the scheme's main colour is on the page.
        const QColor text =
            namedColor(QStringLiteral("txtColorMain"), scheme == 2 ? ColorScheme::dark : ColorScheme::light);
        int textPixels = 0;
        // Counts pixels exactly equal to the scheme's main text colour. More than 20 such pixels
        // show that text was drawn in that colour; the count is printed on failure.
        for (int y = 0; y < image.height(); y += 1)
            for (int x = 0; x < image.width(); x += 1)
                textPixels += image.pixelColor(x, y).rgb() == text.rgb();
        QVERIFY2(textPixels > 20, qPrintable(QString::number(textPixels)));
    }

    // Whatever asked for the run (here: no one on this screen), a failed
    // sync with a note still unsent shows as failed, with the note waiting;
    // the next good run shows "Up to date" again.
    void failedSyncIsNotUpToDate_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("server error") << QStringLiteral("500");
        QTest::newRow("hang, then an error") << QStringLiteral("hang");
        QTest::newRow("garbage answer") << QStringLiteral("garbage");
        QTest::newRow("failed upload") << QStringLiteral("upload");
    }
    void failedSyncIsNotUpToDate()
    {
        QFETCH(QString, failure);
        const Account account = signInNewAccount(2, 0);
        // A good run comes first, so the status starts as Up to date and nothing waits.
        QVERIFY(syncNow() == 0); // a good run just now
        SettingsWindow w;
        QTRY_COMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Up to date"));
        QCOMPARE(labelText(w, QStringLiteral("unsentNotes")), QStringLiteral("<hidden>"));

        const QString postId = account.userId + QStringLiteral("_unsentnote");
        insertNote(postId, QStringLiteral("not sent yet"));
        insertMarker(postId);
        insertMarker(postId); // two changes of one note: one note waits
        if (failure == QLatin1String("500")) {
            service().script("POST", syncPath, Answer::json(500, QByteArray("{}")));
        } else if (failure == QLatin1String("hang")) {
            // The hang row holds a failing answer and starts the run itself, so the state during
            // the run can be checked; the other rows run syncNow further down.
            service().script("POST", syncPath, Answer::json(500, QByteArray("{}")).held());
            auto result = std::make_shared<std::atomic<int>>(-1);
            syncNotesAsync(QStringLiteral("test"), [result](PackedResult r) { result->store(r); });
            QVERIFY(service().waitForHeld(1));
            // While the run hangs, the note still waits: not "Up to date".
            QTRY_COMPARE(labelText(w, QStringLiteral("unsentNotes")), QStringLiteral("1 note waits to be sent"));
            QVERIFY(labelText(w, QStringLiteral("syncStatus")) != QStringLiteral("Up to date"));
            service().releaseAll();
            QVERIFY(QTest::qWaitFor([&] { return result->load() >= 0; }, 30000));
            // Once released, the held 500 must end the run with a nonzero result.
            QVERIFY(result->load() != 0);
        } else if (failure == QLatin1String("garbage")) {
            // A 200 whose body is not JSON still counts as a failed run.
            service().script("POST", syncPath, Answer::json(200, QByteArray("<html>not json")));
        } else {
            // The upload row adds a 100-byte staged file, and the service rejects its upload with
            // 500.
            insertStagedFile(postId, account.userId + QStringLiteral("_fileBBBBBB"), QByteArray(100, 'x'));
            service().script("POST", QStringLiteral("/api/files/file"), Answer::json(500, QByteArray("{}")));
        }
        if (failure != QLatin1String("hang"))
            QVERIFY(syncNow() != 0);
        QTRY_COMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Last sync failed"));
        QCOMPARE(labelText(w, QStringLiteral("unsentNotes")), QStringLiteral("1 note waits to be sent"));
        // The sync button's accessible name carries the waiting-notes text for screen readers.
        QVERIFY(w.visible<QAbstractButton>(QStringLiteral("syncButton"))->accessibleName().contains(
            QStringLiteral("1 note waits to be sent")));

        // With the scripts gone, the service answers normally: the run returns 0 and the status
        // and waiting count clear.
        service().clearScripts();
        QCOMPARE(syncNow(), 0);
        QTRY_COMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Up to date"));
        QCOMPARE(labelText(w, QStringLiteral("unsentNotes")), QStringLiteral("<hidden>"));
    }

    // A first sync that cannot store the service's notes for lack of disk
    // space: the sync row shows and says so, a manual sync says it in a
    // toast as well; with room again, a sync brings every note.
    void diskFullIsTold()
    {
        const Account account = signInNewAccount(2, 0);
        // 50 notes of 3000 characters each, with ids padded to six digits: i = 7 gives the suffix
        // _full000007, so all 50 ids differ and sort in order.
        for (int i = 0; i < 50; ++i)
            QVERIFY(service().model().putNote(
                account.userId, noteRecord(account.userId + QStringLiteral("_full%1").arg(i, 6, 10, QLatin1Char('0')),
                                           QString(3000, u'x'))));
        SettingsWindow w;
        QCOMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("<hidden>")); // never synced

        // The store's growth is capped before the first sync and uncapped only after the manual
        // sync has shown its toast, so both runs meet the full disk.
        QVERIFY(capStoreGrowth(true));
        const int first = syncNow();
        QTRY_COMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Last sync failed: the disk is full"));
        click(w.visible(QStringLiteral("syncButton")));
        QTRY_VERIFY(w.visible(QStringLiteral("syncIcon")));
        // The toasts are read while the cap is still on.
        const QStringList toasts = w.toastTitles();
        QVERIFY(capStoreGrowth(false));
        // The first run's result is the disk-full error, the same value packResult gives for
        // deviceStorageFull.
        QCOMPARE(first, int(packResult(TsyError::deviceStorageFull)));
        QCOMPARE(toasts, QStringList{QStringLiteral("😔 This computer's disk is full. Free some space and try again")});
        QCOMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Last sync failed: the disk is full"));

        // With room again, the next run succeeds and all 50 notes land in the Notes table.
        QCOMPARE(syncNow(), 0);
        QTRY_COMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Up to date"));
        QCOMPARE(rowCount("Notes"), 50);
    }

    // While the gateway cannot reach the service, the sync row says so (the
    // gateway goes on trying); once it is back, the row shows the sync again.
    void unreachableServiceIsTold()
    {
        signInNewAccount(2, 5000);
        SettingsWindow w;
        QTRY_COMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Up to date"));
        const int before = service().gatewayConnections().size();
        // The service now refuses gateway connections with 503, and connect() starts an attempt at
        // once.
        service().scriptGateway(testservice::GatewayAnswer::refuse(503));
        w.gateway()->connect();
        QTRY_COMPARE(labelText(w, QStringLiteral("syncStatus")), QStringLiteral("Cannot reach the service, retrying"));
        // The sync button's accessible name carries the same message.
        QVERIFY(w.visible<QAbstractButton>(QStringLiteral("syncButton"))
                    ->accessibleName()
                    .contains(QStringLiteral("Cannot reach the service")));
        // A further connection attempt must reach the service within 15 s, after which the status
        // leaves the unreachable text.
        QVERIFY(service().waitForGatewayConnections(before + 1, 15000));
        QTRY_VERIFY_WITH_TIMEOUT(
            labelText(w, QStringLiteral("syncStatus")) != QStringLiteral("Cannot reach the service, retrying"), 15000);
        // Background work is drained before the test ends and cleanup resets the state.
        QVERIFY(drainWorkQueues());
    }

    // The list follows a live switch of the scheme: its icons are drawn again
    // in the new colours, and the red and grey texts stay readable on their
    // cards (4.5:1 at least), light and dark.
    void colorsFollowALiveSwitch()
    {
        Appearance appearance;
        // The test starts in light, scheme 1, so the light image of the sync icon can be kept for
        // comparison after the switch.
        writeSetting(keyPreferredColorScheme, 1);
        signInNewAccount(2, 5000);
        SettingsWindow w;
        w.window()->resize(420, 900);
        auto *icon = w.visible<QLabel>(QStringLiteral("syncIcon"));
        QVERIFY(icon);
        const QImage lightIcon = icon->pixmap().toImage();
        // The appearance choices open: the chevron turned, the check mark on the stored choice.
        auto *appearanceButton = w.visible<QAbstractButton>(QStringLiteral("appearanceButton"));
        appearanceButton->setFocus();
        QTest::keyClick(appearanceButton, Qt::Key_Space);
        QVERIFY(w.visible(QStringLiteral("modePicker")));
        // The icons not drawn in the scheme's own colour.
        const auto iconsNotIn = [&w, icon](ColorScheme scheme, qint64 checkedItem) {
            // Each icon needs at least one fully opaque pixel exactly in the scheme's icColorMain.
            // A missing colour or a hidden icon adds the icon's object name, or "check mark" for
            // the check label, to the returned list, so an empty list means all three icons are
            // right.
            const QColor expected = namedColor(QStringLiteral("icColorMain"), scheme);
            QLabel *check =
                w.visible(QStringLiteral("pickerItemMode%1").arg(checkedItem))->findChildren<QLabel *>().last();
            QStringList wrong;
            for (QLabel *drawnIcon : {icon, w.visible<QLabel>(QStringLiteral("appearanceChevron")), check}) {
                const QImage drawn = drawnIcon->pixmap().toImage();
                bool found = false;
                for (int y = 0; y < drawn.height() && !found; ++y)
                    for (int x = 0; x < drawn.width() && !found; ++x)
                        found = drawn.pixelColor(x, y).alpha() == 255 && drawn.pixelColor(x, y).rgb() == expected.rgb();
                if (!found || !drawnIcon->isVisibleTo(w.window()))
                    wrong << (drawnIcon == check ? QStringLiteral("check mark") : drawnIcon->objectName());
            }
            return wrong;
        };
        for (const qint64 scheme : {qint64(1), qint64(2)}) {
            writeSetting(keyPreferredColorScheme, scheme);
            // The retry waits until currentColorScheme reports the scheme just written.
            QTRY_VERIFY(currentColorScheme() == (scheme == 2 ? ColorScheme::dark : ColorScheme::light));
            // In dark, the sync icon must be drawn again, so its image differs from the light one.
            if (scheme == 2)
                QTRY_VERIFY(icon->pixmap().toImage() != lightIcon);
            // The checked item is the scheme number, since picker items are numbered like the
            // stored values.
            QCOMPARE(iconsNotIn(currentColorScheme(), scheme), QStringList());
            for (const QString &name : {QStringLiteral("signOutButton"), QStringLiteral("deleteAccountButton"),
                                        QStringLiteral("appearanceHint")}) {
                QWidget *widget = w.visible(name);
                QVERIFY(widget);
                // Drawn large, so that the glyphs' cores take the text's
                // colour whole (small text is mostly anti-aliased edges).
                auto *label = qobject_cast<QLabel *>(widget);
                // A widget that is not a label itself is searched for a child label holding the
                // text.
                if (!label)
                    label = widget->findChild<QLabel *>();
                QVERIFY(label);
                QFont large = label->font();
                large.setPixelSize(40);
                large.setBold(true);
                label->setFont(large);
                // The page scrolls so the widget is inside the visible area before the grab, and
                // processEvents lets the larger font repaint.
                if (auto *scroll = w.window()->findChild<QScrollArea *>())
                    scroll->ensureWidgetVisible(widget);
                QCoreApplication::processEvents();
                const double ratio = drawnContrast(w, widget);
                // 4.5:1 is the WCAG minimum contrast for normal-size text; the failure message
                // gives the name, the scheme and the ratio.
                QVERIFY2(ratio >= 4.5,
                         qPrintable(QStringLiteral("%1 in scheme %2: %3:1").arg(name).arg(scheme).arg(ratio)));
            }
        }
        // Following the system, which switches from dark to light: no stored
        // value changes, the icons follow all the same.
        appearance.setSystemScheme(ColorScheme::dark);
        // Stored value 0 follows the system, which is set to dark first.
        writeSetting(keyPreferredColorScheme, 0);
        QTRY_COMPARE(labelText(w, QStringLiteral("appearanceName")), QStringLiteral("System Mode"));
        QCOMPARE(currentColorScheme(), ColorScheme::dark);
        // The system switches to light while the stored value stays untouched; the icons must
        // follow, with item 0 checked.
        appearance.setSystemScheme(ColorScheme::light);
        QCOMPARE(currentColorScheme(), ColorScheme::light);
        QCOMPARE(iconsNotIn(ColorScheme::light, 0), QStringList());
    }

    // The e-mail row follows the stored address as it changes.
    void emailRowFollowsTheSetting()
    {
        signInNewAccount(2, 0);
        // An empty stored address leaves empty parentheses in the row, and storing a new address
        // updates the row while the window is open.
        StorageUser().setUserEmail(QString());
        SettingsWindow w;
        auto *row = w.visible<QAbstractButton>(QStringLiteral("changeEmailButton"));
        QCOMPARE(row->text(), QStringLiteral("Change Email ()"));
        StorageUser().setUserEmail(QStringLiteral("new@example.com"));
        QTRY_COMPARE(row->text(), QStringLiteral("Change Email (new@example.com)"));
    }
};

// Both Q_OBJECT classes are declared in this .cpp, so the moc include below has to compile their
// meta-object code into this file.
TSY_TEST_MAIN(TestSettings)
#include "tst_settingsscreen.moc"
