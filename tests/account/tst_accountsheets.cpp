/*
 * Drives the settings screen's password-change and e-mail-change sheets with keys and clicks
 * against the scripted test service. Each test signs in a new account, opens a SettingsWindow, and
 * opens a sheet through its button with openPassSheet or openEmailSheet. It then checks the
 * requests sent, which surface shows each toast, the focus order, and what stays typed after a
 * failure. A failure is scripted per path through scriptFailure before the submit. Held answers
 * let a test act while a request is still pending.
 */
#include "AccountTestSupport.h"
#include "TestEnv.h"
#include "account/SettingsScreen.h"
#include "account/SheetEmailChange.h"
#include "account/SheetPassChange.h"
#include "api/Reachability.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/StorageUser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

using namespace tsy;
using namespace tsy::accounttest;
using testservice::Answer;

namespace
{
// The endpoints the sheets post to; tests count and inspect recorded requests by these exact
// paths.
const QString passPath = QStringLiteral("/auth/email/change-password");
const QString changeEmailPath = QStringLiteral("/auth/email/change-email");
const QString setEmailPath = QStringLiteral("/auth/email/set-email");
const QString profilePath = QStringLiteral("/api/get_profile");
// The toast for any code the sheets do not map, for a bare 500, and for e-mail codes refused
// before sending.
const QString serverError = QStringLiteral("😔 Server error. Please try later. Sorry");

// A 400 JSON body whose error_code alone picks the sheet's toast; the message text is not what the
// tests compare.
Answer errorCode(int code)
{
    return Answer::json(400, QJsonObject{{"error_code", code}, {"error_message", "refused"}});
}

// How a scripted failure is made: an HTTP status with an error code, a bare
// status, or no network at all.
void scriptFailure(const QByteArray &method, const QString &path, int status, int code)
{
    // A negative status means no network: the service URL points at loopback port 1 and
    // reachability is forced off, so the request cannot reach the scripted service.
    if (status < 0) {
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
        setReachabilityOverride(false);
    } else if (code > 0) {
        // A positive code scripts a JSON refusal carrying that code, as in the 400 rows.
        service().script(method, path, errorCode(code));
    } else {
        // Code 0 scripts the bare status with an empty object, as in the 401 and 500 rows.
        service().script(method, path, Answer::json(status, QByteArray("{}")));
    }
}

// Invalid or non-object JSON yields an empty object, so later value() lookups give empty strings
// or zero instead of failing.
QJsonObject bodyOf(const testservice::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}
} // namespace

// The private slots are the Qt Test cases, run in declaration order; the two open helpers are
// ordinary members, not tests.
class TestAccountSheets : public QObject
{
    Q_OBJECT

    SheetPassChange *openPassSheet(SettingsWindow &w)
    {
        // Clicks the settings button, then waits for the dialog to appear over the settings
        // window.
        click(w.visible(QStringLiteral("changePasswordButton")));
        return waitForDialog<SheetPassChange>(w.window());
    }
    SheetEmailChange *openEmailSheet(SettingsWindow &w)
    {
        click(w.visible(QStringLiteral("changeEmailButton")));
        return waitForDialog<SheetEmailChange>(w.window());
    }

  private Q_SLOTS:
    // init and cleanup both call resetState, so a data row does not start from the scripted
    // answers or failures of the row before.
    void initTestCase() { setUpProcess("tst_accountsheets"); }
    void init() { resetState(); }
    void cleanup() { resetState(); }

    // The current password against the service: a success closes the sheet
    // and the settings screen says so; the new password then signs in.
    void passwordChanged()
    {
        const Account account = signInNewAccount();
        SettingsWindow w;
        SheetPassChange *sheet = openPassSheet(w);
        QVERIFY(sheet);
        // QTRY, because the focus lands on the field only after the sheet is shown.
        QTRY_VERIFY(sheet->passCurrentField()->hasFocus());
        // Both fields are masked.
        QCOMPARE(sheet->passCurrentField()->echoMode(), QLineEdit::Password);
        QCOMPARE(sheet->passNewField()->echoMode(), QLineEdit::Password);

        QTest::keyClicks(sheet->passCurrentField(), account.password);
        // Tab moves the keys on, and the next typing goes to whatever has focus; the comparison
        // after it proves that this is the new-password field.
        QTest::keyClick(sheet->passCurrentField(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("brand-new7"));
        QCOMPARE(sheet->passNewField()->text(), QStringLiteral("brand-new7"));
        // Return in the last field changes (it is the sheet's default action).
        QPointer<SheetPassChange> guard(sheet);
        QTest::keyClick(sheet->passNewField(), Qt::Key_Return);
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_COMPARE(w.toastTitles(), QStringList{QStringLiteral("✅ Password changed successfully")});
        // Exactly one request, so the Return key did not submit twice.
        QCOMPARE(service().requests(passPath).size(), 1);
        const QJsonObject body = bodyOf(service().requests(passPath).first());
        QCOMPARE(body.value("pass_old").toString(), account.password);
        QCOMPARE(body.value("pass_new").toString(), QStringLiteral("brand-new7"));
        // The success toast hides on a click.
        click(w.screen()->toasts()->visibleBanners().first());
        QCOMPARE(w.toastTitles(), QStringList());
    }

    // Each failure shows its toast in the sheet, which stays open with both texts.
    void passwordFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toast");
        // Status -1 takes scriptFailure's no-network branch; code 0 is unused there.
        QTest::newRow("no internet") << -1 << 0 << QStringLiteral("Check Internet Connection");
        QTest::newRow("401") << 401 << 0 << QStringLiteral("User is not authorized");
        QTest::newRow("invalid input") << 400 << 8 << QStringLiteral("😔 Invalid input data");
        QTest::newRow("pass is wrong") << 400 << 19 << QStringLiteral("Pass is wrong (6-20 characters)");
        QTest::newRow("not the sign-in method")
            << 400 << 22 << QStringLiteral("You are using not email as login method");
        QTest::newRow("not confirmed") << 400 << 23 << QStringLiteral("Email is not confirmed");
        // Status 0 scripts nothing, so the service's model itself compares "not-mine" with the
        // account's real password and refuses it.
        QTest::newRow("current wrong (the service's own check)")
            << 0 << 0 << QStringLiteral("Current password is wrong");
        // Code 99 has no mapping and falls back to the generic server toast, the same as the 500
        // row.
        QTest::newRow("unknown code") << 400 << 99 << serverError;
        QTest::newRow("500") << 500 << 0 << serverError;
    }
    void passwordFailures()
    {
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, toast);
        signInNewAccount();
        SettingsWindow w;
        SheetPassChange *sheet = openPassSheet(w);
        QVERIFY(sheet);
        // Scripted only after the sheet is open, so opening it is not affected by the failure.
        if (status != 0)
            scriptFailure("POST", passPath, status, code);
        sheet->passCurrentField()->setText(QStringLiteral("not-mine"));
        sheet->passNewField()->setText(QStringLiteral("other-pass"));
        click(sheet->changeButton());
        // The toast is over the sheet, not the settings screen, which the check for an empty
        // settings list below confirms.
        QTRY_COMPARE(toastTitlesOver(sheet), QStringList{toast});
        QVERIFY(sheet->isVisible());
        // QTRY, because the button goes back from "Loading..." only once the answer is handled.
        QTRY_COMPARE(sheet->changeButton()->text(), QStringLiteral("Change"));
        QCOMPARE(sheet->passCurrentField()->text(), QStringLiteral("not-mine"));
        QCOMPARE(sheet->passNewField()->text(), QStringLiteral("other-pass"));
        QCOMPARE(w.toastTitles(), QStringList());
        // The sheet's toasts hide on a click.
        click(sheet->toasts()->visibleBanners().first());
        QCOMPARE(toastTitlesOver(sheet), QStringList());
    }

    // One request while "Loading..."; Escape closes the sheet meanwhile and
    // the late success still reaches the settings screen.
    void passwordWhileLoading()
    {
        const Account account = signInNewAccount();
        SettingsWindow w;
        SheetPassChange *sheet = openPassSheet(w);
        // A held answer keeps the request pending until releaseAll; model() means the service's
        // model handles it once it is released.
        service().script("POST", passPath, Answer::model().held());
        sheet->passCurrentField()->setText(account.password);
        sheet->passNewField()->setText(QStringLiteral("second-pass"));
        click(sheet->changeButton());
        QCOMPARE(sheet->changeButton()->text(), QStringLiteral("Loading..."));
        QVERIFY(!sheet->changeButton()->isEnabled());
        // Calling the action directly while loading must send nothing; the count of one request at
        // the end proves it.
        sheet->changePassword();
        // Blocks until the single request is actually held, so Escape happens while it is pending.
        QVERIFY(service().waitForHeld(1));
        QPointer<SheetPassChange> guard(sheet);
        // Escape closes the sheet before the answer arrives; the success toast must still appear
        // on the settings screen after the release.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
        service().releaseAll();
        QTRY_COMPARE(w.toastTitles(), QStringList{QStringLiteral("✅ Password changed successfully")});
        QCOMPARE(service().requests(passPath).size(), 1);
    }

    // Both steps against the service; the row shows the new address after
    // the profile refresh.
    void emailChanged()
    {
        const Account account = signInNewAccount();
        SettingsWindow w;
        SheetEmailChange *sheet = openEmailSheet(w);
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->emailField()->hasFocus());
        // The prefix makes an address different from the current one, so the first step treats it
        // as a new address.
        const QString newEmail = QStringLiteral("moved-") + account.email;
        QTest::keyClicks(sheet->emailField(), newEmail);
        // In the first step there is nothing to go back to, so Back is hidden.
        QVERIFY(!sheet->backButton()->isVisible());
        click(sheet->continueButton());
        QTRY_COMPARE(sheet->displayMode(), SheetEmailChange::DisplayMode::confirmCode);
        QVERIFY(!sheet->emailField()->isVisible());
        QVERIFY(sheet->backButton()->isVisible());
        QTRY_VERIFY(sheet->codeField()->hasFocus());

        // The code the service's model issued for the new address; a value above zero shows one
        // was mailed.
        const qint64 code = service().model().verificationCode(newEmail);
        QVERIFY(code > 0);
        QTest::keyClicks(sheet->codeField(), QString::number(code));
        QPointer<SheetEmailChange> guard(sheet);
        click(sheet->continueButton());
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_COMPARE(w.toastTitles(), QStringList{QStringLiteral("✅ Email changed successfully")});
        // The row's label changes only after the profile refresh, so the test waits for that
        // request before comparing.
        QVERIFY(service().waitForRequests(profilePath, 1));
        QTRY_COMPARE(w.visible<QAbstractButton>(QStringLiteral("changeEmailButton"))->text(),
                     QStringLiteral("Change Email (%1)").arg(newEmail));
        QCOMPARE(service().model().account(account.userId)->email, newEmail);
        const QJsonObject body = bodyOf(service().requests(setEmailPath).first());
        QCOMPARE(body.value("email").toString(), newEmail);
        // The code is sent as a JSON number, so it is compared as an integer with the qint64.
        QCOMPARE(body.value("code").toInteger(), code);
    }

    void emailFailures_data()
    {
        // secondStep chooses which request fails, set-email after the code or change-email before
        // it; typedCode is only used in the second step.
        QTest::addColumn<bool>("secondStep");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("typedCode");
        QTest::addColumn<QString>("toast");
        // Any six digits serve, since the second-step rows script the refusal or send nothing at
        // all.
        const QString c = QStringLiteral("123456");
        QTest::newRow("1: no internet") << false << -1 << 0 << c << QStringLiteral("Check Internet Connection");
        QTest::newRow("1: 401") << false << 401 << 0 << c << QStringLiteral("User is not authorized");
        QTest::newRow("1: wrong format") << false << 400 << 25 << c << QStringLiteral("This email has wrong format");
        QTest::newRow("1: used") << false << 400 << 26 << c << QStringLiteral("This email is already in use");
        QTest::newRow("1: limit") << false << 400 << 27 << c << QStringLiteral("Email limit exceeded");
        QTest::newRow("1: current") << false << 400 << 29 << c << QStringLiteral("Email is current");
        // Code 8 in this sheet's first step has no mapping, unlike the password sheet's "Invalid
        // input data".
        QTest::newRow("1: invalid input") << false << 400 << 8 << c << serverError;
        QTest::newRow("2: code wrong") << true << 400 << 16 << c << QStringLiteral("Verification Code is wrong");
        QTest::newRow("2: rate limit") << true << 400 << 17 << c << QStringLiteral("Verification Code rate limit");
        QTest::newRow("2: too old") << true << 400 << 18 << c << QStringLiteral("Verification Code too old");
        QTest::newRow("2: e-mail or code") << true << 400 << 28 << c << QStringLiteral("Email or code is wrong");
        // Code 29 is mapped only for the first step, so in the second step it falls back to the
        // generic toast.
        QTest::newRow("2: current is a first-step case") << true << 400 << 29 << c << serverError;
        // Status 0 scripts nothing: a non-numeric or empty code is refused before any set-email
        // request, as the zero count checks.
        QTest::newRow("2: not a number, nothing sent") << true << 0 << 0 << QStringLiteral("12a") << serverError;
        QTest::newRow("2: empty, nothing sent") << true << 0 << 0 << QString() << serverError;
    }
    void emailFailures()
    {
        QFETCH(bool, secondStep);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, typedCode);
        QFETCH(QString, toast);
        const Account account = signInNewAccount();
        SettingsWindow w;
        SheetEmailChange *sheet = openEmailSheet(w);
        const QString newEmail = QStringLiteral("next-") + account.email;
        sheet->emailField()->setText(newEmail);
        // The real change-email call brings the sheet to the code step, so only the second request
        // meets the scripted failure.
        if (secondStep) {
            click(sheet->continueButton());
            QTRY_COMPARE(sheet->displayMode(), SheetEmailChange::DisplayMode::confirmCode);
            sheet->codeField()->setText(typedCode);
        }
        const QString path = secondStep ? setEmailPath : changeEmailPath;
        if (status != 0)
            scriptFailure("POST", path, status, code);
        click(sheet->continueButton());
        QTRY_COMPARE(toastTitlesOver(sheet), QStringList{toast});
        QTRY_COMPARE(sheet->continueButton()->text(), QStringLiteral("Continue"));
        // A failure never moves the sheet to another step, and the e-mail text is kept in both.
        QCOMPARE(sheet->displayMode(),
                 secondStep ? SheetEmailChange::DisplayMode::confirmCode : SheetEmailChange::DisplayMode::newEmail);
        QCOMPARE(sheet->emailField()->text(), newEmail);
        if (status == 0)
            QCOMPARE(service().requests(setEmailPath).size(), 0);
        QCOMPARE(w.toastTitles(), QStringList());
    }

    // "Back" keeps both texts; the code typed before is still there after
    // the first step succeeds again. Two quick presses send one request.
    void emailBackKeepsTexts()
    {
        const Account account = signInNewAccount();
        SettingsWindow w;
        SheetEmailChange *sheet = openEmailSheet(w);
        const QString newEmail = QStringLiteral("back-") + account.email;
        sheet->emailField()->setText(newEmail);
        // Two clicks while the first request is held; the count of one change-email request proves
        // the second click sent nothing.
        service().script("POST", changeEmailPath, Answer::model().held());
        click(sheet->continueButton());
        click(sheet->continueButton());
        QVERIFY(service().waitForHeld(1));
        service().releaseAll();
        QTRY_COMPARE(sheet->displayMode(), SheetEmailChange::DisplayMode::confirmCode);
        QCOMPARE(service().requests(changeEmailPath).size(), 1);
        // A code typed before Back must survive Back and a repeated first step.
        sheet->codeField()->setText(QStringLiteral("4242"));
        click(sheet->backButton());
        QCOMPARE(sheet->displayMode(), SheetEmailChange::DisplayMode::newEmail);
        QVERIFY(sheet->emailField()->isVisible());
        QCOMPARE(sheet->emailField()->text(), newEmail);
        // Continue sends change-email again, now unscripted, and returns to the code step with
        // "4242" still in the field.
        click(sheet->continueButton());
        QTRY_COMPARE(sheet->displayMode(), SheetEmailChange::DisplayMode::confirmCode);
        QCOMPARE(sheet->codeField()->text(), QStringLiteral("4242"));
    }

    // Keys in the password sheet: Return in the current password moves on,
    // Return in the new one changes; Tab goes to "Change" before "Close"; a
    // refused current password gets the keys back, selected.
    void passwordSheetKeys()
    {
        const Account account = signInNewAccount();
        SettingsWindow w;
        SheetPassChange *sheet = openPassSheet(w);
        QVERIFY(sheet);
        // The casts give QCOMPARE two values of the same pointer type.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->passCurrentField()));
        // Change is the default button, yet Return in the current-password field only moves on and
        // sends nothing, as the empty request list shows.
        QVERIFY(sheet->changeButton()->isDefault());
        QTest::keyClicks(sheet->passCurrentField(), QStringLiteral("not-mine"));
        QTest::keyClick(sheet->passCurrentField(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->passNewField()));
        QVERIFY(service().requests(passPath).isEmpty());
        QTest::keyClick(sheet->passNewField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->changeButton()));
        QTest::keyClick(sheet->changeButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->closeButton()));

        // Focus goes back to the new-password field so that Return there submits with the wrong
        // current password.
        sheet->passNewField()->setFocus();
        QTest::keyClicks(sheet->passNewField(), QStringLiteral("second-pass"));
        QTest::keyClick(sheet->passNewField(), Qt::Key_Return);
        QTRY_COMPARE(toastTitlesOver(sheet), QStringList{QStringLiteral("Current password is wrong")});
        QTRY_COMPARE(sheet->changeButton()->text(), QStringLiteral("Change"));
        QCOMPARE(service().requests(passPath).size(), 1);
        // After the refusal the keys return to the current-password field with its text selected,
        // so the next typing replaces "not-mine".
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->passCurrentField()));
        QCOMPARE(sheet->passCurrentField()->selectedText(), QStringLiteral("not-mine"));
        // The Close button's rectangle in sheet coordinates; no visible banner may overlap it, so
        // Close stays clickable.
        const QRect close(sheet->closeButton()->mapTo(sheet, QPoint(0, 0)), sheet->closeButton()->size());
        for (const ToastBanner *banner : sheet->toasts()->visibleBanners())
            QVERIFY(!QRect(banner->mapTo(sheet, QPoint(0, 0)), banner->size()).intersects(close));

        // Typing over the selection leaves only the real password; Return then moves on and the
        // second Return submits.
        QTest::keyClicks(sheet->passCurrentField(), account.password);
        QTest::keyClick(sheet->passCurrentField(), Qt::Key_Return);
        QTest::keyClick(sheet->passNewField(), Qt::Key_Return);
        QTRY_COMPARE(w.toastTitles(), QStringList{QStringLiteral("✅ Password changed successfully")});
    }

    // The e-mail sheet shows each step's field whole; Return continues from
    // it, and a refused code gets the keys back.
    void emailSheetFieldsAndKeys()
    {
        const Account account = signInNewAccount();
        SettingsWindow w;
        SheetEmailChange *sheet = openEmailSheet(w);
        QVERIFY(sheet);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->emailField()));
        QVERIFY(sheet->continueButton()->isDefault());
        // The size hint's height is the height of a whole field; a smaller height would mean the
        // layout clips it.
        const int whole = sheet->emailField()->sizeHint().height();
        QVERIFY(sheet->emailField()->height() >= whole);
        // The field's bottom lies above Continue's top, so the two do not overlap.
        QVERIFY(sheet->emailField()->geometry().bottom() < sheet->continueButton()->mapTo(sheet, QPoint(0, 0)).y());
        QTest::keyClick(sheet->emailField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->continueButton()));
        QTest::keyClick(sheet->continueButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->closeButton()));

        const QString newEmail = QStringLiteral("keys-") + account.email;
        sheet->emailField()->setFocus();
        QTest::keyClicks(sheet->emailField(), newEmail);
        QTest::keyClick(sheet->emailField(), Qt::Key_Return);
        QTRY_COMPARE(sheet->displayMode(), SheetEmailChange::DisplayMode::confirmCode);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->codeField()));
        // The code field is held to the same whole height as the e-mail field.
        QVERIFY(sheet->codeField()->height() >= whole);
        // From the code: "Continue", then "Back", then "Close".
        QTest::keyClick(sheet->codeField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->continueButton()));
        QTest::keyClick(sheet->continueButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->backButton()));
        QTest::keyClick(sheet->backButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->closeButton()));

        // code + 1 always differs from the issued code, so the service refuses it with the
        // wrong-code toast.
        const qint64 code = service().model().verificationCode(newEmail);
        sheet->codeField()->setFocus();
        QTest::keyClicks(sheet->codeField(), QString::number(code + 1));
        QTest::keyClick(sheet->codeField(), Qt::Key_Return);
        QTRY_COMPARE(toastTitlesOver(sheet), QStringList{QStringLiteral("Verification Code is wrong")});
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->codeField()));
        // The refused code is selected, so the correct code typed next replaces it instead of
        // being appended.
        QCOMPARE(sheet->codeField()->selectedText(), QString::number(code + 1));
        QTest::keyClicks(sheet->codeField(), QString::number(code));
        QPointer<SheetEmailChange> guard(sheet);
        QTest::keyClick(sheet->codeField(), Qt::Key_Return);
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_COMPARE(w.toastTitles(), QStringList{QStringLiteral("✅ Email changed successfully")});
    }
};

// Along with the moc include after it, which the Q_OBJECT class declared in this source file
// needs, this builds the test's entry point.
TSY_TEST_MAIN(TestAccountSheets)
#include "tst_accountsheets.moc"
