/*
 * Checks the toasts attached to a screen's shown flag: each builder gives a banner with its own
 * title, no subtitle and an icon only where expected, and a tap hides the toast only when
 * tap-to-dismiss is on. A Flag's shown property drives attachSheetToast, so setting it true puts a
 * banner on the overlay over a shown host widget. The overlay finds that banner by the flag and
 * its getter, and the flag going back to false marks the toast as gone.
 */
#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/SheetToasts.h"

#include <QElapsedTimer>

using namespace tsy;

namespace
{
// A screen's presented flag.
class Flag : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
  public:
    bool shown() const { return m_shown; }
    // Emits shownChanged on every call, even when the value does not change, so a watcher must
    // filter for the change it wants.
    void setShown(bool value)
    {
        m_shown = value;
        Q_EMIT shownChanged(value);
    }
  Q_SIGNALS:
    void shownChanged(bool value);

  private:
    bool m_shown = false;
};

using Builder = ToastContent (*)();
} // namespace
// Registering the function-pointer type lets QTest::addColumn and QFETCH carry a builder per row.
Q_DECLARE_METATYPE(Builder)

class TestSheetToasts : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_sheettoasts"); }

    void eachToastShowsItsTitle_data()
    {
        QTest::addColumn<Builder>("builder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("hasIcon");
        // Only the no-internet row expects an icon; every row expects an empty subtitle and banner
        // mode.
        QTest::newRow("no internet") << &makeToastNoInternet << QStringLiteral("Check Internet Connection") << true;
        QTest::newRow("server") << &makeToastServerError << QStringLiteral("😔 Server error. Please try later. Sorry")
                                << false;
        QTest::newRow("invalid input") << &makeToastInvalidInputData << QStringLiteral("😔 Invalid input data") << false;
        QTest::newRow("format") << &makeToastEmailHasWrongFormat << QStringLiteral("This email has wrong format")
                                << false;
        QTest::newRow("email or pass") << &makeToastEmailOrPassIsWrong << QStringLiteral("Email or pass is wrong")
                                       << false;
        QTest::newRow("code wrong") << &makeToastVerificationCodeIsWrong << QStringLiteral("Verification Code is wrong")
                                    << false;
        QTest::newRow("rate limit") << &makeToastVerificationCodeRateLimit
                                    << QStringLiteral("Verification Code rate limit") << false;
        QTest::newRow("too old") << &makeToastVerificationCodeTooOld << QStringLiteral("Verification Code too old")
                                 << false;
        QTest::newRow("pass") << &makeToastPassIsWrong << QStringLiteral("Pass is wrong (6-20 characters)") << false;
        QTest::newRow("no user") << &makeToastEmailIsWrong << QStringLiteral("There is no user with this email")
                                 << false;
        QTest::newRow("other method") << &makeToastEmailIsNotSignInMethod
                                      << QStringLiteral("This email is already in use by another signin method")
                                      << false;
    }
    void eachToastShowsItsTitle()
    {
        QFETCH(Builder, builder);
        QFETCH(QString, title);
        QFETCH(bool, hasIcon);
        QWidget host;
        host.resize(400, 400);
        host.show();
        Flag flag;
        ToastOverlay overlay(&host);
        // Tap-to-dismiss is off here; these rows only check what the banner shows, not how it
        // goes.
        attachSheetToast(&overlay, &flag, &Flag::shown, &Flag::setShown, &Flag::shownChanged, false, builder);
        flag.setShown(true);
        ToastBanner *banner = overlay.banner(&flag, &Flag::shown);
        QVERIFY(banner);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->title(), title);
        QCOMPARE(banner->subtitle(), QString());
        QCOMPARE(banner->hasIcon(), hasIcon);
        QCOMPARE(banner->mode(), ToastDisplayMode::banner);
    }

    // A click hides a dismissable toast at once; the other one stays its
    // three seconds.
    void tapDismissesOnlyWhereAllowed_data()
    {
        QTest::addColumn<bool>("tapToDismiss");
        QTest::newRow("sign-in sheets") << true;
        QTest::newRow("files sheet") << false;
    }
    void tapDismissesOnlyWhereAllowed()
    {
        QFETCH(bool, tapToDismiss);
        QWidget host;
        host.resize(400, 400);
        host.show();
        Flag flag;
        ToastOverlay overlay(&host);
        attachSheetToast(&overlay, &flag, &Flag::shown, &Flag::setShown, &Flag::shownChanged, tapToDismiss,
                         &makeToastServerError);
        // When the toast goes, measured from before it was shown: a precise
        // timer never ends early, however loaded the machine, so a toast
        // gone before its time shows here as too small a figure.
        QElapsedTimer clock;
        // Stays -1 until the first false; the check in the lambda keeps later emissions from
        // overwriting the first time.
        qint64 goneAfterMs = -1;
        connect(&flag, &Flag::shownChanged, &flag, [&](bool shown) {
            if (!shown && goneAfterMs < 0)
                goneAfterMs = clock.elapsed();
        });
        clock.start();
        flag.setShown(true);
        test::tap(overlay.banner(&flag, &Flag::shown));
        // A dismissable toast is already hidden right after the tap; the other keeps its flag set.
        QCOMPARE(flag.shown(), !tapToDismiss);
        if (tapToDismiss)
            return;
        QVERIFY(overlay.banner(&flag, &Flag::shown)); // the tap left it
        // The 30 s beyond the duration only keeps a loaded machine from failing the wait; lateness
        // is not checked, only the lower bound below.
        QVERIFY(QTest::qWaitFor([&] { return !flag.shown(); }, sheetToastDurationMs + 30000));
        // The failure message prints the measured milliseconds, so an early hide shows how early
        // it was.
        QVERIFY2(goneAfterMs >= sheetToastDurationMs, qPrintable(QString::number(goneAfterMs)));
        // Once the flag is back to false, the overlay holds no banner for that flag.
        QVERIFY(!overlay.banner(&flag, &Flag::shown));
    }
};

TSY_TEST_MAIN(TestSheetToasts)
#include "tst_sheettoasts.moc"
