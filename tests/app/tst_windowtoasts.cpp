/*
 * Tests the per-window toasts: a ViewModelWindowAlertToast raises WindowToast values, an overlay
 * installed on a host widget shows one ToastBanner per kind, and each kind has its own title,
 * subtitle, lifetime and tap action. A tap either acts and leaves the banner up, or acts and
 * dismisses it, handing URLs and paths to desktop handlers that tests install through
 * setDesktopHandlers and that cleanup resets. One test starts a full TsyApp with a note window to
 * check that a second raise changes the payload but not the hiding time. Note web links are built
 * from the TSY_SERVICE_URL environment value set in initTestCase.
 */
#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/Desktop.h"
#include "app/RootViews.h"
#include "app/ToastGlobal.h"
#include "app/TsyApp.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>

using namespace tsy;
using Kind = WindowToast::Kind;

namespace
{
// A shown 500x800 host with its own toast model and a recording opener; installToastGlobal wires
// the three together and returns the overlay whose banners the tests read. Each Fixture is an
// independent window.
struct Fixture {
    QWidget host;
    ViewModelWindowAlertToast model;
    test::RecordingOpener opener;
    ToastOverlay *overlay;
    Fixture()
    {
        host.resize(500, 800);
        host.show();
        overlay = installToastGlobal(&host, &model, &opener);
    }
    // banner returns null while no toast of that kind is shown, which showing() relies on.
    ToastBanner *banner(Kind kind) { return overlay->banner(toastId(kind)); }
    bool showing(Kind kind) { return banner(kind) != nullptr; }
};

// The milliseconds from now until the toast is gone.
qint64 lifetime(Fixture &f, Kind kind)
{
    // Polls every 5 ms and gives up after 8 s, so a toast that never hides yields about 8000
    // instead of hanging the test.
    QElapsedTimer clock;
    clock.start();
    while (f.showing(kind) && clock.elapsed() < 8000)
        QTest::qWait(5);
    return clock.elapsed();
}
} // namespace

class TestWindowToasts : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_windowtoasts");
        // The base address of note web links; every expected link below begins with it.
        qputenv("TSY_SERVICE_URL", "https://notes.example.net:8443");
    }
    // Replaces the handlers a test installed with an empty set after each test, so lambdas that
    // capture a finished test's locals are not kept.
    void cleanup() { setDesktopHandlers({}); }

    void eachToastHasItsLookAndLifetime()
    {
        // Expected title, subtitle and lifetime in seconds for each kind; an empty subtitle
        // expects no subtitle text.
        const struct {
            WindowToast toast;
            QString title;
            QString subtitle;
            int seconds;
        } toasts[] = {
            {WindowToast::noteMovedToBin(QStringLiteral("My note")), "Note Moved To Bin", "My note", 4},
            {WindowToast::noteMovedToAnotherNote(QStringLiteral("Child"), QStringLiteral("Parent"), QString()),
             "Note Moved (click to open new parent note)", "Child -> Parent", 4},
            {WindowToast::noteMovedError(QStringLiteral("Note already in this note")), "Note already in this note", "",
             4},
            {WindowToast::linkCopied(), "Link copied to clipboard", "", 3},
            {WindowToast::noteMovedToPublic(QStringLiteral("Shared"), QString()), "Click to copy link", "Shared", 5},
            {WindowToast::exportDone(QUrl()), "Shortcut exported. Click to open containing folder.", "", 5},
            {WindowToast::noteLinkCopied(QString()), "Note Link Copied To Clipboard", "Click to open in browser", 4},
            {WindowToast::writeRefused(QStringLiteral("Disk full")), "Change Not Saved", "Disk full", 5},
        };
        Fixture f;

        // All at once: they are independent and each keeps its own time.
        QElapsedTimer clock;
        clock.start();
        // All eight kinds are raised in one loop, so their banners show at the same time.
        for (const auto &toast : toasts)
            f.model.show(toast.toast);
        for (const auto &toast : toasts) {
            ToastBanner *banner = f.banner(toast.toast.kind);
            QVERIFY2(banner, qPrintable(toast.title));
            QCOMPARE(banner->title(), toast.title);
            QCOMPARE(banner->subtitle(), toast.subtitle);
            QVERIFY(banner->hasIcon());
            QCOMPARE(banner->mode(), ToastDisplayMode::banner);
        }
        // A second raise never extends any of them (its new payload is
        // checked in raisedAgainShowsTheNewPayloadAndKeepsItsTime).
        QTest::qWait(300);
        // Each kind is raised again 300 ms later; the checks below still count its lifetime from
        // the first raise.
        for (const auto &toast : toasts)
            f.model.show(toast.toast);

        QHash<int, qint64> hiddenAt;
        // Polls every 5 ms and records the elapsed time at which each kind first stops showing,
        // until all are gone or 30 s pass.
        while (hiddenAt.size() < int(std::size(toasts)) && clock.elapsed() < 30000) {
            for (const auto &toast : toasts)
                if (!hiddenAt.contains(int(toast.toast.kind)) && !f.showing(toast.toast.kind))
                    hiddenAt.insert(int(toast.toast.kind), clock.elapsed());
            QTest::qWait(5);
        }
        for (const auto &toast : toasts) {
            // -1 marks a toast that never hid within 30 s, which fails the lower bound below.
            const qint64 shown = hiddenAt.value(int(toast.toast.kind), -1);
            // Each goes, and never before its time.
            QVERIFY2(shown >= toast.seconds * 1000 - 50,
                     qPrintable(QStringLiteral("%1: %2 ms").arg(toast.title).arg(shown)));
            // A shorter lifetime ends first, however late a loaded machine
            // runs the timers (all were raised together).
            for (const auto &other : toasts)
                if (other.seconds > toast.seconds)
                    QVERIFY2(shown <= hiddenAt.value(int(other.toast.kind)),
                             qPrintable(QStringLiteral("%1 went after %2").arg(toast.title, other.title)));
        }
    }

    void tapsWithoutDismissalActAndStay()
    {
        Fixture f;
        // The opener records "bin" for this tap, and the banner stays up.
        f.model.show(WindowToast::noteMovedToBin(QString()));
        test::tap(f.banner(Kind::noteMovedToBin));
        QCOMPARE(f.opener.opened, QStringList{QStringLiteral("bin")});
        QVERIFY(f.showing(Kind::noteMovedToBin));

        f.model.show(WindowToast::noteMovedToAnotherNote(QStringLiteral("Child"), QStringLiteral("Parent"),
                                                         QStringLiteral("abcdefghij_0123456789")));
        // The tap opens the parent note id carried in the toast and leaves the banner up.
        test::tap(f.banner(Kind::noteMovedToAnotherNote));
        QCOMPARE(f.opener.opened.last(), QStringLiteral("abcdefghij_0123456789"));
        QVERIFY(f.showing(Kind::noteMovedToAnotherNote));

        f.model.show(WindowToast::noteMovedError(QStringLiteral("Refused")));
        // The error toast's tap opens nothing: the opener still holds only the two earlier opens.
        test::tap(f.banner(Kind::noteMovedError));
        QVERIFY(f.showing(Kind::noteMovedError));
        QCOMPARE(f.opener.opened.size(), 2);
    }

    void copyLinkToastCopiesAndFollowsUp()
    {
        Fixture f;
        // Seeds the clipboard so an overwrite by the tap is visible.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        f.model.show(WindowToast::noteMovedToPublic(QStringLiteral("Trip"), QStringLiteral("abcdefghij_0123456789")));
        // Tapping copies the note's web link, dismisses this toast and raises linkCopied in its
        // place.
        test::tap(f.banner(Kind::noteMovedToPublic));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("https://notes.example.net:8443/note?id=abcdefghij_0123456789"));
        QVERIFY(!f.showing(Kind::noteMovedToPublic));
        QVERIFY(f.showing(Kind::linkCopied));
        QCOMPARE(f.banner(Kind::linkCopied)->title(), QStringLiteral("Link copied to clipboard"));
        // linkCopied lives 3 s, measured from just after the tap, within 100 ms either way.
        const qint64 shown = lifetime(f, Kind::linkCopied);
        QVERIFY2(std::abs(shown - 3000) <= 100, QByteArray::number(shown));

        // Without a note id the tap only dismisses.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        f.model.show(WindowToast::noteMovedToPublic(QStringLiteral("Trip"), QString()));
        test::tap(f.banner(Kind::noteMovedToPublic));
        // Without a note id the clipboard keeps its text and no linkCopied follows.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QVERIFY(!f.showing(Kind::linkCopied));
        QVERIFY(!f.showing(Kind::noteMovedToPublic));
    }

    void webLinksAreEncodedAndOnlyWebLinksOpen()
    {
        // Reserved characters in the id are percent-encoded inside the query, e.g. & as %26, = as
        // %3D, / as %2F and space as %20, so the id cannot split the query.
        QCOMPARE(noteWebLink(QStringLiteral("a&b=c/d e")).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://notes.example.net:8443/note?id=a%26b%3Dc%2Fd%20e"));
        QStringList opened;
        // The first handler takes URLs to open and the second local paths to reveal; only URLs are
        // recorded here.
        setDesktopHandlers({[&](const QUrl &url) { opened << url.toString(); }, {}});
        // File and javascript URLs and an empty URL are refused with false and never reach the
        // handler; the http URL is handed on once.
        QVERIFY(!openWebUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
        QVERIFY(!openWebUrl(QUrl(QStringLiteral("javascript:alert(1)"))));
        QVERIFY(!openWebUrl(QUrl()));
        QVERIFY(openWebUrl(QUrl(QStringLiteral("http://example.com/"))));
        QCOMPARE(opened, QStringList{QStringLiteral("http://example.com/")});
    }

    void openInBrowserAndRevealDismissOnTap()
    {
        Fixture f;
        QStringList opened, revealed;
        // Both handlers record, so the checks can tell which target each tap handed on.
        setDesktopHandlers({[&](const QUrl &url) { opened << url.toString(QUrl::FullyEncoded); },
                            [&](const QString &path) { revealed << path; }});

        f.model.show(WindowToast::noteLinkCopied(QStringLiteral("abcdefghij_0123456789")));
        test::tap(f.banner(Kind::noteLinkCopied));
        QCOMPARE(opened, QStringList{QStringLiteral("https://notes.example.net:8443/note?id=abcdefghij_0123456789")});
        QVERIFY(!f.showing(Kind::noteLinkCopied));

        // exportDone carries a local file URL; the tap hands its path, not the URL, to the reveal
        // handler and dismisses.
        f.model.show(WindowToast::exportDone(QUrl::fromLocalFile(QStringLiteral("/tmp/exports/My note.inetloc"))));
        test::tap(f.banner(Kind::exportDone));
        QCOMPARE(revealed, QStringList{QStringLiteral("/tmp/exports/My note.inetloc")});
        QVERIFY(!f.showing(Kind::exportDone));

        // Missing targets: dismissed, nothing handed on.
        f.model.show(WindowToast::exportDone(QUrl()));
        // An empty export URL and an empty note id: each tap dismisses but hands nothing on, so
        // both counts stay at one.
        test::tap(f.banner(Kind::exportDone));
        f.model.show(WindowToast::noteLinkCopied(QString()));
        test::tap(f.banner(Kind::noteLinkCopied));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(revealed.size(), 1);
        QVERIFY(!f.showing(Kind::exportDone) && !f.showing(Kind::noteLinkCopied));
    }

    // A toast raised again while it shows, in a real note window: the banner
    // shows the second payload and a tap acts on the second target, but the
    // toast still hides its time after the first raise.
    void raisedAgainShowsTheNewPayloadAndKeepsItsTime()
    {
        const QString shown = QStringLiteral("abcdefghij_0000000000");
        const QString first = QStringLiteral("abcdefghij_1111111111");
        const QString second = QStringLiteral("abcdefghij_2222222222");
        StorageUser().setAppToken(QString());
        QStringList browsed;
        setDesktopHandlers({[&](const QUrl &url) { browsed << url.toString(QUrl::FullyEncoded); }, {}});
        // A full app with default options and a real main window for the note id in shown; its
        // root view has its own toast overlay and model.
        TsyApp app(TsyApp::Options{});
        app.start();
        app.windows().openMainWindow(NoteViewer{shown});
        MainGroupWindow *window = app.windows().mainWindowFor(NoteViewer{shown});
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        RootView *root = window->rootView();
        ToastOverlay *overlay = root->toastOverlay();
        const QString moved = toastId(Kind::noteMovedToAnotherNote);

        QElapsedTimer clock;
        // Started just before the first raise, so the hiding time is measured from it.
        clock.start();
        root->toasts()->show(
            WindowToast::noteMovedToAnotherNote(QStringLiteral("Child"), QStringLiteral("First parent"), first));
        root->toasts()->show(WindowToast::noteLinkCopied(first));
        // 1.2 s in, both kinds are raised again with the second payload while their banners still
        // show.
        QTest::qWait(1200);
        root->toasts()->show(WindowToast::noteMovedToAnotherNote(QStringLiteral("Other child"),
                                                                 QStringLiteral("Second parent"), second));
        root->toasts()->show(WindowToast::noteLinkCopied(second));
        ToastBanner *banner = overlay->banner(moved);
        QVERIFY(banner);
        // The banner already shows the second payload's subtitle.
        QCOMPARE(banner->subtitle(), QStringLiteral("Other child -> Second parent"));

        test::tap(banner);
        // QTRY_VERIFY waits until the tap has opened a window for the second parent; no window may
        // exist for the first.
        QTRY_VERIFY(app.windows().mainWindowFor(NoteViewer{second}));
        QVERIFY(!app.windows().mainWindowFor(NoteViewer{first}));
        // The noteLinkCopied tap opens the link for the second id only.
        test::tap(overlay->banner(toastId(Kind::noteLinkCopied)));
        QCOMPARE(browsed, QStringList{QStringLiteral("https://notes.example.net:8443/note?id=") + second});

        // Not extended by the second raise: gone 4 s after the first one.
        QVERIFY(overlay->banner(moved));
        // Must be gone between 50 ms early and 600 ms late of 4 s after the first raise; counting
        // from the second raise at 1.2 s would put it near 5.2 s and fail.
        while (overlay->banner(moved) && clock.elapsed() < 8000)
            QTest::qWait(5);
        QVERIFY2(clock.elapsed() >= 4000 - 50 && clock.elapsed() <= 4000 + 600,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // A toast on screen while the scheme switches draws its icon in the new one.
    void aShowingToastFollowsASchemeSwitch()
    {
        Fixture f;
        // Sets the theme's current scheme and the application palette, then delivers the resulting
        // events so the banner can redraw before it is read.
        auto applyScheme = [](ColorScheme scheme) {
            setCurrentColorScheme(scheme);
            QApplication::setPalette(paletteFor(scheme));
            QCoreApplication::processEvents();
        };
        applyScheme(ColorScheme::dark);
        f.model.show(WindowToast::linkCopied());
        ToastBanner *banner = f.banner(Kind::linkCopied);
        // The banner's first QLabel child is taken as its icon.
        auto *icon = banner->findChildren<QLabel *>().value(0);
        QVERIFY(icon);
        // The reference picture: the checkmark symbol in the scheme's icColorMain at 20x20 and the
        // banner's device pixel ratio, so the comparison is pixel for pixel.
        auto drawn = [banner](ColorScheme scheme) {
            return symbolIcon(QStringLiteral("checkmark"), namedColor(QStringLiteral("icColorMain"), scheme))
                .pixmap(QSize(20, 20), banner->devicePixelRatioF())
                .toImage();
        };
        QCOMPARE(icon->pixmap().toImage(), drawn(ColorScheme::dark));
        applyScheme(ColorScheme::light);
        // After the switch to light, the label shown earlier must hold the light picture.
        QCOMPARE(icon->pixmap().toImage(), drawn(ColorScheme::light));
    }

    void toastsOfOneWindowStayInIt()
    {
        // Two hosts, each with its own model and overlay; a toast raised on one must not show on
        // the other.
        Fixture storage, note;
        storage.model.show(WindowToast::noteMovedToBin(QString()));
        QCOMPARE(storage.overlay->visibleBanners().size(), 1);
        QVERIFY(note.overlay->visibleBanners().isEmpty());
        QVERIFY(!note.showing(Kind::noteMovedToBin));
        // Several toasts of one window show together.
        storage.model.show(WindowToast::linkCopied());
        QCOMPARE(storage.overlay->visibleBanners().size(), 2);
    }
};

TSY_TEST_MAIN(TestWindowToasts)
#include "tst_windowtoasts.moc"
