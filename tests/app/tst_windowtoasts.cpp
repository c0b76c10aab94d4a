#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/Desktop.h"
#include "app/ToastGlobal.h"
#include "app/ViewModelWindowAlertToast.h"
#include "platform/widgets/ToastOverlay.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>

using namespace tsy;

namespace
{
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
    ToastBanner *banner(const char *flag) { return overlay->banner(&model, flag); }
};

// The milliseconds from now until the flag turns false.
qint64 lifetime(const ViewModelWindowAlertToast &model, const char *flag)
{
    QElapsedTimer clock;
    clock.start();
    while (model.property(flag).toBool() && clock.elapsed() < 8000)
        QTest::qWait(5);
    return clock.elapsed();
}

void raise(ViewModelWindowAlertToast &model, const char *flag)
{
    model.setProperty(flag, true);
}
} // namespace

class TestWindowToasts : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_windowtoasts");
        qputenv("TSY_SERVICE_URL", "https://notes.example.net:8443");
    }
    void cleanup() { setDesktopHandlers({}); }

    void eachToastHasItsLookAndLifetime()
    {
        const struct {
            const char *flag;
            QString title;
            QString subtitle;
            int seconds;
        } toasts[] = {
            {"showAlertNoteMovedToBin", "Note Moved To Bin", "My note", 4},
            {"showAlertNoteMovedToAnotherNote", "Note Moved (click to open new parent note)", "Child -> Parent", 4},
            {"showAlertNoteMovedToError", "Note already in this note", "", 4},
            {"showAlertLinkCopied", "Link copied to clipboard", "", 3},
            {"showAlertNoteMovedToPublic", "Click to copy link", "Shared", 5},
            {"showAlertExportDone", "Shortcut exported. Click to open containing folder.", "", 5},
            {"showAlertNoteLinkCopied", "Note Link Copied To Clipboard", "Click to open in browser", 4},
        };
        Fixture f;
        f.model.subTiltleNoteMovedToBin = QStringLiteral("My note");
        f.model.movedSubtitle = QStringLiteral("Child");
        f.model.movedToSubtitle = QStringLiteral("Parent");
        f.model.movedErrorTitle = QStringLiteral("Note already in this note");
        f.model.movedErrorSubtitle.reset();
        f.model.movedToPublicSubTitle = QStringLiteral("Shared");

        // All seven at once: they are independent and each keeps its own time.
        QElapsedTimer clock;
        clock.start();
        for (const auto &toast : toasts)
            raise(f.model, toast.flag);
        for (const auto &toast : toasts) {
            ToastBanner *banner = f.banner(toast.flag);
            QVERIFY2(banner, toast.flag);
            QCOMPARE(banner->title(), toast.title);
            QCOMPARE(banner->subtitle(), toast.subtitle);
            QVERIFY(banner->hasIcon());
            QCOMPARE(banner->mode(), ToastDisplayMode::banner);
        }
        // A second raise does not extend any of them.
        QTest::qWait(300);
        for (const auto &toast : toasts)
            raise(f.model, toast.flag);

        QHash<QByteArray, qint64> hiddenAt;
        while (hiddenAt.size() < int(std::size(toasts)) && clock.elapsed() < 8000) {
            for (const auto &toast : toasts)
                if (!hiddenAt.contains(toast.flag) && !f.model.property(toast.flag).toBool())
                    hiddenAt.insert(toast.flag, clock.elapsed());
            QTest::qWait(5);
        }
        for (const auto &toast : toasts) {
            const qint64 shown = hiddenAt.value(toast.flag, -1);
            QVERIFY2(std::abs(shown - toast.seconds * 1000) <= 100,
                     qPrintable(QStringLiteral("%1: %2 ms").arg(QString::fromLatin1(toast.flag)).arg(shown)));
            QVERIFY(!f.banner(toast.flag));
        }
    }

    void tapsWithoutDismissalActAndStay()
    {
        Fixture f;
        raise(f.model, "showAlertNoteMovedToBin");
        test::tap(f.banner("showAlertNoteMovedToBin"));
        QCOMPARE(f.opener.opened, QStringList{QStringLiteral("bin")});
        QVERIFY(f.model.showAlertNoteMovedToBin());

        f.model.movedToPostId = QStringLiteral("abcdefghij_0123456789");
        raise(f.model, "showAlertNoteMovedToAnotherNote");
        test::tap(f.banner("showAlertNoteMovedToAnotherNote"));
        QCOMPARE(f.opener.opened.last(), QStringLiteral("abcdefghij_0123456789"));
        QVERIFY(f.model.showAlertNoteMovedToAnotherNote());

        raise(f.model, "showAlertNoteMovedToError");
        test::tap(f.banner("showAlertNoteMovedToError"));
        QVERIFY(f.model.showAlertNoteMovedToError());
        QCOMPARE(f.opener.opened.size(), 2);
    }

    void copyLinkToastCopiesAndFollowsUp()
    {
        Fixture f;
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        f.model.movedToPublicSubTitle = QStringLiteral("Trip");
        f.model.movedToPublicPostId = QStringLiteral("abcdefghij_0123456789");
        raise(f.model, "showAlertNoteMovedToPublic");
        test::tap(f.banner("showAlertNoteMovedToPublic"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("https://notes.example.net:8443/note?id=abcdefghij_0123456789"));
        QVERIFY(!f.model.showAlertNoteMovedToPublic());
        QVERIFY(!f.banner("showAlertNoteMovedToPublic"));
        QVERIFY(f.model.showAlertLinkCopied());
        QCOMPARE(f.banner("showAlertLinkCopied")->title(), QStringLiteral("Link copied to clipboard"));
        const qint64 shown = lifetime(f.model, "showAlertLinkCopied");
        QVERIFY2(std::abs(shown - 3000) <= 100, QByteArray::number(shown));

        // Without a note id the tap only dismisses.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        f.model.movedToPublicPostId.reset();
        raise(f.model, "showAlertNoteMovedToPublic");
        test::tap(f.banner("showAlertNoteMovedToPublic"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QVERIFY(!f.model.showAlertLinkCopied());
        QVERIFY(!f.model.showAlertNoteMovedToPublic());
    }

    void webLinksAreEncodedAndOnlyWebLinksOpen()
    {
        QCOMPARE(noteWebLink(QStringLiteral("a&b=c/d e")).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://notes.example.net:8443/note?id=a%26b%3Dc%2Fd%20e"));
        QStringList opened;
        setDesktopHandlers({[&](const QUrl &url) { opened << url.toString(); }, {}});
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
        setDesktopHandlers({[&](const QUrl &url) { opened << url.toString(QUrl::FullyEncoded); },
                            [&](const QString &path) { revealed << path; }});

        f.model.noteLinkCopiedPostId = QStringLiteral("abcdefghij_0123456789");
        raise(f.model, "showAlertNoteLinkCopied");
        test::tap(f.banner("showAlertNoteLinkCopied"));
        QCOMPARE(opened, QStringList{QStringLiteral("https://notes.example.net:8443/note?id=abcdefghij_0123456789")});
        QVERIFY(!f.model.showAlertNoteLinkCopied());

        f.model.exportDoneURL = QUrl::fromLocalFile(QStringLiteral("/tmp/exports/My note.inetloc"));
        raise(f.model, "showAlertExportDone");
        test::tap(f.banner("showAlertExportDone"));
        QCOMPARE(revealed, QStringList{QStringLiteral("/tmp/exports/My note.inetloc")});
        QVERIFY(!f.model.showAlertExportDone());

        // Missing targets: dismissed, nothing handed on.
        f.model.exportDoneURL.clear();
        f.model.noteLinkCopiedPostId.reset();
        raise(f.model, "showAlertExportDone");
        test::tap(f.banner("showAlertExportDone"));
        raise(f.model, "showAlertNoteLinkCopied");
        test::tap(f.banner("showAlertNoteLinkCopied"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(revealed.size(), 1);
        QVERIFY(!f.model.showAlertExportDone() && !f.model.showAlertNoteLinkCopied());
    }

    void toastsOfOneWindowStayInIt()
    {
        Fixture storage, note;
        raise(storage.model, "showAlertNoteMovedToBin");
        QCOMPARE(storage.overlay->visibleBanners().size(), 1);
        QVERIFY(note.overlay->visibleBanners().isEmpty());
        QVERIFY(!note.model.showAlertNoteMovedToBin());
        // Several toasts of one window show together.
        raise(storage.model, "showAlertLinkCopied");
        QCOMPARE(storage.overlay->visibleBanners().size(), 2);
    }
};

TSY_TEST_MAIN(TestWindowToasts)
#include "tst_windowtoasts.moc"
