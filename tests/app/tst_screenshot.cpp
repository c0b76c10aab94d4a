#include "ProgramRun.h"
#include "TestEnv.h"
#include "app/AppDelegate.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "store/StorageUser.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

using namespace tsy;

namespace {
QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("TSY_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

// A window with something drawn in it, not a blank frame: many colours, and
// dark text pixels on the light page.
void checkNotBlank(const QImage &image, const QRect &window)
{
    QVERIFY(image.rect().contains(window));
    QSet<QRgb> colours;
    int dark = 0;
    for (int y = window.top(); y <= window.bottom(); y += 2)
        for (int x = window.left(); x <= window.right(); x += 2) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            dark += qGray(pixel) < 100;
        }
    QVERIFY2(colours.size() >= 20, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
    QVERIFY2(dark >= 50, qPrintable(QStringLiteral("%1 dark pixels").arg(dark)));
}
} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_screenshot"));
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9");
    }

    void storageWindowDrawsItsContent()
    {
        StorageUser().setAppToken(QString());
        TsyApp app({});
        app.start();
        MainGroupWindow *window = app.windows().mainWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(100);
        const QImage image = window->grab().toImage();
        QVERIFY(image.save(screenshotFolder() + QStringLiteral("/storage-window.png")));
        checkNotBlank(image, image.rect());
    }

    void storageWindowUnderXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
        if (xvfb.isEmpty() || import.isEmpty())
            QSKIP("xvfb-run or ImageMagick's import is not installed");
        test::ProgramHome home;
        home.storeToken(QStringLiteral("token"));
        const QString shot = screenshotFolder() + QStringLiteral("/storage-window-xvfb.png");
        QFile::remove(shot);
        QProcessEnvironment env = home.environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 800x900x24"),
                         QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("\"$0\" & p=$!; sleep 3; import -window root \"$1\"; kill $p; wait $p"),
                         QStringLiteral(TSY_PROGRAM), shot});
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(QFile::exists(shot), run.readAllStandardError().constData());
        const QImage image(shot);
        QVERIFY(!image.isNull());
        // The storage window sits at the top left of the bare X screen.
        checkNotBlank(image, QRect(0, 0, 500, 800));
    }
};

TSY_TEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
