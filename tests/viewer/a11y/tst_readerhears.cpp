// What a screen reader hears of toasts and of the images sheet's steps, as
// the desktop's accessibility bus carries it. Runs on a virtual display with
// an accessibility bus of its own (see CMakeLists.txt); a listener on that
// bus registers for the events a reader (Orca) acts on and asks the objects
// they name for their role and name, as a reader does.

#include "TestApplication.h"
#include "TestEnv.h"
#include "platform/widgets/ToastOverlay.h"
#include "viewer/ImagesSheet.h"
#include "viewer/LocalImageView.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QtTest>

using namespace tsy;

namespace
{

constexpr uint atspiRoleImage = 27;
constexpr uint atspiRoleNotification = 101;

// One "object:state-changed:..." event: the object it names and whether the
// state was set.
struct StateEvent {
    QString sender;
    QString path;
    QString state;
    int set = 0;
};

class BusListener : public QObject
{
    Q_OBJECT
  public:
    QList<StateEvent> events;

    // Connects to the accessibility bus and registers for the events.
    QString start()
    {
        const QDBusMessage address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (address.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("no accessibility bus: ") + address.errorMessage();
        m_bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("listener"));
        if (!m_bus.isConnected())
            return QStringLiteral("cannot reach the accessibility bus");
        m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                      QStringLiteral("StateChanged"), this, SLOT(stateChanged(QDBusMessage)));
        for (const char *event : {"object:state-changed:showing", "object:state-changed:focused"}) {
            QDBusMessage registration = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            registration << QString::fromLatin1(event);
            const QDBusMessage answer = m_bus.call(registration);
            if (answer.type() != QDBusMessage::ReplyMessage)
                return QStringLiteral("cannot register for events: ") + answer.errorMessage();
        }
        return {};
    }

    // The events of one state, set, from this program.
    QList<StateEvent> set(const QString &state) const
    {
        QList<StateEvent> found;
        for (const StateEvent &event : events)
            if (event.state == state && event.set == 1)
                found << event;
        return found;
    }

    QString nameOf(const StateEvent &event)
    {
        return ask(event, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                   {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")})
            .toString();
    }
    uint roleOf(const StateEvent &event)
    {
        return ask(event, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"), {}).toUInt();
    }
    // Where its parent lists it (-1: nowhere, and a reader takes it for gone).
    int indexOf(const StateEvent &event)
    {
        return ask(event, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetIndexInParent"), {}).toInt();
    }

  private Q_SLOTS:
    void stateChanged(const QDBusMessage &message)
    {
        events << StateEvent{message.service(), message.path(), message.arguments().value(0).toString(),
                             message.arguments().value(1).toInt()};
    }

  private:
    // Asked without blocking: the object answers from this thread's loop.
    QVariant ask(const StateEvent &event, const QString &interface, const QString &method, const QVariantList &args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(event.sender, event.path, interface, method);
        call.setArguments(args);
        QDBusPendingCallWatcher watcher(m_bus.asyncCall(call));
        if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000) || watcher.isError())
            return {};
        QVariant value = watcher.reply().arguments().value(0);
        if (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        return value;
    }

    QDBusConnection m_bus{QString()};
};

Files picture(const QString &name, int n)
{
    Files file;
    file.fileId = QStringLiteral("user000001_hear%1").arg(n, 5, 10, QLatin1Char('0'));
    file.fileName = name;
    file.postId = QStringLiteral("user000001_hears00001");
    file.storageId = QStringLiteral("s3");
    return file;
}

} // namespace

class TestReaderHears : public QObject
{
    Q_OBJECT

    BusListener m_listener;

  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_readerhears");
        QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: run this test through ctest");
        const QString failure = m_listener.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The program hears of the registration on its own: until then it
        // sends nothing.
        QWidget probe;
        probe.resize(50, 50);
        QVERIFY(QTest::qWaitFor(
            [&] {
                probe.setVisible(!probe.isVisible());
                return !m_listener.set(QStringLiteral("showing")).isEmpty();
            },
            20000));
    }
    void init() { m_listener.events.clear(); }

    // Every toast shows as a notification named by its words, each message
    // once, also one raised again while its toast is on screen.
    void eachToastIsANotificationShownOnce()
    {
        QWidget host;
        host.resize(500, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        ToastOverlay overlay(&host);
        m_listener.events.clear();
        overlay.raise(QStringLiteral("moved"), {3000, true}, {{}, QStringLiteral("Note Moved To Bin"), {}});
        overlay.raise(QStringLiteral("moved"), {3000, true}, {{}, QStringLiteral("Note Moved To Bin"), {}});
        overlay.raise(QStringLiteral("password"), {3000, true}, {{}, QStringLiteral("Current password is wrong"), {}});
        const QStringList expected{QStringLiteral("Note Moved To Bin"), QStringLiteral("Note Moved To Bin"),
                                   QStringLiteral("Current password is wrong")};
        QStringList heard;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                heard.clear();
                for (const StateEvent &event : m_listener.set(QStringLiteral("showing")))
                    if (m_listener.roleOf(event) == atspiRoleNotification)
                        heard << m_listener.nameOf(event);
                return heard.size() >= expected.size();
            }(),
            10000);
        QCOMPARE(heard, expected);
    }

    // Left and Right rename the picture that has the focus: each step is a
    // focus event on an object the reader has not met yet, named by the new
    // picture, read as an image and listed by its parent.
    void eachStepOfTheImagesSheetIsHeard()
    {
        ImagesSheet sheet(0, {picture(QStringLiteral("forest.jpg"), 1), picture(QStringLiteral("lake.jpg"), 2)});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTRY_VERIFY(sheet.imageView()->hasFocus());
        // The focus the picture gets as the sheet opens.
        QString lastPath;
        const auto lastFocusHeard = [&](const QString &name) {
            const QList<StateEvent> focused = m_listener.set(QStringLiteral("focused"));
            if (focused.isEmpty())
                return false;
            lastPath = focused.last().path;
            return m_listener.nameOf(focused.last()) == name && m_listener.roleOf(focused.last()) == atspiRoleImage &&
                   m_listener.indexOf(focused.last()) >= 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastFocusHeard(QStringLiteral("Image forest.jpg, 1 from 2")), 10000);
        QStringList paths{lastPath};

        const std::pair<Qt::Key, QString> steps[] = {{Qt::Key_Right, QStringLiteral("Image lake.jpg, 2 from 2")},
                                                     {Qt::Key_Left, QStringLiteral("Image forest.jpg, 1 from 2")}};
        for (const auto &[key, name] : steps) {
            m_listener.events.clear();
            QTest::keyClick(sheet.imageView(), key);
            QTRY_VERIFY_WITH_TIMEOUT(lastFocusHeard(name), 10000);
            QVERIFY2(!paths.contains(lastPath), qPrintable(paths.join(u' ') + u' ' + lastPath));
            paths << lastPath;
        }
        QVERIFY(sheet.imageView()->hasFocus()); // the keys stay on the picture
    }
};

TSY_TEST_MAIN(TestReaderHears)
#include "tst_readerhears.moc"
