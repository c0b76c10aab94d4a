#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/Theme.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>

using namespace tsy;

namespace
{
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}
} // namespace

class TestTheme : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_theme"); }

    void namedColorsResolveInLightAndDark()
    {
        const QStringList names = {"txtColorMain",         "txtColorLight",        "txtColorCounter",
                                   "txtColorLightPopover", "icColorMain",          "icColorLight",
                                   "icColorLightPopover",  "bgColorMain",          "bgColorSecond",
                                   "bgColorSecondPinned",  "bgColorPlaceholder",   "bgColorItemPopover",
                                   "bgColorCounter",       "bgColorActionSwipe",   "bgColorSheetMain",
                                   "bgDividerLight",       "txtColorOnboardingBtn"};
        QStringList catalogue = namedColorNames();
        catalogue.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(catalogue, expected);
        for (const QString &name : names) {
            QVERIFY2(namedColor(name, ColorScheme::light).isValid(), qPrintable(name));
            QVERIFY2(namedColor(name, ColorScheme::dark).isValid(), qPrintable(name));
        }
        // Text stays readable on the main background in both schemes.
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const int text = namedColor("txtColorMain", scheme).lightness();
            const int background = namedColor("bgColorMain", scheme).lightness();
            QVERIFY(std::abs(text - background) > 150);
        }
        QVERIFY(!namedColor("noSuchColour").isValid());
    }

    void accessorsFollowTheCurrentScheme()
    {
        QSignalSpy changed(&themeNotifier(), &ThemeNotifier::schemeChanged);
        setCurrentColorScheme(ColorScheme::dark);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(txtColorMain(), namedColor("txtColorMain", ColorScheme::dark));
        QCOMPARE(bgDividerLight(), namedColor("bgDividerLight", ColorScheme::dark));
        const QColor darkRed = colorWarningRed();
        setCurrentColorScheme(ColorScheme::light);
        QCOMPARE(icColorMain(), namedColor("icColorMain", ColorScheme::light));
        QVERIFY(colorWarningRed() != darkRed);
        for (const QColor &red : {colorWarningRed(), colorErrorRed()})
            QVERIFY(red.red() > 200 && red.green() < 100 && red.blue() < 100);
        QCOMPARE(colorOnboardingButtonText(), namedColor("txtColorOnboardingBtn"));
    }

    void fontsHaveTheirSizes()
    {
        const std::pair<const QFont &, int> fonts[] = {
            {fontSize13(), 13},        {fontSize13Field(), 13},   {fontSize13Placeholder(), 13},
            {fontSize13Counter(), 13}, {fontSize12Counter(), 12}, {fontSize12Button(), 12},
            {fontSize12Option(), 12},  {fontSize16(), 16}};
        for (const auto &[font, size] : fonts)
            QCOMPARE(font.pixelSize(), size);
        QCOMPARE(&fontSize13(), &fontSize13()); // made once and shared
    }

    void namedImagesDrawInBothSchemes()
    {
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
        QVERIFY(logoLight != logoDark);
        setCurrentColorScheme(ColorScheme::light);
    }

    void symbolsAreCrispAtOneAndTwoTimes()
    {
        for (const char *symbol : {"trash", "arrow.right.square", "info.circle.fill", "checkmark", "clipboard",
                                   "arrow.up.right", "link", "star.fill"})
            QVERIFY2(hasSymbol(QString::fromLatin1(symbol)), symbol);

        const QIcon icon = symbolIcon("trash", QColor(Qt::red));
        const QPixmap one = icon.pixmap(QSize(16, 16), 1.0);
        const QPixmap two = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(one.size(), QSize(16, 16));
        QCOMPARE(two.size(), QSize(32, 32));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // Drawn from the vector at 2x, not an enlarged 1x picture.
        QVERIFY(two.toImage() != one.toImage().scaled(32, 32));
        // Tinted: every inked pixel has the asked colour.
        const QImage image = two.toImage().convertToFormat(QImage::Format_ARGB32);
        bool inked = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    inked = true;
                    QCOMPARE(pixel.rgb(), QColor(Qt::red).rgb());
                }
            }
        QVERIFY(inked);
    }

    void appearanceRules_data()
    {
        QTest::addColumn<qint64>("setting");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("shownDark");
        QTest::addColumn<qint64>("afterToggle");
        QTest::newRow("system, light desktop") << qint64(0) << false << false << qint64(2);
        QTest::newRow("system, dark desktop") << qint64(0) << true << true << qint64(1);
        QTest::newRow("light") << qint64(1) << true << false << qint64(2);
        QTest::newRow("dark") << qint64(2) << false << true << qint64(1);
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
        const ColorScheme shown = effectiveColorScheme(setting, system);
        QCOMPARE(shown == ColorScheme::dark, shownDark);
        QCOMPARE(toggledColorSchemeSetting(setting, shown), std::optional<qint64>(afterToggle));
    }

    void appearanceAppliesTheSettingAndToggles()
    {
        writeSetting(keyPreferredColorScheme, 0);
        Appearance appearance;
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        appearance.setSystemScheme(ColorScheme::dark);
        QCOMPARE(currentColorScheme(), ColorScheme::dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), namedColor("bgColorMain", ColorScheme::dark));

        // In system mode on a dark desktop the toggle stores light, then dark.
        appearance.toggle();
        QCOMPARE(preferredColorSchemeSetting(), qint64(1));
        QCOMPARE(currentColorScheme(), ColorScheme::light);
        QCOMPARE(QApplication::palette().color(QPalette::Window), namedColor("bgColorMain", ColorScheme::light));
        appearance.toggle();
        QCOMPARE(preferredColorSchemeSetting(), qint64(2));
        QCOMPARE(currentColorScheme(), ColorScheme::dark);

        // A setting written elsewhere (the settings screen) applies at once.
        writeSetting(keyPreferredColorScheme, 5);
        appearance.setSystemScheme(ColorScheme::light);
        QCOMPARE(currentColorScheme(), ColorScheme::light);
    }
};

TSY_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
