#include "Appearance.h"

#include "AppStyle.h"
#include "FocusAnnouncer.h"
#include "FocusRing.h"
#include "MaskedTextEvents.h"
#include "platform/Log.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QWidget>

namespace tsy
{

namespace
{
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString readOne = QStringLiteral("ReadOne");

// The portal's color-scheme: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<ColorScheme> fromPortalValue(QVariant value)
{
    // Read() wraps the value in one more variant than ReadOne() and SettingChanged do.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return ColorScheme::dark;
    if (scheme == 2)
        return ColorScheme::light;
    return std::nullopt;
}

QColor blend(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t, a.alphaF() * (1 - t) + b.alphaF() * t);
}
} // namespace

qint64 preferredColorSchemeSetting()
{
    return readDefaultInt(keyPreferredColorScheme, 0);
}

ColorScheme effectiveColorScheme(qint64 setting, ColorScheme system)
{
    if (setting == 2)
        return ColorScheme::dark;
    if (setting == 1)
        return ColorScheme::light;
    return system;
}

std::optional<qint64> toggledColorSchemeSetting(qint64 setting, std::optional<ColorScheme> current)
{
    if (setting == 1)
        return 2;
    if (setting == 2)
        return 1;
    if (!current)
        return std::nullopt;
    return *current == ColorScheme::dark ? 1 : 2;
}

QPalette paletteFor(ColorScheme scheme)
{
    auto c = [scheme](const char *name) { return namedColor(QString::fromLatin1(name), scheme); };
    const QColor window = c("bgColorMain");
    const QColor base = c("bgColorSecond");
    const QColor text = c("txtColorMain");
    const QColor light = c("txtColorLight");
    const QColor accent = c("icColorMain");
    const bool dark = scheme == ColorScheme::dark;

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, c("bgColorItemPopover"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, light);
    p.setColor(QPalette::Button, dark ? blend(base, Qt::white, 0.06) : base);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    p.setColor(QPalette::Highlight, accent);
    // The row colour reads on the accent in both schemes (white on the dark
    // blue of light, dark grey on the light blue of dark).
    p.setColor(QPalette::HighlightedText, base);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, accent);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, blend(window, Qt::white, dark ? 0.15 : 0.6));
    p.setColor(QPalette::Midlight, blend(window, Qt::white, dark ? 0.08 : 0.3));
    p.setColor(QPalette::Mid, blend(window, text, 0.25));
    p.setColor(QPalette::Dark, blend(window, text, 0.45));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, dark ? 200 : 90));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor disabled = text;
        disabled.setAlphaF(0.4);
        p.setColor(QPalette::Disabled, role, disabled);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, blend(window, accent, 0.4));
    return p;
}

Appearance::Appearance(QObject *parent) : QObject(parent)
{
    // The platform's palette before ours replaces it tells a dark desktop apart.
    const QColor platformWindow = QApplication::palette().color(QPalette::Window);
    m_platform = platformWindow.lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
    m_system = m_platform;
    QApplication::setStyle(new AppStyle);
    new FocusRing(this);
    new FocusAnnouncer(this);
    maskHiddenFieldTextEvents();

    connect(&SettingsNotifier::shared(), &SettingsNotifier::changed, this, [this](const QString &key) {
        if (key == keyPreferredColorScheme)
            apply();
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot's argument type must be known by name for QtDBus to match
        // the signal's "ssv" to it; without it the connection silently fails.
        qRegisterMetaType<QDBusVariant>();
        if (!bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                         SLOT(onPortalSettingChanged(QString, QString, QDBusVariant))))
            qCWarning(lcMain, "appearance: cannot follow the desktop's colour scheme: %s",
                      qUtf8Printable(bus.lastError().message()));
    }
    apply();
    askPortal(readOne);
}

ColorScheme Appearance::effectiveScheme() const
{
    return effectiveColorScheme(preferredColorSchemeSetting(), m_system);
}

void Appearance::setSystemScheme(ColorScheme scheme)
{
    m_system = scheme;
    apply();
}

void Appearance::toggle()
{
    const qint64 setting = preferredColorSchemeSetting();
    if (const auto next = toggledColorSchemeSetting(setting, effectiveScheme()))
        writeSetting(keyPreferredColorScheme, *next); // the change notification applies it
}

void Appearance::askPortal(const QString &method)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, method);
    call << appearanceGroup << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError()) {
            // Portals before version 2 have only the older Read.
            if (method == readOne && reply.error().type() == QDBusError::UnknownMethod)
                askPortal(QStringLiteral("Read"));
            return; // no portal: the platform palette's answer stands
        }
        setSystemScheme(fromPortalValue(reply.value()).value_or(m_platform));
    });
}

void Appearance::onPortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    setSystemScheme(fromPortalValue(value.variant()).value_or(m_platform));
}

void Appearance::apply()
{
    const ColorScheme scheme = effectiveScheme();
    if (m_applied == scheme)
        return;
    m_applied = scheme;
    QApplication::setPalette(paletteFor(scheme));
    // A widget with a style sheet of its own (and its children, such as a
    // list's scroll bars) keeps the palette it was polished with; polished
    // again, it takes the new one. This goes before the scheme's change
    // signal, whose handlers then set their named colours over it.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets)
        if (!widget->styleSheet().isEmpty())
            widget->setStyleSheet(widget->styleSheet());
    setCurrentColorScheme(scheme);
    Q_EMIT effectiveSchemeChanged(scheme);
}

} // namespace tsy
