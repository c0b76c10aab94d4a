#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPalette>
#include <QPixmap>

class QWidget;

namespace tsy
{

enum class ColorScheme { light, dark };

// The scheme every named colour and image resolves in. Set by Appearance;
// themeNotifier().schemeChanged follows each change.
ColorScheme currentColorScheme();
void setCurrentColorScheme(ColorScheme scheme);

class ThemeNotifier : public QObject
{
    Q_OBJECT
  Q_SIGNALS:
    void schemeChanged(tsy::ColorScheme scheme);
};
ThemeNotifier &themeNotifier();

// ---- named colours of the asset catalogue (":/theme/colors.json") ----

// The colour of that name in the given scheme (the current one by default);
// an invalid QColor for a name the catalogue does not hold.
QColor namedColor(const QString &name);
QColor namedColor(const QString &name, ColorScheme scheme);
QStringList namedColorNames();

// Gives the widget's palette role the named colour now and again whenever
// the scheme changes, so text drawn in it stays readable in light and dark.
void followNamedColor(QWidget *widget, QPalette::ColorRole role, const QString &name);

QColor txtColorMain();
QColor txtColorLight();
QColor txtColorCounter();
QColor txtColorLightPopover();
QColor icColorMain();
QColor icColorLight();
QColor icColorLightPopover();
QColor bgColorMain();
QColor bgColorSecond();
QColor bgColorSecondPinned();
QColor bgColorPlaceholder();
QColor bgColorItemPopover();
QColor bgColorCounter();
QColor bgColorActionSwipe();
QColor bgColorSheetMain();
QColor bgDividerLight();

// ---- the platform's standard colours, light and dark variants ----
QColor colorWarningRed();
QColor colorErrorRed();
QColor colorBlue(); // the blue of a text or symbol that stands out (the picker's "Storage")
QColor colorFileIconBlue();
QColor colorLimitWarningYellow();
// Fills of the note row's "public" and "bin" capsules, under white text.
QColor colorPublicMarkerBlue();
QColor colorBinMarkerRed();
QColor colorBadgeWhite();
QColor colorGoogleButtonWhite();
QColor colorOnboardingButtonText(); // the catalogue's "txtColorOnboardingBtn"

// ---- fonts: the system font at a fixed size (logical pixels), shared ----
const QFont &fontSize13();
const QFont &fontSize13Field();
const QFont &fontSize13Placeholder();
const QFont &fontSize13Counter();
const QFont &fontSize12Counter();
const QFont &fontSize12Button();
const QFont &fontSize12Option();
const QFont &fontSize16();

// ---- images ----

// A named image of the catalogue ("ic_google_signin", "ic_onboarding_logo",
// "ic_onboarding_attahments"), drawn from its SVG at any size and pixel
// ratio in the scheme current when it is painted.
QIcon namedImage(const QString &name);

// A symbol icon (":/icons/<symbol>.svg", e.g. "trash", "link") in one colour,
// rendered from the vector at the painter's pixel ratio, so it stays crisp at
// 1x and 2x. The colourName form follows the current scheme when painted.
QIcon symbolIcon(const QString &symbol, const QColor &color);
QIcon symbolIcon(const QString &symbol, const QString &colorName);
bool hasSymbol(const QString &symbol);

// A transparent picture of `size` (at `ratio` pixels a point) holding a card
// with rounded corners filled with `fill`, to draw more on.
QPixmap cardPixmap(const QSize &size, qreal ratio, const QColor &fill);

} // namespace tsy
