/*
 * Renders the app's windows, sheets, toasts and dialogs and checks that each image shows drawn
 * content, saving PNGs to a screenshots folder. capture waits, grabs a widget and saves it, and on
 * an xcb display it also saves the whole screen through import. blankness judges a rectangle of an
 * image by sampling its pixels, and checkNotBlank turns its verdict into a test failure. The tests
 * start TsyApp with an empty or non-empty stored token and then open the windows to photograph.
 * The last test runs the built program under xvfb-run and polls the screenshots a shell loop keeps
 * taking.
 */
#include "AppTestSupport.h"
#include "ProgramRun.h"
#include "TestEnv.h"
#include "app/AppDelegate.h"
#include "app/Appearance.h"
#include "app/GlobalViewModels.h"
#include "app/RateProposal.h"
#include "app/RootViews.h"
#include "app/SheetPolicy.h"
#include "app/ToastGlobal.h"
#include "app/TsyApp.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/StorageUser.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

using namespace tsy;

namespace
{
QString screenshotFolder()
{
    // Uses TSY_TEST_BINARY_DIR when set and the temp folder otherwise; mkpath builds any missing
    // parents and also succeeds when the folder exists.
    const QString folder =
        qEnvironmentVariable("TSY_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

// Why the part `window` of an image looks blank, or "" when it shows
// something drawn: many colours, and dark text pixels on the light page.
QString blankness(const QImage &image, const QRect &window)
{
    // The rectangle must lie inside the image, or the pixel reads below would go out of range; a
    // 400×600 rectangle on a smaller grab is reported here instead.
    if (image.isNull() || !image.rect().contains(window))
        return QStringLiteral("no image of that size");
    QSet<QRgb> colours;
    int dark = 0;
    // Samples every second pixel both ways, so a 400×600 rectangle gives 200×300 = 60000 samples;
    // the thresholds of 20 colours and 50 dark pixels count samples, not pixels.
    for (int y = window.top(); y <= window.bottom(); y += 2)
        for (int x = window.left(); x <= window.right(); x += 2) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            // The bool adds 0 or 1; grey below 100 counts as dark.
            dark += qGray(pixel) < 100;
        }
    if (colours.size() < 20)
        return QStringLiteral("%1 colours").arg(colours.size());
    if (dark < 50)
        return QStringLiteral("%1 dark pixels").arg(dark);
    return {};
}

void checkNotBlank(const QImage &image, const QRect &window)
{
    const QString why = blankness(image, window);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// Saves what a window shows; on a real X display (a run under xvfb-run with
// QT_QPA_PLATFORM=xcb) the whole screen as well, as ImageMagick sees it.
QImage capture(QWidget *window, const QString &name)
{
    // Lets pending layout and paint events run before the grab.
    QTest::qWait(300);
    const QImage image = window->grab().toImage();
    image.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
        // Without import on the PATH, only the widget grab is saved.
        if (!import.isEmpty())
            QProcess::execute(import, {QStringLiteral("-window"), QStringLiteral("root"),
                                       screenshotFolder() + QLatin1Char('/') + name + QStringLiteral("-screen.png")});
    }
    return image;
}
} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_screenshot");
        // Service requests go to the local machine, so none reaches a real server.
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9");
    }

    void storageWindowDrawsItsContent()
    {
        // An empty token starts the app signed out; signInSheetDrawsItsContent uses the same setup
        // to get the sign-in sheet.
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

    void everyWindowDrawsItsContent()
    {
        // A non-empty token, unlike the signed-out tests, so the bin, settings and note windows
        // can be opened below.
        StorageUser().setAppToken(QStringLiteral("token"));
        TsyApp app({});
        app.start();
        MainGroupWindow *storage = app.windows().mainWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(storage));

        // A window toast: a banner with its icon over the content.
        auto *root = storage->rootView();
        root->toasts()->show(WindowToast::noteMovedToBin(QStringLiteral("Shopping list")));
        root->toasts()->show(WindowToast::noteMovedToPublic(QStringLiteral("Holiday plans"), QString()));
        // The banner is looked up by the id of the first toast's kind while a second toast is also
        // shown.
        ToastBanner *banner = root->toastOverlay()->banner(toastId(WindowToast::Kind::noteMovedToBin));
        QVERIFY(banner && banner->hasIcon() && banner->isVisible());
        checkNotBlank(capture(storage, QStringLiteral("toasts")),
                      banner->geometry().translated(root->mapTo(storage, QPoint())));

        app.windows().openBinWindow();
        // The fixed rectangles need windows at least that large; a smaller grab fails with "no
        // image of that size".
        checkNotBlank(capture(app.windows().binWindow(), QStringLiteral("bin-window")), QRect(0, 0, 400, 600));
        app.windows().openSettingsWindow();
        checkNotBlank(capture(app.windows().settingsWindow(), QStringLiteral("settings-window")),
                      QRect(0, 0, 400, 600));
        app.windows().openNoteWindow(QStringLiteral("abcdefghij_AAAAAAAAAA"));
        // Looked up by a NoteViewer with the same post id that was opened.
        MainGroupWindow *note = app.windows().mainWindowFor(NoteViewer{QStringLiteral("abcdefghij_AAAAAAAAAA")});
        checkNotBlank(capture(note, QStringLiteral("note-window")), QRect(0, 0, 500, 800));

        ViewModelGlobalShowDocs docs;
        // The sheet is created only once showDocumentOfType turns the flag on, so findChild must
        // follow it; setShowDocument(false) removes it again before the rate dialog.
        SheetPolicy::presentWhileShown(storage, &docs);
        docs.showDocumentOfType(0);
        auto *policy = storage->findChild<SheetPolicy *>();
        QVERIFY(policy);
        checkNotBlank(capture(policy, QStringLiteral("policy-sheet")), QRect(0, 0, 600, 600));
        docs.setShowDocument(false);

        RateDialog rate(storage);
        rate.show();
        checkNotBlank(capture(&rate, QStringLiteral("rate-dialog")), rate.rect());
        rate.close();

        app.appearance().setSystemScheme(ColorScheme::dark);
        writeSetting(keyPreferredColorScheme, 0);
        root->toasts()->show(WindowToast::linkCopied());
        const QImage dark = capture(storage, QStringLiteral("storage-window-dark"));
        // A pixel at the bottom centre, 20 px up, must be darker than grey 80, showing the dark
        // scheme reached the drawn window.
        QVERIFY(qGray(dark.pixel(dark.width() / 2, dark.height() - 20)) < 80);
        app.appearance().setSystemScheme(ColorScheme::light);
    }

    void signInSheetDrawsItsContent()
    {
        StorageUser().setAppToken(QString());
        TsyApp app({});
        app.start();
        auto *storage = qobject_cast<StorageContentView *>(app.windows().mainWindows().first()->rootView());
        // The sheet appears some time after start, hence the retrying check.
        QTRY_VERIFY(storage->signInSheet() && storage->signInSheet()->isVisible());
        checkNotBlank(capture(storage->signInSheet(), QStringLiteral("sign-in-sheet")), QRect(0, 0, 600, 700));
    }

    void storageWindowUnderXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
        // QSKIP reports the test as skipped, not failed, on machines without these tools.
        if (xvfb.isEmpty() || import.isEmpty())
            QSKIP("xvfb-run or ImageMagick's import is not installed");
        // ProgramHome gives the program its own home with a stored token; its environment carries
        // that home to the child process.
        test::ProgramHome home;
        home.storeToken(QStringLiteral("token"));
        const QString shot = screenshotFolder() + QStringLiteral("/storage-window-xvfb.png");
        QFile::remove(shot);
        QProcessEnvironment env = home.environment();
        // Without these two variables the program uses the X server that xvfb-run starts, not the
        // test's own platform.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        // Screenshots are taken until the test has seen the window drawn
        // (it then leaves the stop file); a loaded machine may take minutes
        // to start the program, so the loop only bounds a test that died.
        const QString stop = home.root() + QStringLiteral("/stop");
        QProcess run;
        run.setProcessEnvironment(env);
        // In the shell script $0 is the program, $1 the shot and $2 the stop file. Each round
        // sleeps 0.3 s, captures to a .part.png file and renames it, so a reader never sees a
        // half-written file. The loop ends when the stop file exists or after 2000 rounds, then
        // kills the program. -a picks a free display, and -s sets an 800×900 screen at 24-bit
        // depth.
        run.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 800x900x24"),
                         QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("\"$0\" & p=$!; n=0; while [ ! -e \"$2\" ] && [ $n -lt 2000 ]; do "
                                        "sleep 0.3; import -window root \"$1.part.png\" && mv \"$1.part.png\" \"$1\"; "
                                        "n=$((n+1)); done; kill $p; wait $p"),
                         QStringLiteral(TSY_PROGRAM), shot, stop});
        // The storage window sits at the top left of the bare X screen.
        const QRect window(0, 0, 500, 800);
        // Polls for up to 180000 ms; a file that is absent or unreadable gives a null QImage,
        // which blankness reports, so polling goes on.
        const bool drawn = QTest::qWaitFor([&] { return blankness(QImage(shot), window).isEmpty(); }, 180000);
        // Opening the temporary QFile creates the stop file, which ends the shell loop.
        QFile(stop).open(QIODevice::WriteOnly);
        // Gives the script 60 s to see the stop file, kill the program and exit.
        QVERIFY(run.waitForFinished(60000));
        // On failure, xvfb-run's stderr is shown as the message.
        QVERIFY2(QFile::exists(shot), run.readAllStandardError().constData());
        QVERIFY(drawn);
        checkNotBlank(QImage(shot), window);
    }
};

TSY_TEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
