// The e-mail sign-in, sign-up and restore sheet, driven from the sign-in
// screen with keys and clicks against the loopback service: every step
// change, each failure's toast, the loading guard, and a sign-in that ends
// with the account's notes in the store and the gateway connected.
#include "AccountTestSupport.h"
#include "SignInTestSupport.h"
#include "TestEnv.h"
#include "TestStore.h"
#include "account/AccountSwitchQuestion.h"
#include "account/OnBoarding.h"
#include "account/SheetEmailAuth.h"
#include "api/AuthServices.h"
#include "app/GlobalViewModels.h"
#include "app/RootViews.h"
#include "app/TsyApp.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace tsy;
using Mode = SheetEmailAuthModel::DisplayMode;
using testservice::Answer;
using tsy::accounttest::noteRecord;
using tsy::accounttest::storedTitles;
using tsy::test::service;

namespace
{

const QString password = QStringLiteral("secret-pass1");

QJsonObject lastBody(const QString &path)
{
    const auto requests = service().requests(path);
    return requests.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(requests.last().body).object();
}

Answer errorAnswer(int status, int code)
{
    return Answer::json(status, QJsonObject{{"error_code", code}, {"error_message", "scripted"}});
}

// A fresh address for each case, so the service sees a new user.
QString freshEmail()
{
    static int counter = 0;
    return QStringLiteral("user%1.%2@example.com").arg(++counter).arg(QCoreApplication::applicationPid());
}

// The sign-in screen with the e-mail sheet opened by its button.
struct EmailSheetFixture {
    test::SignedOutApp app;
    QPointer<SheetEmailAuth> sheet;

    bool open()
    {
        if (!app.open())
            return false;
        test::tap(app.screen->emailButton());
        sheet = app.screen->emailSheet();
        return sheet && QTest::qWaitFor([this] { return sheet->isVisible(); });
    }
    Mode mode() const { return sheet->model()->displayMode(); }
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // Continue, then waits until the request is answered.
    bool pressContinue()
    {
        test::tap(sheet->continueButton());
        return QTest::qWaitFor([this] { return !sheet || !sheet->model()->isLoading(); }, 10000);
    }
    QStringList toasts() const { return test::toastTitles(sheet->toastOverlay()); }
    // What the user sees of the step.
    QString shownFields() const
    {
        QStringList shown;
        for (QLineEdit *field :
             {sheet->emailField(), sheet->passwordField(), sheet->codeField(), sheet->newPasswordField()})
            if (field->isVisible())
                shown << field->accessibleName();
        return shown.join(QLatin1Char(','));
    }
};

// The question a sign-in asks before it drops another account's unsynced notes.
QMessageBox *waitForAccountSwitchAlert()
{
    QMessageBox *found = nullptr;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::allWidgets())
                if (widget->objectName() == QLatin1String(accountSwitchAlertName) && widget->isVisible())
                    found = qobject_cast<QMessageBox *>(widget);
            return found != nullptr;
        },
        10000));
    return found;
}

// Signs in as `email` through the service, as an earlier run of the program
// did, off the main thread (a sign-in may ask a question there).
bool signInThroughService(const QString &email)
{
    std::atomic<int> done{0};
    PackedResult result = 0xffff;
    authEmailSignIn(email, password, [&](PackedResult r) {
        result = r;
        done = 1;
    });
    return QTest::qWaitFor([&] { return done.load() == 1; }, 20000) && result == packedSuccess;
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Every text the sheet's fields take while it lives, by field: each change
// of a field's text is what it tells accessibility clients.
struct FieldTexts {
    QList<QPair<QLineEdit *, QString>> changes;
    explicit FieldTexts(QWidget *sheet)
    {
        for (QLineEdit *field : sheet->findChildren<QLineEdit *>())
            connections << QObject::connect(field, &QLineEdit::textChanged, [this, field](const QString &text) {
                changes.append({field, text});
            });
    }
    ~FieldTexts()
    {
        for (const QMetaObject::Connection &connection : std::as_const(connections))
            QObject::disconnect(connection);
    }
    QList<QMetaObject::Connection> connections;
};

} // namespace

class TestEmailAuth : public QObject
{
    Q_OBJECT
    test::Browser *browser = nullptr;

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_emailauth"));
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=true"));
        browser = new test::Browser;
        test::startApplicationServices(*browser);
    }
    void init()
    {
        service().clearRequests();
        service().clearScripts();
    }

    void signInClosesTheScreenWithTheAccountsNotes()
    {
        const QString email = freshEmail();
        const auto account = service().model().createAccount(email, password);
        QVERIFY(service().model().putNote(account.userId, noteRecord(account.userId + "_welcome0001", "Welcome")));
        QVERIFY(service().model().putNote(account.userId, noteRecord(account.userId + "_ideas00001", "Ideas")));
        const int gatewaysBefore = service().gatewayConnections().size();

        test::LogCapture log;
        EmailSheetFixture f;
        QVERIFY(f.open());
        QCOMPARE(f.sheet->titleLabel()->text(), QStringLiteral("Continue With Email"));
        QCOMPARE(f.shownFields(), QStringLiteral("Email"));
        QVERIFY(f.sheet->restoreButton()->isVisible());
        QVERIFY(!f.sheet->backButton()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.sheet->emailField()));
        QTest::keyClicks(f.sheet->emailField(), email);
        QVERIFY(f.pressContinue());
        QCOMPARE(lastBody("/auth/email/pre-signin"), (QJsonObject{{"email", email}}));
        QCOMPARE(f.mode(), Mode::signin);
        QCOMPARE(f.shownFields(), QStringLiteral("Password"));
        QCOMPARE(f.sheet->passwordField()->echoMode(), QLineEdit::Password);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.sheet->passwordField()));

        QTest::keyClicks(f.sheet->passwordField(), password);
        test::tap(f.sheet->continueButton());
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 10000);
        QCOMPARE(lastBody("/auth/email/signin"), (QJsonObject{{"email", email}, {"pass", password}}));

        // The sign-in screen is gone, the account's notes are in the store
        // and the gateway is open with the new token.
        QTRY_VERIFY(!f.app.storage->signInSheet());
        QCOMPARE(service().model().sessionUser(StorageUser().appToken()), account.userId);
        QCOMPARE(storedTitles(), (QStringList{"Ideas", "Welcome"}));
        QVERIFY(service().waitForGatewayConnections(gatewaysBefore + 1, 10000));
        QCOMPARE(service().gatewayConnections().last().token, StorageUser().appToken());
        QVERIFY(log.contains(QStringLiteral("WS: ServiceAuthEmail -> connect")));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
    }

    // Signing in on a full disk: the first sync cannot store the account's
    // notes, and the sheet says the disk is full, not that the service failed.
    void signInOnAFullDiskSaysSo()
    {
        const QString email = freshEmail();
        const auto account = service().model().createAccount(email, password);
        for (int i = 0; i < 50; ++i)
            QVERIFY(service().model().putNote(
                account.userId, noteRecord(account.userId + QStringLiteral("_full%1").arg(i, 6, 10, QLatin1Char('0')),
                                           QString(3000, u'x'))));
        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), email);
        QVERIFY(f.pressContinue());
        f.type(f.sheet->passwordField(), password);
        QVERIFY(capStoreGrowth(true));
        const bool answered = f.pressContinue();
        QVERIFY(capStoreGrowth(false));
        QVERIFY(answered);
        QVERIFY(f.sheet);
        QTRY_COMPARE(f.toasts(),
                     QStringList{QStringLiteral("😔 This computer's disk is full. Free some space and try again")});
    }

    void signUpWithTheMailedCode()
    {
        const QString email = freshEmail();
        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), email);
        QVERIFY(f.pressContinue());
        QCOMPARE(f.mode(), Mode::signup);
        QCOMPARE(f.shownFields(), QStringLiteral("Verification code,New password"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.sheet->codeField()));
        const qint64 code = service().model().verificationCode(email);
        QVERIFY(code > 0);

        // Back keeps what was typed; the service's "signup" shows it again.
        QTest::keyClicks(f.sheet->codeField(), QString::number(code));
        f.type(f.sheet->newPasswordField(), password);
        test::tap(f.sheet->backButton());
        QCOMPARE(f.mode(), Mode::presignin);
        QCOMPARE(f.shownFields(), QStringLiteral("Email"));
        QCOMPARE(f.sheet->emailField()->text(), email);
        QVERIFY(f.pressContinue());
        QCOMPARE(f.mode(), Mode::signup);
        QCOMPARE(f.sheet->codeField()->text(), QString::number(code));
        QCOMPARE(f.sheet->newPasswordField()->text(), password);

        // Each pre-sign-in mails a new code.
        const qint64 newCode = service().model().verificationCode(email);
        f.sheet->codeField()->clear();
        f.type(f.sheet->codeField(), QString::number(newCode));
        test::tap(f.sheet->continueButton());
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 10000);
        QCOMPARE(lastBody("/auth/email/set-password"),
                 (QJsonObject{{"email", email}, {"pass", password}, {"code", newCode}}));
        QVERIFY(service().model().accountByEmail(email)->hasPassword);
        QTRY_VERIFY(!f.app.storage->signInSheet());
    }

    // A step reached by "Restore Password" or "Back" gives its first field the
    // keys: the button pressed is hidden with the step, and what the user
    // types next goes into the address, never to "Close".
    void aNewStepFocusesItsFirstField()
    {
        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), QStringLiteral("me@"));
        f.sheet->restoreButton()->setFocus();
        QTest::keyClick(f.sheet->restoreButton(), Qt::Key_Space);
        QCOMPARE(f.mode(), Mode::restorePassword);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.sheet->emailField()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("example.com"));
        QCOMPARE(f.sheet->emailField()->text(), QStringLiteral("me@example.com"));

        f.sheet->backButton()->setFocus();
        QTest::keyClick(f.sheet->backButton(), Qt::Key_Space);
        QCOMPARE(f.mode(), Mode::presignin);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.sheet->emailField()));
        QVERIFY(f.sheet->isVisible());
    }

    // A password typed into "Password" stays in that field (which tells
    // accessibility clients of its own text as Qt's fields do): no other
    // widget of the sheet gets a copy, which, hidden or not, would tell every
    // client on the accessibility bus. A later step with a password field
    // takes it from the sheet's model.
    void thePasswordStaysInItsField()
    {
        const QString email = freshEmail();
        service().model().createAccount(email, password);
        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), email);
        QVERIFY(f.pressContinue());
        QCOMPARE(f.mode(), Mode::signin);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(f.sheet->passwordField()));

        const QString typed = QStringLiteral("Zq9#xWv7");
        int ownChanges = 0;
        {
            FieldTexts texts(f.sheet);
            QTest::keyClicks(f.sheet->passwordField(), typed);
            for (const auto &[field, text] : std::as_const(texts.changes)) {
                if (field == f.sheet->passwordField()) {
                    ++ownChanges;
                    continue;
                }
                QVERIFY2(!text.contains(typed.left(2)), qPrintable(field->accessibleName()));
            }
        }
        QCOMPARE(ownChanges, typed.size());
        for (QLabel *label : f.sheet->findChildren<QLabel *>())
            QVERIFY(!label->text().contains(typed.left(2)));
        QCOMPARE(f.sheet->newPasswordField()->text(), QString());
        QCOMPARE(f.sheet->model()->pass(), typed);

        // Back and on to a new password: the step's field shows the one password.
        test::tap(f.sheet->backButton());
        test::tap(f.sheet->restoreButton());
        QVERIFY(f.pressContinue());
        QCOMPARE(f.mode(), Mode::restorePasswordSetNewPass);
        QCOMPARE(f.sheet->newPasswordField()->text(), typed);
    }

    void restoreSetsANewPassword()
    {
        const QString email = freshEmail();
        service().model().createAccount(email, QStringLiteral("forgotten-1"));
        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), email);
        test::tap(f.sheet->restoreButton());
        QCOMPARE(f.mode(), Mode::restorePassword);
        QCOMPARE(f.sheet->titleLabel()->text(), QStringLiteral("Restore Password"));
        QCOMPARE(f.shownFields(), QStringLiteral("Email"));
        QCOMPARE(f.sheet->emailField()->text(), email);
        QVERIFY(f.pressContinue());
        QCOMPARE(lastBody("/auth/email/restore-password"), (QJsonObject{{"email", email}}));
        QCOMPARE(f.mode(), Mode::restorePasswordSetNewPass);
        QCOMPARE(f.sheet->titleLabel()->text(), QStringLiteral("Restore Password"));
        QCOMPARE(f.shownFields(), QStringLiteral("Verification code,New password"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.sheet->codeField()));

        const qint64 code = service().model().verificationCode(email);
        QTest::keyClicks(f.sheet->codeField(), QString::number(code));
        f.type(f.sheet->newPasswordField(), password);
        test::tap(f.sheet->continueButton());
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 10000);
        QCOMPARE(lastBody("/auth/email/set-password"),
                 (QJsonObject{{"email", email}, {"pass", password}, {"code", code}}));
        QVERIFY(!StorageUser().appToken().isEmpty());
    }

    void failureShowsOneToastAndKeepsTheStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("path"); // empty: nothing scripted
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("logTag");
        const QString server = QStringLiteral("😔 Server error. Please try later. Sorry");
        const QString pre = QStringLiteral("/auth/email/pre-signin");
        const QString signIn = QStringLiteral("/auth/email/signin");
        const QString setPass = QStringLiteral("/auth/email/set-password");
        const QString restore = QStringLiteral("/auth/email/restore-password");
        QTest::newRow("pre-signin: Google account")
            << "presignin" << pre << 400 << 15 << "This email is already in use by another signin method"
            << "EmailPreSignIn";
        QTest::newRow("pre-signin: wrong format") << "presignin" << pre << 400 << 25 << "This email has wrong format"
                                                  << "EmailPreSignIn";
        QTest::newRow("pre-signin: invalid input") << "presignin" << pre << 400 << 8 << server << "EmailPreSignIn";
        QTest::newRow("pre-signin: 500") << "presignin" << pre << 500 << 0 << server << "EmailPreSignIn";
        QTest::newRow("sign-in: e-mail or pass") << "signin" << signIn << 400 << 20 << "Email or pass is wrong"
                                                 << "EmailSignIn";
        QTest::newRow("sign-in: pass") << "signin" << signIn << 400 << 19 << "Pass is wrong (6-20 characters)"
                                       << "EmailSignIn";
        QTest::newRow("sign-in: unknown code") << "signin" << signIn << 400 << 16 << server << "EmailSignIn";
        QTest::newRow("sign-up: code wrong") << "signup" << setPass << 400 << 16 << "Verification Code is wrong"
                                             << "EmailSetPassword";
        QTest::newRow("sign-up: rate limit") << "signup" << setPass << 400 << 17 << "Verification Code rate limit"
                                             << "EmailSetPassword";
        QTest::newRow("sign-up: too old") << "signup" << setPass << 400 << 18 << "Verification Code too old"
                                          << "EmailSetPassword";
        QTest::newRow("restore: no such user")
            << "restorePassword" << restore << 400 << 21 << "There is no user with this email"
            << "EmailRestorePasswordFromUI";
        QTest::newRow("restore: Google account")
            << "restorePassword" << restore << 400 << 22 << "This email is already in use by another signin method"
            << "EmailRestorePasswordFromUI";
        QTest::newRow("new password: pass")
            << "restorePasswordSetNewPass" << setPass << 400 << 19 << "Pass is wrong (6-20 characters)"
            << "EmailSetNewPassword";
        QTest::newRow("new password: code not a number")
            << "restorePasswordSetNewPass" << QString() << 0 << 0 << server << "EmailSetNewPassword";
    }
    void failureShowsOneToastAndKeepsTheStep()
    {
        QFETCH(QString, step);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, errorCode);
        QFETCH(QString, toast);
        QFETCH(QString, logTag);
        const QString email = freshEmail();
        if (step != QLatin1String("signup"))
            service().model().createAccount(email, password);

        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), email);
        // Reach the step as a user would, through the service's own answers.
        if (step == QLatin1String("signin") || step == QLatin1String("signup"))
            QVERIFY(f.pressContinue());
        if (step.startsWith(QLatin1String("restore")))
            test::tap(f.sheet->restoreButton());
        if (step == QLatin1String("restorePasswordSetNewPass"))
            QVERIFY(f.pressContinue());
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<Mode>().valueToKey(int(f.mode()))), step);
        const QString fieldsBefore = f.shownFields();
        if (f.sheet->codeField()->isVisible()) {
            f.type(f.sheet->codeField(), path.isEmpty() ? QStringLiteral("abc") : QStringLiteral("123456"));
            f.type(f.sheet->newPasswordField(), password);
        }
        if (f.sheet->passwordField()->isVisible())
            f.type(f.sheet->passwordField(), password);
        if (!path.isEmpty())
            service().script("POST", path,
                             errorCode ? errorAnswer(status, errorCode) : Answer::json(status, QByteArray("{}")));
        const qsizetype requestsBefore = service().requests().size();

        test::LogCapture log;
        QVERIFY(f.pressContinue());
        QTRY_COMPARE(f.toasts(), QStringList{toast});
        QVERIFY(log.contains(logTag + QStringLiteral(": ОШИБКА ")));
        // The toast leaves the field the keys went back to, and what was typed there, in sight.
        QLineEdit *fix = nullptr;
        QTRY_VERIFY((fix = qobject_cast<QLineEdit *>(focused())) && fix->isVisible());
        ToastBanner *shown = f.sheet->toastOverlay()->visibleBanners().first();
        const QRect fieldPlace(fix->mapTo(shown->parentWidget(), QPoint(0, 0)), fix->size());
        QVERIFY2(!shown->geometry().intersects(fieldPlace), qPrintable(fix->accessibleName()));
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<Mode>().valueToKey(int(f.mode()))), step);
        QCOMPARE(f.shownFields(), fieldsBefore);
        QCOMPARE(f.sheet->emailField()->text(), email);
        QCOMPARE(f.sheet->continueButton()->text(), QStringLiteral("Continue"));
        QVERIFY(f.sheet->continueButton()->isEnabled());
        QVERIFY(StorageUser().appToken().isEmpty());
        if (path.isEmpty()) // a code that is not a number is refused before any request
            QCOMPARE(service().requests().size(), requestsBefore);

        // A click hides it at once.
        test::tap(f.sheet->toastOverlay()->visibleBanners().first());
        QVERIFY(f.toasts().isEmpty());
    }

    void continueWhileLoadingSendsNothingAndCloseKeepsTheResult()
    {
        const QString email = freshEmail();
        service().script("POST", QStringLiteral("/auth/email/pre-signin"), errorAnswer(400, 25).held());
        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), email);
        test::tap(f.sheet->continueButton());
        QVERIFY(service().waitForHeld(1));
        QCOMPARE(f.sheet->continueButton()->text(), QStringLiteral("Loading..."));
        QVERIFY(!f.sheet->continueButton()->isEnabled());
        test::tap(f.sheet->continueButton());
        QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
        f.sheet->model()->continueEmailAuth(); // the action itself refuses too
        // "Restore Password" and Back still work under the pending request.
        test::tap(f.sheet->restoreButton());
        QCOMPARE(f.mode(), Mode::restorePassword);
        test::tap(f.sheet->backButton());
        QCOMPARE(f.mode(), Mode::presignin);

        // Escape closes it at once; the answer is still handled afterwards.
        test::LogCapture log;
        QTest::keyClick(f.sheet, Qt::Key_Escape);
        QTRY_VERIFY(!f.sheet);
        QVERIFY(!f.app.storage->env().vmGlobalShowEmailAuth->showEmailAuth());
        QVERIFY(f.app.sheet->isVisible());
        service().releaseAll();
        QTRY_VERIFY(log.contains(QStringLiteral("EmailPreSignIn: ОШИБКА ")));
        QCOMPARE(service().requests(QStringLiteral("/auth/email/pre-signin")).size(), 1);

        // The failure outlives the sheet: the next opening shows its toast.
        test::tap(f.app.screen->emailButton());
        QTRY_VERIFY(f.app.screen->emailSheet() && f.app.screen->emailSheet()->isVisible());
        QCOMPARE(test::toastTitles(f.app.screen->emailSheet()->toastOverlay()),
                 QStringList{QStringLiteral("This email has wrong format")});
        QCOMPARE(f.app.screen->emailSheet()->emailField()->text(), QString()); // each opening starts empty
    }

    void preSignInAnswerOfAnotherKindOnlyEndsLoading()
    {
        service().script("POST", QStringLiteral("/auth/email/pre-signin"),
                         Answer::json(200, QJsonObject{{"action", "SignIn"}}));
        EmailSheetFixture f;
        QVERIFY(f.open());
        QVERIFY(f.pressContinue()); // an empty address is sent as it is
        QCOMPARE(lastBody("/auth/email/pre-signin"), (QJsonObject{{"email", ""}}));
        QCOMPARE(f.mode(), Mode::presignin);
        QVERIFY(f.toasts().isEmpty());
        QCOMPARE(f.sheet->continueButton()->text(), QStringLiteral("Continue"));
    }

    // Return continues from the last field, Tab goes from the field to
    // "Continue" before "Back" and "Close"; a refused password puts the keys
    // back in the password field with the text selected, and the toast
    // stays clear of "Close".
    void keysSubmitAndAFailureFocusesTheFieldToFix()
    {
        const QString email = freshEmail();
        const auto account = service().model().createAccount(email, password);
        EmailSheetFixture f;
        QVERIFY(f.open());
        QTRY_COMPARE(focused(), static_cast<QWidget *>(f.sheet->emailField()));
        QVERIFY(f.sheet->continueButton()->isDefault());
        QTest::keyClicks(focused(), email);
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_COMPARE(f.mode(), Mode::signin);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(f.sheet->passwordField()));

        // The order of Tab: the field, "Continue", "Back", "Close".
        QList<QWidget *> order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            order << focused();
        }
        QCOMPARE(order, (QList<QWidget *>{f.sheet->continueButton(), f.sheet->backButton(), f.sheet->closeButton(),
                                          f.sheet->passwordField()}));

        QTest::keyClicks(focused(), QStringLiteral("wrong-pass9"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_COMPARE(f.toasts(), QStringList{QStringLiteral("Pass is wrong (6-20 characters)")});
        QTRY_VERIFY(!f.sheet->model()->isLoading());
        QCOMPARE(lastBody("/auth/email/signin"), (QJsonObject{{"email", email}, {"pass", "wrong-pass9"}}));
        QCOMPARE(focused(), static_cast<QWidget *>(f.sheet->passwordField()));
        QCOMPARE(f.sheet->passwordField()->selectedText(), QStringLiteral("wrong-pass9"));
        const ToastBanner *banner = f.sheet->toastOverlay()->visibleBanners().first();
        const QRect toast(banner->mapTo(f.sheet, QPoint(0, 0)), banner->size());
        const QRect close(f.sheet->closeButton()->mapTo(f.sheet, QPoint(0, 0)), f.sheet->closeButton()->size());
        QVERIFY(!toast.intersects(close));

        // Typing replaces the refused text; Return signs in.
        QTest::keyClicks(focused(), password);
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 10000);
        QCOMPARE(service().model().sessionUser(StorageUser().appToken()), account.userId);
    }

    // In the sign-up step Return in the code field moves on to the new
    // password; Return there sends both.
    void returnInTheCodeFieldMovesOn()
    {
        const QString email = freshEmail();
        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), email);
        QTest::keyClick(f.sheet->emailField(), Qt::Key_Enter);
        QTRY_COMPARE(f.mode(), Mode::signup);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(f.sheet->codeField()));
        const qint64 code = service().model().verificationCode(email);
        QTest::keyClicks(focused(), QString::number(code));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(focused(), static_cast<QWidget *>(f.sheet->newPasswordField()));
        QVERIFY(service().requests(QStringLiteral("/auth/email/set-password")).isEmpty());
        QTest::keyClicks(focused(), password);
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 10000);
        QCOMPARE(lastBody("/auth/email/set-password"),
                 (QJsonObject{{"email", email}, {"pass", password}, {"code", code}}));
    }

    // After a 401 sent the user back to sign-in with notes not yet sent, a
    // sign-in as another account asks first with the sign-out's warning:
    // Cancel, the default, keeps the notes and stores no token; "Sign Out"
    // lets them go and signs in.
    void anotherAccountsSignInAsksBeforeDroppingUnsyncedNotes()
    {
        const QString emailA = freshEmail();
        const QString emailB = freshEmail();
        service().model().createAccount(emailA, password);
        const auto accountB = service().model().createAccount(emailB, password);
        QVERIFY(signInThroughService(emailA));
        const QString userA = StorageUser().uid();
        const QString unsent = userA + QStringLiteral("_unsent0001");
        accounttest::insertNote(unsent, QStringLiteral("Not sent yet"));
        accounttest::markUnsynced(unsent);
        StorageUser().setAppToken(QString()); // what a refused token does

        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), emailB);
        QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
        QTRY_COMPARE(f.mode(), Mode::signin);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(f.sheet->passwordField()));
        QTest::keyClicks(focused(), password);
        QTest::keyClick(focused(), Qt::Key_Return);

        QMessageBox *box = waitForAccountSwitchAlert();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("You have ansynced local notes!"));
        QCOMPARE(box->informativeText(), QStringLiteral("Sign out without sync?"));
        QCOMPARE(box->defaultButton()->objectName(), QStringLiteral("cancelButton"));
        QTRY_VERIFY(box->isActiveWindow() || box->hasFocus() || focused() == box->defaultButton());
        QTest::keyClick(focused(), Qt::Key_Return); // the default: Cancel
        QTRY_VERIFY(!f.sheet->model()->isLoading());
        QVERIFY(f.sheet->isVisible());
        QVERIFY(f.toasts().isEmpty());
        QVERIFY(StorageUser().appToken().isEmpty());
        QCOMPARE(StorageUser().uid(), userA);
        QCOMPARE(storedTitles(), QStringList{QStringLiteral("Not sent yet")});
        QCOMPARE(accounttest::rowCount("SyncUpdated"), qint64(1));

        // Again, and this time the user lets them go.
        QTest::keyClick(f.sheet->passwordField(), Qt::Key_Return);
        box = waitForAccountSwitchAlert();
        QVERIFY(box);
        test::tap(box->findChild<QPushButton *>(QStringLiteral("confirmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 10000);
        QCOMPARE(service().model().sessionUser(StorageUser().appToken()), accountB.userId);
        QVERIFY(!storedTitles().contains(QStringLiteral("Not sent yet")));
        QCOMPARE(accounttest::rowCount("SyncUpdated"), qint64(0));
    }

    // The same account back after a 401 keeps its unsent notes without a question.
    void theSameAccountKeepsItsUnsyncedNotes()
    {
        const QString email = freshEmail();
        const auto account = service().model().createAccount(email, password);
        QVERIFY(signInThroughService(email));
        const QString unsent = account.userId + QStringLiteral("_unsent0002");
        accounttest::insertNote(unsent, QStringLiteral("Still mine"));
        accounttest::markUnsynced(unsent);
        StorageUser().setAppToken(QString());

        EmailSheetFixture f;
        QVERIFY(f.open());
        QTest::keyClicks(f.sheet->emailField(), email);
        QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
        QTRY_COMPARE(f.mode(), Mode::signin);
        QTest::keyClicks(f.sheet->passwordField(), password);
        QTest::keyClick(f.sheet->passwordField(), Qt::Key_Return);
        // No question held the sign-in up.
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 10000);
        QCOMPARE(StorageUser().uid(), account.userId);
        QVERIFY(storedTitles().contains(QStringLiteral("Still mine")));
        // The first sync of the sign-in sent it to the account.
        QTRY_VERIFY(service().model().note(unsent).has_value());
    }
};

TSY_TEST_MAIN(TestEmailAuth)
#include "tst_emailauth.moc"
