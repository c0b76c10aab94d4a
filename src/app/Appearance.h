#pragma once

#include "Theme.h"

#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <optional>

namespace tsy
{

// The user's appearance setting "preferredColorScheme": 0 follows the
// system, 1 light, 2 dark; any other value behaves as 0.
qint64 preferredColorSchemeSetting();

// The scheme the windows show for a setting and the system's scheme.
ColorScheme effectiveColorScheme(qint64 setting, ColorScheme system);
// "Toggle Appearance": 1 -> 2, 2 -> 1; any other setting becomes 1 when the
// current scheme is dark and 2 when it is light; nothing without a scheme.
std::optional<qint64> toggledColorSchemeSetting(qint64 setting, std::optional<ColorScheme> current);

// The Fusion palettes of the two schemes, from the named colours.
QPalette paletteFor(ColorScheme scheme);

// Applies the appearance to the application: the style (Fusion with a focus
// ring on every focused control, AppStyle and FocusRing), the palette
// and the scheme of the named colours, from the setting and the system's
// scheme. Follows changes of either. The system's scheme comes from the XDG
// desktop portal (org.freedesktop.appearance color-scheme) over D-Bus, asked
// without waiting; until it answers, or without a portal, from the lightness
// of the platform's own palette.
class Appearance : public QObject
{
    Q_OBJECT
  public:
    explicit Appearance(QObject *parent = nullptr);

    ColorScheme systemScheme() const { return m_system; }
    ColorScheme effectiveScheme() const;
    void setSystemScheme(ColorScheme scheme);

    // The "Toggle Appearance" command: stores the next setting.
    void toggle();

  Q_SIGNALS:
    void effectiveSchemeChanged(tsy::ColorScheme scheme);

  private Q_SLOTS:
    void onPortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

  private:
    void askPortal(const QString &method);
    void apply();

    ColorScheme m_platform = ColorScheme::light; // from the platform palette
    ColorScheme m_system = ColorScheme::light;
    std::optional<ColorScheme> m_applied;
};

} // namespace tsy
