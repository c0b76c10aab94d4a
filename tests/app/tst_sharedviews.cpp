/*
 * Checks small shared widgets and helpers: registrableDomain, FaviconView loading from a local
 * HttpFixture, PlaceholderTextEdit, TextEditorWithPlaceholder, SectionButton, TextLikeKeyboardKey
 * and HeaderTitle. The favicon test points keyFaviconServiceUrl at the fixture and reads back both
 * the request targets and the drawn pixels. The scheme tests switch a local Appearance and compare
 * palettes with namedColor for the same scheme. The rest check fonts, sizes, margins, opacity and
 * drawn contrast directly.
 */
#include "AppTestSupport.h"
#include "DrawnContrast.h"
#include "HttpFixture.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/RegistrableDomain.h"
#include "app/SharedViews.h"
#include "app/Theme.h"
#include "platform/widgets/AsyncImageView.h"
#include "store/StorageUser.h"

#include <QSignalSpy>
#include <QTextBlock>

using namespace tsy;
using tsy::test::HttpFixture;

class TestSharedViews : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_sharedviews"); }

    // The rows show the rule: the last two host labels, so "news.bbc.co.uk" gives "co.uk". A
    // single label is kept, the port is dropped, and a link with no host gives "".
    void registrableDomainOfLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("domain");
        QTest::newRow("subdomains") << "https://a.b.example.com/x"
                                    << "example.com";
        QTest::newRow("three labels") << "https://www.example.org/page?q=1"
                                      << "example.org";
        QTest::newRow("two labels") << "https://example.com"
                                    << "example.com";
        QTest::newRow("single label with port") << "http://localhost:8080"
                                                << "localhost";
        QTest::newRow("country suffix") << "https://news.bbc.co.uk/"
                                        << "co.uk";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("not a url") << "not a url"
                                   << "";
        QTest::newRow("no host") << "mailto:someone@example.com"
                                 << "";
        QTest::newRow("path only") << "/just/a/path"
                                   << "";
    }
    void registrableDomainOfLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, domain);
        QCOMPARE(registrableDomain(link), domain);
    }

    void faviconRequestsOncePerDomainAndShowsLinkUntilLoaded()
    {
        // Every request gets a 200 response with a dark green PNG; the fixture records each
        // target.
        HttpFixture server([](const QString &) {
            return HttpFixture::Response{200, "image/png", HttpFixture::png(Qt::darkGreen)};
        });
        // Even with the trailing slash, the expected URL below has one slash before "s2", so the
        // join does not double it.
        writeSetting(keyFaviconServiceUrl, server.baseUrl() + QStringLiteral("/"));

        FaviconView first(QStringLiteral("https://docs.example.com/a"), QColor(Qt::blue));
        FaviconView second(QStringLiteral("https://www.example.com/b"), QColor(Qt::blue));
        QCOMPARE(first.size(), QSize(16, 16));
        // Both links share the registrable domain example.com and so the same URL; the targets
        // check below shows only one request was made.
        QCOMPARE(first.requestUrl(), second.requestUrl());
        QCOMPARE(first.requestUrl().toString(),
                 server.baseUrl() + QStringLiteral("/s2/favicons?sz=64&domain=example.com"));
        // The "link" symbol in the given colour until the image is there.
        QVERIFY(!first.imageView()->hasImage());
        const QImage before = first.grab().toImage();
        bool blue = false;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                const QColor pixel = before.pixelColor(x, y);
                // A pixel counts as blue when its blue exceeds both red and green by more than 80.
                blue = blue || (pixel.blue() > pixel.red() + 80 && pixel.blue() > pixel.green() + 80);
            }
        QVERIFY(blue);

        QSignalSpy loaded(second.imageView(), &AsyncImageView::imageLoaded);
        QTRY_VERIFY(first.imageView()->hasImage() && second.imageView()->hasImage());
        QCOMPARE(server.targets(), QStringList{QStringLiteral("/s2/favicons?sz=64&domain=example.com")});
        // The centre of the 16×16 view now shows the loaded image's colour.
        QCOMPARE(first.grab().toImage().pixelColor(8, 8), QColor(Qt::darkGreen));
    }

    void faviconDomainIsPercentEncodedAndMayBeEmpty()
    {
        writeSetting(keyFaviconServiceUrl, QStringLiteral("https://icons.invalid"));
        // An unparsable link keeps the domain parameter, just empty.
        QCOMPARE(FaviconView::faviconUrl(QStringLiteral("not a url")).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://icons.invalid/s2/favicons?sz=64&domain="));
        QCOMPARE(FaviconView::faviconUrl(QStringLiteral("http://xn--bcher-kva.example/")).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://icons.invalid/s2/favicons?sz=64&domain=xn--bcher-kva.example"));
        // A host can hold characters that must not reach the query as they are.
        const QUrl odd = FaviconView::faviconUrl(QStringLiteral("http://a&b=c.example/"));
        // An '&' in the host must be encoded, or it would start a new query item.
        QVERIFY(!odd.query(QUrl::FullyEncoded).contains(QStringLiteral("&b=")));
    }

    void placeholderInsideTheEditorShowsOnlyWhileEmpty()
    {
        PlaceholderTextEdit editor(QStringLiteral("Title"), fontSize13Field(),
                                               QStringLiteral("txtColorMain"), true);
        QVERIFY(editor.isPlaceholderShown());
        QVERIFY(editor.editor()->font().bold());
        QColor placeholder = editor.editor()->palette().color(QPalette::PlaceholderText);
        // The placeholder is txtColorMain at half opacity.
        QVERIFY(std::abs(placeholder.alphaF() - 0.5) < 0.01);
        placeholder.setAlphaF(1);
        QCOMPARE(placeholder, txtColorMain());
        QSignalSpy changed(&editor, &PlaceholderTextEdit::textChanged);
        // Typing hides the placeholder, and deleting back to empty shows it again.
        QTest::keyClick(editor.editor(), Qt::Key_A);
        QVERIFY(!editor.isPlaceholderShown());
        QCOMPARE(editor.text(), QStringLiteral("a"));
        QVERIFY(!changed.isEmpty());
        QTest::keyClick(editor.editor(), Qt::Key_Backspace);
        QVERIFY(editor.isPlaceholderShown());
        PlaceholderTextEdit regular(QStringLiteral("Text"), fontSize13Field(),
                                                QStringLiteral("txtColorMain"), false);
        QVERIFY(!regular.editor()->font().bold());
    }

    // Text typed in an open editor stays readable when the scheme changes.
    void editorTextFollowsTheScheme()
    {
        writeSetting(keyPreferredColorScheme, 0);
        Appearance appearance;
        appearance.setSystemScheme(ColorScheme::light);
        PlaceholderTextEdit title(QStringLiteral("Title"), fontSize13Field(),
                                              QStringLiteral("txtColorMain"), true);
        TextEditorWithPlaceholder captioned(QStringLiteral("Private comment"), fontSize13(),
                                            QStringLiteral("txtColorMain"));
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark, ColorScheme::light}) {
            appearance.setSystemScheme(scheme);
            // Lets queued palette updates arrive before the palettes are read.
            QCoreApplication::processEvents();
            const QColor expected = namedColor(QStringLiteral("txtColorMain"), scheme);
            QCOMPARE(title.editor()->palette().color(QPalette::Text), expected);
            QCOMPARE(captioned.editor()->palette().color(QPalette::Text), expected);
        }
    }

    void captionAboveTheEditorStays()
    {
        TextEditorWithPlaceholder captioned(QStringLiteral("Private comment"), fontSize13(),
                                            QStringLiteral("txtColorMain"));
        QVERIFY(captioned.caption());
        QVERIFY(captioned.caption()->font().bold());
        QCOMPARE(captioned.caption()->text(), QStringLiteral("Private comment"));
        captioned.setText(QStringLiteral("line one\nline two"));
        QVERIFY(!captioned.caption()->isHidden());
        QCOMPARE(captioned.text(), QStringLiteral("line one\nline two"));
        // Line spacing of 2 on every line, and setting the text is no undo step.
        QCOMPARE(captioned.editor()->document()->lastBlock().blockFormat().lineHeight(), 2.0);
        QVERIFY(!captioned.editor()->document()->isUndoAvailable());

        TextEditorWithPlaceholder plain(QString(), fontSize13(), QStringLiteral("txtColorMain"));
        QVERIFY(!plain.caption());
    }

    void smallViews()
    {
        SectionButton button(QStringLiteral("Sign Out"));
        // 0.2 normally, 0.3 while pressed.
        QCOMPARE(button.backgroundOpacity(), 0.2);
        button.setDown(true);
        QCOMPARE(button.backgroundOpacity(), 0.3);

        // One symbol: a fixed square cap.
        TextLikeKeyboardKey symbol(QStringLiteral("N"));
        QCOMPARE(symbol.size(), QSize(20, 20));
        QCOMPARE(symbol.minimumSize(), QSize(20, 20));
        QCOMPARE(symbol.maximumSize(), QSize(20, 20));
        // A key name: as high, and wide enough to show every letter.
        TextLikeKeyboardKey name(QStringLiteral("Backspace"));
        QFont capFont = name.font();
        // The cap must be wider than "Backspace" measured at 12 px.
        capFont.setPixelSize(12);
        QCOMPARE(name.height(), 20);
        QCOMPARE(name.minimumSize(), name.maximumSize());
        QVERIFY(name.width() > QFontMetrics(capFont).horizontalAdvance(QStringLiteral("Backspace")));

        // Its letters read at 4.5:1 at least on the cap, light and dark.
        Appearance appearance;
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            appearance.setSystemScheme(scheme);
            QWidget page;
            page.setAutoFillBackground(true);
            followNamedColor(&page, QPalette::Window, QStringLiteral("bgColorMain"));
            followNamedColor(&page, QPalette::WindowText, QStringLiteral("txtColorMain"));
            auto *cap = new TextLikeKeyboardKey(QStringLiteral("W"), &page);
            page.resize(40, 40);
            cap->move(10, 10);
            QCoreApplication::processEvents();
            const QImage image = cap->grab().toImage();
            // The background is sampled 2 px in from the cap's left edge at mid-height;
            // drawnContrast gives the best contrast found against it.
            const double best = test::drawnContrast(image, image.pixelColor(2, image.height() / 2));
            QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
        }
        appearance.setSystemScheme(ColorScheme::light);

        HeaderTitle header(QStringLiteral("Sign Out"));
        // Upper-cases its text, uses margins of 16 above and 8 below, and draws in txtColorLight.
        QCOMPARE(header.text(), QStringLiteral("SIGN OUT"));
        QCOMPARE(header.contentsMargins(), QMargins(0, 16, 0, 8));
        QCOMPARE(header.palette().color(QPalette::WindowText), txtColorLight());
    }
};

TSY_TEST_MAIN(TestSharedViews)
#include "tst_sharedviews.moc"
