// A click on the window a sheet blocks, on a real X display with a window
// manager (openbox), which activates the clicked window: the keys stay with
// the sheet in front (the topmost, where a sheet is over a sheet), and what
// is typed next (through the X server, xdotool) lands in it.

#include "TestApplication.h"
#include "TestEnv.h"
#include "app/GlobalViewModels.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

using namespace tsy;

namespace
{

QDialog *openSheet(QWidget *over)
{
    auto *sheet = new QDialog(over);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    (new QVBoxLayout(sheet))->addWidget(new QLineEdit(sheet));
    sheet->show();
    return sheet;
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

class TestClickBehindSheet : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_clickbehindsheet");
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9"); // nothing listens there
        StorageUser().setAppToken(QStringLiteral("token-for-tests"));
        // The window manager, started beside this test, has taken the display.
        QVERIFY2(QTest::qWaitFor(
                     [] {
                         QProcess xprop;
                         xprop.start(QStringLiteral("xprop"),
                                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                         return xprop.waitForFinished() && xprop.readAllStandardOutput().contains("window id");
                     },
                     20000),
                 "no window manager: run this test through ctest");
    }

    void clickingTheBlockedWindowLeavesTheKeysWithTheSheet_data()
    {
        QTest::addColumn<bool>("sheetOverSheet");
        QTest::newRow("a sheet") << false;
        QTest::newRow("a sheet over a sheet") << true;
    }
    void clickingTheBlockedWindowLeavesTheKeysWithTheSheet()
    {
        QFETCH(bool, sheetOverSheet);
        TsyApp app(TsyApp::Options{});
        app.start();
        MainGroupWindow *window = app.windows().mainWindows().first();
        // (the first window of a loaded machine's test took over the 5 s
        // Qt waits by default)
        QVERIFY(QTest::qWaitForWindowExposed(window, 30000));
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QWidget *sheet = openSheet(window);
        QTRY_VERIFY(sheet->isActiveWindow());
        if (sheetOverSheet) {
            sheet = openSheet(sheet);
            QTRY_VERIFY(sheet->isActiveWindow());
        }
        auto *field = sheet->findChild<QLineEdit *>();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("ab")}));
        QTRY_COMPARE(field->text(), QStringLiteral("ab"));

        // A click on the window, clear of the sheets.
        const QPoint at = window->mapToGlobal(QPoint(window->width() - 20, window->height() - 20));
        QVERIFY(!sheet->frameGeometry().contains(at));
        bool windowActivated = false;
        const QMetaObject::Connection watch =
            connect(qApp, &QGuiApplication::focusWindowChanged, this,
                    [&](QWindow *focus) { windowActivated = windowActivated || focus == window->windowHandle(); });
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY(windowActivated); // the window manager has handled the click
        disconnect(watch);
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("cd")}));
        QTRY_COMPARE(field->text(), QStringLiteral("abcd"));
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
    }
};

TSY_TEST_MAIN(TestClickBehindSheet)
#include "tst_clickbehindsheet.moc"
