// Shows the account screens in light and dark and saves each as a PNG in the
// folder given as the first argument: the sign-in screen, the e-mail sign-in
// sheet after a refused password, the e-mail change sheet in both steps and
// the settings while a sign-out waits for a sync. Under X with a window
// manager (TSY_SCREENSHOT_ROOT=1) each picture is the whole screen taken by
// ImageMagick's `import`; otherwise the window's own drawing.
#include "../AccountTestSupport.h"
#include "../SignInTestSupport.h"
#include "TestEnv.h"
#include "account/OnBoarding.h"
#include "account/SettingsScreen.h"
#include "account/SheetEmailAuth.h"
#include "account/SheetEmailChange.h"
#include "account/ViewModelSettings.h"
#include "app/Appearance.h"
#include "app/RootViews.h"
#include "app/TsyApp.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>

using namespace tsy;
using namespace tsy::accounttest;
using testservice::Answer;

namespace
{

QString folder;

// The half-second wait gives the window time to draw. Example: folder "/tmp/shots" and name
// "settings-dark" give "/tmp/shots/settings-dark.png". Only the value 1 selects the whole-screen
// picture, and import's exit status is ignored.
void shoot(QWidget *window, const QString &name)
{
    QTest::qWait(500);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (qEnvironmentVariableIntValue("TSY_SCREENSHOT_ROOT") == 1)
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    else
        window->grab().save(file);
}

void shootSignIn(test::SignedOutApp &app, const QString &suffix)
{
    const QString email = QStringLiteral("shots%1@example.com").arg(suffix);
    // The account exists before the first picture, so the address step later leads to the password
    // step.
    service().model().createAccount(email, QStringLiteral("secret-pass1"));
    shoot(app.sheet->window(), QStringLiteral("onboarding") + suffix);

    test::tap(app.screen->emailButton());
    SheetEmailAuth *sheet = app.screen->emailSheet();
    // The results of these waits are discarded: the picture is taken even if a condition never
    // holds before its timeout.
    static_cast<void>(QTest::qWaitFor([&] { return sheet && sheet->isVisible(); }));
    QTest::keyClicks(sheet->emailField(), email);
    QTest::keyClick(sheet->emailField(), Qt::Key_Return);
    static_cast<void>(QTest::qWaitFor([&] { return sheet->passwordField()->hasFocus(); }, 10000));
    QTest::keyClicks(sheet->passwordField(), QStringLiteral("not-the-password"));
    QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
    // The wait ends once loading is over and the refusal toast is showing.
    static_cast<void>(QTest::qWaitFor(
        [&] { return !sheet->model()->isLoading() && !sheet->toastOverlay()->visibleBanners().isEmpty(); }, 10000));
    shoot(sheet, QStringLiteral("signin-failed-password") + suffix);
    sheet->reject();
    QTest::qWait(200);
    // Hiding the sign-in window keeps it out of later whole-screen pictures.
    app.sheet->window()->hide();
}

void shootSettings(const QString &suffix)
{
    // Each block below opens its own SettingsWindow, so the first is destroyed before the sign-out
    // scene starts.
    signInNewAccount();
    {
        SettingsWindow w;
        w.window()->resize(500, 800);
        // Scrolled to the end: the sign-out and deletion rows.
        for (QScrollArea *scroll : w.window()->findChildren<QScrollArea *>())
            scroll->ensureWidgetVisible(w.visible(QStringLiteral("deleteAccountButton")));
        shoot(w.window(), QStringLiteral("settings") + suffix);
        // A row reached by the keyboard: the application's focus ring shows it.
        w.visible(QStringLiteral("changeEmailButton"))->setFocus(Qt::TabFocusReason);
        shoot(w.window(), QStringLiteral("settings-focus") + suffix);
        click(w.visible(QStringLiteral("changeEmailButton")));
        auto *sheet = waitForDialog<SheetEmailChange>(w.window());
        // A missing sheet aborts the whole run, not just this scheme.
        if (!sheet)
            qFatal("no e-mail sheet");
        shoot(sheet, QStringLiteral("email-change") + suffix);
        QTest::keyClicks(sheet->emailField(), QStringLiteral("new") + suffix + QStringLiteral("@example.com"));
        QTest::keyClick(sheet->emailField(), Qt::Key_Return);
        static_cast<void>(
            QTest::qWaitFor([&] { return sheet->displayMode() == SheetEmailChange::DisplayMode::confirmCode; }, 10000));
        shoot(sheet, QStringLiteral("email-change-code") + suffix);
        sheet->reject();
        QTest::qWait(200);
    }
    {
        // The note belongs to the signed-in user and is marked unsynced, so the sign-out question
        // names waiting notes.
        const QString local = StorageUser().uid() + QStringLiteral("_shotunsync");
        insertNote(local, QStringLiteral("local"));
        markUnsynced(local);
        SettingsWindow w;
        w.window()->resize(500, 800);
        // Thirty seconds of patience keeps the sign-out waiting on the held sync while the
        // pictures are taken.
        w.screen()->model()->setDrainPatience(std::chrono::seconds(30));
        // The service holds the sync POST, and waitForHeld(1) returns once one request is held, so
        // a sync is running when sign-out is tapped.
        service().script("POST", QStringLiteral("/api/sync_notes"), Answer::model().held());
        syncNotesAsync(QStringLiteral("shots"));
        static_cast<void>(service().waitForHeld(1));
        click(w.visible(QStringLiteral("signOutButton")));
        auto *box = waitForDialog<QMessageBox>(w.window());
        shoot(w.window(), QStringLiteral("settings-signout-question") + suffix);
        click(box->findChild<QPushButton *>(QStringLiteral("confirmButton")));
        // The 300 ms pause lets the row switch to its signing-out state before the picture.
        QTest::qWait(300);
        // Scrolled to the end, where the sign-out row is.
        for (QScrollArea *scroll : w.window()->findChildren<QScrollArea *>())
            scroll->ensureWidgetVisible(w.visible(QStringLiteral("deleteAccountButton")));
        shoot(w.window(), QStringLiteral("settings-signing-out") + suffix);
        // Releasing everything lets the sync and the sign-out finish, and the wait ends at the
        // window's first quit.
        service().releaseAll();
        static_cast<void>(QTest::qWaitFor([&] { return w.quitCalls() == 1; }, 10000));
    }
    // Resetting the state lets the next scheme start from a fresh account.
    resetState();
}

} // namespace

int main(int argc, char *argv[])
{
    test::isolateUserFolders();
    QApplication application(argc, argv);
    setUpProcess("account_screenshots");
    // mkpath also creates any missing parent folders.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QDir().mkpath(folder);
    test::Browser browser;
    test::startApplicationServices(browser);

    // Each scheme gets a fresh signed-out app, and the scheme is set after the sheet is already
    // up; the suffix gives names such as "onboarding-dark".
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString suffix = scheme == ColorScheme::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        test::SignedOutApp app;
        if (!app.open())
            qFatal("the sign-in screen did not open");
        app.app->appearance().setSystemScheme(scheme);
        shootSignIn(app, suffix);
        shootSettings(suffix);
    }
    // The exit status is always 0; a failure stops the run only through qFatal.
    return 0;
}
