// The desktop's light/dark switch reaches a running Tessary through the XDG
// desktop portal. The test runs a session bus of its own (dbus-daemon) with a
// stand-in portal on it, and switches the scheme as a desktop does.
#include "LogCapture.h"
#include "StandInPortal.h"
#include "TestApplication.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/Theme.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QDBusConnection>
#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace tsy;
using tsy::test::StandInPortal;

namespace
{

constexpr uint portalDark = StandInPortal::dark;
constexpr uint portalLight = StandInPortal::light;

// A dbus-daemon of this process's own, made the session bus before the
// application object (and so QDBusConnection::sessionBus()) exists.
class PrivateSessionBus
{
  public:
    PrivateSessionBus()
    {
        FILE *out = ::popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
        if (!out)
            return;
        char line[512];
        if (std::fgets(line, sizeof line, out))
            m_address = QByteArray(line).trimmed();
        if (std::fgets(line, sizeof line, out))
            m_pid = QByteArray(line).trimmed().toInt();
        ::pclose(out);
        if (!m_address.isEmpty())
            ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.constData(), 1);
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    QString address() const { return QString::fromUtf8(m_address); }

  private:
    QByteArray m_address;
    int m_pid = 0;
};

PrivateSessionBus *g_bus = nullptr;

QColor windowColor()
{
    return QApplication::palette().color(QPalette::Window);
}

} // namespace

class TestAppearancePortal : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_appearanceportal");
        QVERIFY2(!g_bus->address().isEmpty(), "dbus-daemon did not start");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }
    void init() { writeSetting(keyPreferredColorScheme, 0); }

    void followsTheDesktopSwitchWhileRunning_data()
    {
        QTest::addColumn<bool>("hasReadOne");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("portal with ReadOne") << true << QStringList{"ReadOne"};
        QTest::newRow("portal with Read only") << false << QStringList{"ReadOne", "Read"};
    }
    void followsTheDesktopSwitchWhileRunning()
    {
        QFETCH(bool, hasReadOne);
        QFETCH(QStringList, calls);
        StandInPortal portal(g_bus->address());
        QVERIFY(portal.connected());
        portal.hasReadOne = hasReadOne;
        portal.colorScheme = portalDark;

        test::LogCapture log;
        Appearance appearance;
        // The scheme the desktop shows at start.
        QTRY_COMPARE(appearance.systemScheme(), ColorScheme::dark);
        QCOMPARE(portal.calls, calls);
        QCOMPARE(currentColorScheme(), ColorScheme::dark);
        QCOMPARE(windowColor(), namedColor("bgColorMain", ColorScheme::dark));

        // Switched on the desktop while Tessary runs: light, then dark again.
        portal.switchTo(portalLight);
        QTRY_COMPARE(currentColorScheme(), ColorScheme::light);
        QCOMPARE(windowColor(), namedColor("bgColorMain", ColorScheme::light));
        portal.switchTo(portalDark);
        QTRY_COMPARE(currentColorScheme(), ColorScheme::dark);
        QCOMPARE(windowColor(), namedColor("bgColorMain", ColorScheme::dark));

        // Another appearance key changes nothing.
        portal.switchTo(portalLight, QStringLiteral("accent-color"));
        QTest::qWait(200);
        QCOMPARE(currentColorScheme(), ColorScheme::dark);

        // A scheme chosen in Tessary holds over the desktop's.
        writeSetting(keyPreferredColorScheme, 2);
        portal.switchTo(portalLight);
        QTRY_COMPARE(appearance.systemScheme(), ColorScheme::light);
        QCOMPARE(currentColorScheme(), ColorScheme::dark);
        writeSetting(keyPreferredColorScheme, 0);
        QCOMPARE(currentColorScheme(), ColorScheme::light);

        QVERIFY2(!log.contains(QStringLiteral("cannot follow")), qPrintable(log.lines().join('\n')));
    }
};

int main(int argc, char *argv[])
{
    tsy::test::isolateUserFolders();
    PrivateSessionBus bus;
    g_bus = &bus;
    QTEST_MAIN_SETUP()
    TestAppearancePortal tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_appearanceportal.moc"
