/*
 * Tests the theme layer: the catalogue of named colours in light and dark, the contrast of colours
 * that carry meaning, accessors and images that follow the scheme set through
 * setCurrentColorScheme, fixed font pixel sizes, and tinted symbol icons and their cache. It also
 * tests the rules that turn a stored appearance setting and the desktop scheme into the scheme
 * shown. Several tests switch the process-wide current scheme and leave it light before they
 * return. The last two tests drive an Appearance object, after which the application style and
 * palette follow the scheme it applies.
 */
#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/ContrastRatio.h"
#include "app/Theme.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QListWidget>
#include <QMetaEnum>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <cmath>

using namespace tsy;

namespace
{
// A translucent fill over an opaque background, as the painter composes it.
QColor over(const QColor &fill, qreal opacity, const QColor &background)
{
    // Linear blend per channel, e.g. at opacity 0.2 a fill channel of 1.0 over a background of 0.0
    // gives 0.2, and 0.0 over 1.0 gives 0.8. The alpha of both inputs is ignored and the result is
    // opaque.
    auto mix = [opacity](double f, double b) { return f * opacity + b * (1 - opacity); };
    return QColor::fromRgbF(mix(fill.redF(), background.redF()), mix(fill.greenF(), background.greenF()),
                            mix(fill.blueF(), background.blueF()));
}

// True as soon as any pixel has non-zero alpha, so a fully transparent or empty image has no ink;
// used to tell that an icon or image drew anything at all.
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}
} // namespace

// Qt Test runs each private slot in declaration order; a slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class TestTheme : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_theme"); }

    void namedColorsResolveInLightAndDark()
    {
        // The full list of named colours; the catalogue must hold exactly these names, no more and
        // no fewer.
        const QStringList names = {"txtColorMain",         "txtColorLight",        "txtColorCounter",
                                   "txtColorLightPopover", "icColorMain",          "icColorLight",
                                   "icColorLightPopover",  "bgColorMain",          "bgColorSecond",
                                   "bgColorSecondPinned",  "bgColorPlaceholder",   "bgColorItemPopover",
                                   "bgColorCounter",       "bgColorActionSwipe",   "bgColorSheetMain",
                                   "bgDividerLight",       "txtColorOnboardingBtn"};
        // Both lists are sorted before the comparison, so the catalogue's order does not matter,
        // while a duplicate or a missing name still fails.
        QStringList catalogue = namedColorNames();
        catalogue.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(catalogue, expected);
        // The name is passed as the failure message so a failing row says which colour did not
        // resolve.
        for (const QString &name : names) {
            QVERIFY2(namedColor(name, ColorScheme::light).isValid(), qPrintable(name));
            QVERIFY2(namedColor(name, ColorScheme::dark).isValid(), qPrintable(name));
        }
        // Text stays readable on the main background in both schemes.
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // QColor lightness runs from 0 to 255, so a gap above 150 means light text on a dark
            // background or the reverse; a coarse check next to the contrast test below.
            const int text = namedColor("txtColorMain", scheme).lightness();
            const int background = namedColor("bgColorMain", scheme).lightness();
            QVERIFY(std::abs(text - background) > 150);
        }
        // An unknown name must give an invalid colour rather than a fallback; this call passes no
        // scheme.
        QVERIFY(!namedColor("noSuchColour").isValid());
    }

    // Texts and icons that carry meaning, on the backgrounds they are drawn
    // on, reach 4.5:1 in both schemes.
    void meaningfulColoursContrast_data()
    {
        QTest::addColumn<QString>("foreground");
        QTest::addColumn<QString>("background");
        // Each entry pairs one background with the foregrounds drawn on it. Prefixed names are
        // resolved in meaningfulColoursContrast: palette: reads a QPalette role, fill: calls a
        // theme accessor in the tested scheme, card: composes bgColorPlaceholder at 0.2 opacity
        // over the named colour.
        const struct {
            const char *background;
            QStringList foregrounds;
        } uses[] = {
            // window backgrounds: texts, help texts, sheet buttons, icons
            {"bgColorMain", {"txtColorMain", "txtColorLight", "icColorMain", "icColorLight"}},
            // note rows and sheet lists; a pinned row (its private comment, its pin)
            {"bgColorSecond",
             {"txtColorMain", "txtColorLight", "icColorMain", "icColorLight", "txtColorLightPopover",
              "icColorLightPopover"}},
            {"bgColorSecondPinned", {"txtColorMain", "txtColorLight", "icColorMain", "icColorLight"}},
            {"bgColorItemPopover", {"txtColorMain", "txtColorLightPopover", "icColorLightPopover", "icColorMain"}},
            // counters, and the "storage" capsule filled with the accent
            {"bgColorCounter", {"txtColorCounter"}},
            {"icColorMain", {"txtColorCounter"}},
            // cards and sheet rows: bgColorPlaceholder at 0.2 over the window or a row
            {"card:bgColorMain",
             {"txtColorMain", "txtColorLight", "txtColorLightPopover", "icColorMain", "icColorLight",
              "icColorLightPopover"}},
            {"card:bgColorSecond",
             {"txtColorMain", "txtColorLight", "txtColorLightPopover", "icColorMain", "icColorLight",
              "icColorLightPopover"}},
            // the palette's own pairs: grey sheet buttons, selections, placeholders
            {"palette:Button", {"txtColorLight", "palette:ButtonText"}},
            {"palette:Highlight", {"palette:HighlightedText"}},
            {"palette:Base", {"palette:PlaceholderText", "palette:Text", "palette:Link"}},
            {"palette:Window", {"palette:WindowText"}},
            // the note row's "bin" and "public" capsules
            {"fill:binMarker", {"fill:badgeWhite"}},
            {"fill:publicMarker", {"fill:badgeWhite"}},
        };
        // One row per pair, named like "txtColorMain on bgColorMain", so a failure names the pair;
        // a foreground listed under two backgrounds gives two rows.
        for (const auto &use : uses)
            for (const QString &foreground : use.foregrounds)
                QTest::newRow(qPrintable(foreground + QStringLiteral(" on ") + QLatin1String(use.background)))
                    << foreground << QString::fromLatin1(use.background);
    }
    void meaningfulColoursContrast()
    {
        QFETCH(QString, foreground);
        QFETCH(QString, background);
        // Each row checks its pair in both schemes, and the failure message names the scheme.
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QPalette palette = paletteFor(scheme);
            auto resolve = [&](const QString &name) {
                if (name.startsWith(QLatin1String("palette:"))) {
                    // mid(8) drops the eight characters of "palette:"; keyToValue maps a role name
                    // such as Base to its enum value and returns -1 for an unknown name.
                    const QByteArray role = name.mid(8).toLatin1();
                    const int value = QMetaEnum::fromType<QPalette::ColorRole>().keyToValue(role.constData());
                    return palette.color(QPalette::ColorRole(value));
                }
                if (name.startsWith(QLatin1String("fill:"))) {
                    // The fill accessors read the process-wide current scheme instead of taking
                    // one, so the tested scheme is set for the call and the scheme that was
                    // current before is put back afterwards.
                    const ColorScheme current = currentColorScheme();
                    setCurrentColorScheme(scheme);
                    const QString fill = name.mid(5);
                    // An unknown fill name gives an invalid QColor, which the validity check below
                    // reports with both names.
                    const QColor color = fill == QLatin1String("binMarker")      ? colorBinMarkerRed()
                                         : fill == QLatin1String("publicMarker") ? colorPublicMarkerBlue()
                                         : fill == QLatin1String("badgeWhite")   ? colorBadgeWhite()
                                                                                 : QColor();
                    setCurrentColorScheme(current);
                    return color;
                }
                // mid(5) drops "card:"; the rest names the window or row colour that the
                // translucent placeholder is composed over.
                if (name.startsWith(QLatin1String("card:")))
                    return over(namedColor("bgColorPlaceholder", scheme), 0.2, namedColor(name.mid(5), scheme));
                return namedColor(name, scheme);
            };
            const QColor fg = resolve(foreground);
            const QColor bg = resolve(background);
            QVERIFY2(fg.isValid() && bg.isValid(), qPrintable(foreground + " / " + background));
            // 4.5:1 is the WCAG AA minimum for normal-size text. The message prints the ratio with
            // two decimals, e.g. "light scheme: #aaaaaa on #ffffff is 2.32:1".
            const double ratio = contrastRatio(fg, bg);
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QStringLiteral("%1 scheme: %2 on %3 is %4:1")
                                    .arg(scheme == ColorScheme::dark ? "dark" : "light", fg.name(), bg.name())
                                    .arg(ratio, 0, 'f', 2)));
        }
    }

    void accessorsFollowTheCurrentScheme()
    {
        // Counts schemeChanged emissions; the single switch to dark below must produce exactly
        // one.
        QSignalSpy changed(&themeNotifier(), &ThemeNotifier::schemeChanged);
        setCurrentColorScheme(ColorScheme::dark);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(txtColorMain(), namedColor("txtColorMain", ColorScheme::dark));
        QCOMPARE(bgDividerLight(), namedColor("bgDividerLight", ColorScheme::dark));
        // Kept so the light value can be compared: colorWarningRed must be resolved per scheme,
        // and after the switch to light it must differ.
        const QColor darkRed = colorWarningRed();
        setCurrentColorScheme(ColorScheme::light);
        QCOMPARE(icColorMain(), namedColor("icColorMain", ColorScheme::light));
        QVERIFY(colorWarningRed() != darkRed);
        // Both reds must read as red in the light scheme: red channel above 200, green and blue
        // below 100 on the 0 to 255 scale.
        for (const QColor &red : {colorWarningRed(), colorErrorRed()})
            QVERIFY(red.red() > 200 && red.green() < 100 && red.blue() < 100);
        // Called without a scheme, namedColor must agree with the accessor while light is current.
        QCOMPARE(colorOnboardingButtonText(), namedColor("txtColorOnboardingBtn"));
    }

    void fontsHaveTheirSizes()
    {
        // Each pair binds the QFont reference the accessor returns; pixelSize, not pointSize, is
        // what must match.
        const std::pair<const QFont &, int> fonts[] = {
            {fontSize13(), 13},        {fontSize13Field(), 13},   {fontSize13Placeholder(), 13},
            {fontSize13Counter(), 13}, {fontSize12Counter(), 12}, {fontSize12Button(), 12},
            {fontSize12Option(), 12},  {fontSize16(), 16}};
        for (const auto &[font, size] : fonts)
            QCOMPARE(font.pixelSize(), size);
        // The same address from two calls shows the accessor hands out one stored QFont rather
        // than building a new one per call.
        QCOMPARE(&fontSize13(), &fontSize13()); // made once and shared
    }

    void namedImagesDrawInBothSchemes()
    {
        // Each image must draw something at 64x64 and device pixel ratio 1 in both schemes; the
        // scheme is set before namedImage is called so that the image for that scheme is picked.
        for (const char *name : {"ic_google_signin", "ic_onboarding_logo", "ic_onboarding_attahments"}) {
            QImage light, dark;
            setCurrentColorScheme(ColorScheme::light);
            light = namedImage(QString::fromLatin1(name)).pixmap(QSize(64, 64), 1.0).toImage();
            setCurrentColorScheme(ColorScheme::dark);
            dark = namedImage(QString::fromLatin1(name)).pixmap(QSize(64, 64), 1.0).toImage();
            QVERIFY2(hasInk(light) && hasInk(dark), name);
        }
        setCurrentColorScheme(ColorScheme::light);
        const QImage logoLight = namedImage("ic_onboarding_logo").pixmap(QSize(64, 64), 1.0).toImage();
        setCurrentColorScheme(ColorScheme::dark);
        const QImage logoDark = namedImage("ic_onboarding_logo").pixmap(QSize(64, 64), 1.0).toImage();
        // Only the logo must differ between the schemes; the other images may be shared.
        QVERIFY(logoLight != logoDark);
        // Leaves light current for the tests that follow.
        setCurrentColorScheme(ColorScheme::light);
    }

    void symbolsAreCrispAtOneAndTwoTimes()
    {
        // Every listed symbol name must be known to hasSymbol.
        for (const char *symbol : {"trash", "arrow.right.square", "info.circle.fill", "checkmark", "clipboard",
                                   "arrow.up.right", "link", "star.fill"})
            QVERIFY2(hasSymbol(QString::fromLatin1(symbol)), symbol);

        const QIcon icon = symbolIcon("trash", QColor(Qt::red));
        const QPixmap one = icon.pixmap(QSize(16, 16), 1.0);
        // At ratio 2.0 the pixmap has 32x32 device pixels for a 16x16 logical size and carries
        // ratio 2.0, so it paints at 16x16 logical pixels.
        const QPixmap two = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(one.size(), QSize(16, 16));
        QCOMPARE(two.size(), QSize(32, 32));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // Drawn from the vector at 2x, not an enlarged 1x picture.
        QVERIFY(two.toImage() != one.toImage().scaled(32, 32));
        // Tinted: every inked pixel has the asked colour.
        const QImage image = two.toImage().convertToFormat(QImage::Format_ARGB32);
        // Only fully opaque pixels are checked, because anti-aliased edges have partial alpha and
        // blended colour. At least one opaque pixel must exist, or an icon that drew nothing would
        // pass.
        bool inked = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    inked = true;
                    // rgb() drops alpha, so only the colour channels are compared.
                    QCOMPARE(pixel.rgb(), QColor(Qt::red).rgb());
                }
            }
        QVERIFY(inked);
    }

    // A symbol is drawn once per size, colour and mode and kept: what was
    // kept for one colour must not come back for another, nor after a
    // scheme switch for a symbol in a named colour.
    void symbolsTakeEachColourTheyAreAskedIn()
    {
        // Returns the colour of the first fully opaque pixel in row order at 32x32, or 0 when
        // there is none, so an icon that drew nothing fails the comparisons.
        const auto inkOf = [](const QIcon &icon) {
            const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() == 255)
                        return image.pixelColor(x, y).rgb();
            return QRgb(0);
        };
        // Same symbol, size and mode in red and then in blue: a cache keyed without the colour
        // would hand back the red picture for blue.
        QCOMPARE(inkOf(symbolIcon("trash", QColor(Qt::red))), QColor(Qt::red).rgb());
        QCOMPARE(inkOf(symbolIcon("trash", QColor(Qt::blue))), QColor(Qt::blue).rgb());
        // This overload takes a colour name, so the same QIcon must resolve the name each time it
        // is drawn. It is drawn after light, dark and light again, which also catches a dark
        // picture kept from the previous switch.
        const QIcon named = symbolIcon("trash", QStringLiteral("colorWarningRed"));
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark, ColorScheme::light}) {
            setCurrentColorScheme(scheme);
            QCOMPARE(inkOf(named), namedColor("colorWarningRed", scheme).rgb());
        }
    }

    void appearanceRules_data()
    {
        // setting is the stored preference: 0 follows the system, 1 is light, 2 is dark, and any
        // other value acts as 0. afterToggle is the value a toggle stores, the opposite of the
        // scheme shown.
        QTest::addColumn<qint64>("setting");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("shownDark");
        QTest::addColumn<qint64>("afterToggle");
        QTest::newRow("system, light desktop") << qint64(0) << false << false << qint64(2);
        QTest::newRow("system, dark desktop") << qint64(0) << true << true << qint64(1);
        QTest::newRow("light") << qint64(1) << true << false << qint64(2);
        QTest::newRow("dark") << qint64(2) << false << true << qint64(1);
        // 7 and -1 are out of range and fall back to following the desktop, as the rows with 0 do.
        QTest::newRow("unknown value acts as system") << qint64(7) << true << true << qint64(1);
        QTest::newRow("negative value acts as system") << qint64(-1) << false << false << qint64(2);
    }
    void appearanceRules()
    {
        QFETCH(qint64, setting);
        QFETCH(bool, systemDark);
        QFETCH(bool, shownDark);
        QFETCH(qint64, afterToggle);
        const ColorScheme system = systemDark ? ColorScheme::dark : ColorScheme::light;
        // E.g. setting 0 with a dark desktop shows dark, and toggling then stores 1 for light.
        const ColorScheme shown = effectiveColorScheme(setting, system);
        QCOMPARE(shown == ColorScheme::dark, shownDark);
        // toggledColorSchemeSetting returns an optional; every row here expects it to hold a
        // value.
        QCOMPARE(toggledColorSchemeSetting(setting, shown), std::optional<qint64>(afterToggle));
    }

    // A list with a style sheet of its own (several of the app's widgets carry one) draws
    // its scroll bar in the scheme shown, also after a switch back to light.
    void styledWidgetsFollowASchemeSwitch()
    {
        // Setting 0 follows the system, so setSystemScheme below decides the scheme shown.
        writeSetting(keyPreferredColorScheme, 0);
        Appearance appearance;
        auto makeList = [] {
            auto list = std::make_unique<QListWidget>();
            for (int i = 0; i < 100; ++i)
                list->addItem(QString::number(i));
            // With a style sheet of its own, the list is drawn through a style-sheet style rather
            // than straight by the application style, the case this test targets.
            list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
            // 100 items in 300 pixels of height make the vertical scroll bar appear, so there is
            // something to grab.
            list->resize(200, 300);
            list->show();
            return list;
        };
        auto scrollBar = [](QListWidget *list) {
            // Delivers the pending palette and style events from a switch before the scroll bar is
            // grabbed.
            QCoreApplication::processEvents();
            return list->verticalScrollBar()->grab().toImage();
        };
        // Runs from each starting scheme, so both the return to light and the return to dark are
        // checked.
        for (ColorScheme first : {ColorScheme::light, ColorScheme::dark}) {
            const ColorScheme second = first == ColorScheme::light ? ColorScheme::dark : ColorScheme::light;
            appearance.setSystemScheme(first);
            const auto switched = makeList();
            QVERIFY(QTest::qWaitForWindowExposed(switched.get()));
            const QImage before = scrollBar(switched.get());
            appearance.setSystemScheme(second);
            // A switch must repaint the scroll bar, and switching back must give the identical
            // picture.
            QVERIFY(scrollBar(switched.get()) != before);
            appearance.setSystemScheme(first);
            QCOMPARE(scrollBar(switched.get()), before);
            appearance.setSystemScheme(second);
            // Drawn as a list made in that scheme draws it.
            const auto fresh = makeList();
            QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
            QCOMPARE(scrollBar(switched.get()), scrollBar(fresh.get()));
        }
    }

    void appearanceAppliesTheSettingAndToggles()
    {
        writeSetting(keyPreferredColorScheme, 0);
        Appearance appearance;
        // With an Appearance alive, the application style is a QProxyStyle over Fusion; the name
        // is lowercased before the comparison.
        auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(style && style->baseStyle());
        QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        appearance.setSystemScheme(ColorScheme::dark);
        QCOMPARE(currentColorScheme(), ColorScheme::dark);
        // The application palette's Window role is the scheme's main background.
        QCOMPARE(QApplication::palette().color(QPalette::Window), namedColor("bgColorMain", ColorScheme::dark));

        // In system mode on a dark desktop the toggle stores light, then dark.
        appearance.toggle();
        // From system mode on a dark desktop, toggling stores 1 for light and applies it at once;
        // the second toggle stores 2.
        QCOMPARE(preferredColorSchemeSetting(), qint64(1));
        QCOMPARE(currentColorScheme(), ColorScheme::light);
        QCOMPARE(QApplication::palette().color(QPalette::Window), namedColor("bgColorMain", ColorScheme::light));
        appearance.toggle();
        QCOMPARE(preferredColorSchemeSetting(), qint64(2));
        QCOMPARE(currentColorScheme(), ColorScheme::dark);

        // A setting written elsewhere (the settings screen) applies at once.
        writeSetting(keyPreferredColorScheme, 5);
        // The stored 5 is out of range and acts as system, so the next setSystemScheme to light
        // shows light with the same Appearance object.
        appearance.setSystemScheme(ColorScheme::light);
        QCOMPARE(currentColorScheme(), ColorScheme::light);
    }
};

TSY_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
