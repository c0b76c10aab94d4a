// What a screen reader hears of toasts and of the images sheet's steps, as
// the desktop's accessibility bus carries it. Runs on a virtual display with
// an accessibility bus of its own (see CMakeLists.txt); a listener on that
// bus registers for the events a reader (Orca) acts on and asks the objects
// they name for their role and name, as a reader does.

#include "AtspiListener.h"
#include "TestApplication.h"
#include "TestEnv.h"
#include "platform/widgets/ToastOverlay.h"
#include "viewer/ImagesSheet.h"
#include "viewer/LocalImageView.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>
#include <memory>

using namespace tsy;
using tsy::test::AtspiListener;
using tsy::test::BusEvent;

namespace
{

constexpr uint atspiRoleImage = 27;
constexpr uint atspiRoleNotification = 101;

// The objects shown (or focused) since the listener's events were cleared,
// in order.
QList<BusEvent> set(const AtspiListener &listener, const QString &state)
{
    QList<BusEvent> found;
    for (const BusEvent &event : listener.of(QStringLiteral("object:state-changed:") + state))
        if (event.detail1 == 1)
            found << event;
    return found;
}

// A window on screen with toasts of its own.
struct ToastHost {
    QWidget host;
    std::unique_ptr<ToastOverlay> overlay;
    ToastHost()
    {
        host.resize(500, 400);
        host.show();
        overlay = std::make_unique<ToastOverlay>(&host);
    }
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

    AtspiListener m_listener;

  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_readerhears");
        QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: run this test through ctest");
        const QString failure = m_listener.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The program hears of the registration on its own: until then it
        // sends nothing.
        QVERIFY(m_listener.waitForTheProgram());
    }
    void init() { m_listener.events.clear(); }

    // Every toast shows as a notification named by its words, each message
    // once, also one raised again while its toast is on screen.
    void eachToastIsANotificationShownOnce()
    {
        ToastHost f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        ToastOverlay &overlay = *f.overlay;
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
                for (const BusEvent &event : set(m_listener, QStringLiteral("showing")))
                    if (m_listener.roleOf(event.path) == atspiRoleNotification)
                        heard << m_listener.nameOf(event.path);
                return heard.size() >= expected.size();
            }(),
            10000);
        QCOMPARE(heard, expected);
    }

    // A toast with a subtitle says each of its words once: the title as its
    // name, the subtitle as its description, and no label inside it that a
    // reader would speak again.
    void aToastsSubtitleIsHeardOnce()
    {
        ToastHost f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        ToastOverlay &overlay = *f.overlay;
        m_listener.events.clear();
        overlay.raise(QStringLiteral("moved"), {3000, true},
                      {{}, QStringLiteral("Note Moved To Bin"), QStringLiteral("Undo from the bin")});
        QString path;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const BusEvent &event : set(m_listener, QStringLiteral("showing")))
                    if (m_listener.roleOf(event.path) == atspiRoleNotification)
                        path = event.path;
                return !path.isEmpty();
            }(),
            10000);
        const auto property = [&](const char *name) {
            return m_listener
                .ask(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {QStringLiteral("org.a11y.atspi.Accessible"), QString::fromLatin1(name)})
                .value(0);
        };
        QCOMPARE(m_listener.nameOf(path), QStringLiteral("Note Moved To Bin"));
        QCOMPARE(property("Description").toString(), QStringLiteral("Undo from the bin"));
        QCOMPARE(property("ChildCount").toInt(), 0);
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
            const QList<BusEvent> focused = set(m_listener, QStringLiteral("focused"));
            if (focused.isEmpty())
                return false;
            lastPath = focused.last().path;
            return m_listener.nameOf(lastPath) == name && m_listener.roleOf(lastPath) == atspiRoleImage &&
                   m_listener.indexOf(lastPath) >= 0;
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
