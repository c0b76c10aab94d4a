/*
 * Supplies colours, fonts and SVG icons that follow one global light or dark scheme. Named colours
 * come from a JSON catalogue loaded once from resources. setCurrentColorScheme changes the scheme
 * and signals themeNotifier, which followNamedColor uses to update palettes. Icons are
 * SvgIconEngine objects whose path and tint are functions evaluated at draw time, so a scheme
 * change resolves to another SVG or colour and another pixmap cache key. Renderers are parsed once
 * per path.
 */
#include "Theme.h"

#include "platform/Log.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>
#include <functional>

namespace tsy
{

namespace
{

// The one scheme that every colour lookup and icon reads; only setCurrentColorScheme assigns it.
ColorScheme g_scheme = ColorScheme::light;

struct ColorPair {
    QColor light;
    QColor dark;
};

const QHash<QString, ColorPair> &catalogue()
{
    // The static is built on the first lookup and never reloaded. A missing resource leaves the
    // table empty, and every named colour is then an invalid QColor.
    static const QHash<QString, ColorPair> colors = [] {
        QHash<QString, ColorPair> table;
        QFile file(QStringLiteral(":/theme/colors.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcMain, "colour catalogue missing");
            return table;
        }
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            const QJsonObject pair = it.value().toObject();
            // Each key maps to an object with "light" and "dark" strings. An entry that is not an
            // object, or lacks a field, gives an invalid colour for that side.
            table.insert(it.key(), {QColor::fromString(pair.value(QStringLiteral("light")).toString()),
                                    QColor::fromString(pair.value(QStringLiteral("dark")).toString())});
        }
        return table;
    }();
    return colors;
}

QColor pick(ColorPair pair)
{
    return g_scheme == ColorScheme::dark ? pair.dark : pair.light;
}

// One parsed SVG per path, shared by every icon of it; main thread only. The
// renderers belong to the application object and go with it.
QSvgRenderer *renderer(const QString &path)
{
    static QHash<QString, QPointer<QSvgRenderer>> renderers;
    // The QPointer turns null if the renderer was deleted with the application object, and the
    // next call then parses the file again.
    QPointer<QSvgRenderer> &cached = renderers[path];
    if (!cached)
        cached = new QSvgRenderer(path, QCoreApplication::instance());
    return cached;
}

// Makes the light parts of a black-on-transparent drawing transparent: each
// pixel keeps as much of its alpha as it is dark.
void knockOutWhite(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x]; // premultiplied
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            // In premultiplied form no channel exceeds alpha, so kept stays in 0..alpha. Opaque
            // black (alpha 255, channels 0) keeps 255, opaque white keeps nothing, opaque mid grey
            // (255, 128) keeps 127, and half-transparent black (128, 0) keeps 128.
            const int light = qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))); // <= alpha
            const int kept = alpha - light;
            line[x] = qRgba(0, 0, 0, kept);
        }
    }
}

// Draws an SVG at the exact device size asked for; tinted when a colour is given.
class SvgIconEngine : public QIconEngine
{
  public:
    using PathFor = std::function<QString()>;
    using ColorFor = std::function<QColor()>;
    SvgIconEngine(PathFor path, ColorFor color) : m_path(std::move(path)), m_color(std::move(color)) {}

    // The clone shares the same path and colour functions, so it follows the scheme exactly as the
    // original does.
    QIconEngine *clone() const override { return new SvgIconEngine(m_path, m_color); }
    QString key() const override { return QStringLiteral("tsy.svg"); }
    bool isNull() override { return !renderer(m_path())->isValid(); }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const QSize natural = renderer(m_path())->defaultSize();
        // Fits the SVG's natural size into the asked size without distortion; for example, 20x10
        // in 16x16 gives 16x8. With no natural size, the asked size is used as is.
        return natural.isEmpty() ? size : natural.scaled(size, Qt::KeepAspectRatio);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Works in device pixels and centres the result. With a 16x16 rect, ratio 2 and a 20x10
        // SVG, the pixmap is 32x16 with a logical size of 16x8, drawn 4 px below the rect's top.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = render(actualSize(rect.size(), mode, state) * ratio, ratio, mode);
        const QSize logical = (QSizeF(pixmap.size()) / ratio).toSize();
        const QRect target(rect.x() + (rect.width() - logical.width()) / 2,
                           rect.y() + (rect.height() - logical.height()) / 2, logical.width(), logical.height());
        painter->drawPixmap(target, pixmap);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // No device ratio is known here, so the size is taken as device pixels at ratio 1.
        return render(actualSize(size, mode, state), 1.0, mode);
    }

    // QIcon asks with the size already in device pixels.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return render(actualSize(size, mode, state), scale, mode);
    }

  private:
    // Renders at `device` pixels, for a screen of that pixel ratio. A list
    // paints the same few symbols on every row: each size, colour and mode
    // of a symbol is drawn once and kept.
    QPixmap render(const QSize &device, qreal scale, QIcon::Mode mode)
    {
        if (device.isEmpty())
            return {};
        // The key holds the resolved path and colour, so light and dark variants, or two tints of
        // one symbol, never share a cached pixmap.
        const QString key = QStringLiteral("tsy.svg|%1|%2|%3x%4|%5|%6")
                                .arg(m_path(), m_color ? m_color().name(QColor::HexArgb) : QString())
                                .arg(device.width())
                                .arg(device.height())
                                .arg(scale)
                                .arg(int(mode));
        QPixmap kept;
        if (QPixmapCache::find(key, &kept))
            return kept;
        QPixmap pixmap = draw(device, scale, mode);
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    QPixmap draw(const QSize &device, qreal scale, QIcon::Mode mode)
    {
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer(m_path())->render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
            if (m_color) {
                // The symbols are drawn in black; white parts (the cross of
                // a filled circle) are holes that must stay holes when tinted.
                p.end();
                // The painter is ended so the rendered pixels are in the image before they are
                // rewritten, then begun again for the tint.
                knockOutWhite(image);
                p.begin(&image);
                // SourceIn paints the colour only where pixels remain and keeps each pixel's
                // alpha, so the shape and its holes survive.
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(image.rect(), m_color());
            }
            if (mode == QIcon::Disabled) {
                // DestinationIn with alpha 102 scales every pixel's alpha by 102/255, leaving
                // disabled icons at about 40 percent opacity.
                p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                p.fillRect(image.rect(), QColor(0, 0, 0, 102));
            }
        }
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    PathFor m_path;
    ColorFor m_color;
};

QFont systemFont(int pixelSize)
{
    // A copy of the application font as it is at the moment of the call, with only its pixel size
    // changed.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

ColorScheme currentColorScheme()
{
    return g_scheme;
}

void setCurrentColorScheme(ColorScheme scheme)
{
    if (scheme == g_scheme)
        return;
    g_scheme = scheme;
    Q_EMIT themeNotifier().schemeChanged(scheme);
}

ThemeNotifier &themeNotifier()
{
    static ThemeNotifier *notifier = new ThemeNotifier;
    return *notifier;
}

QColor namedColor(const QString &name)
{
    return namedColor(name, g_scheme);
}

void followNamedColor(QWidget *widget, QPalette::ColorRole role, const QString &name)
{
    auto apply = [widget, role, name] {
        QPalette palette = widget->palette();
        palette.setColor(role, namedColor(name));
        widget->setPalette(palette);
    };
    apply();
    // The widget is the connection's context, so the connection ends when the widget is destroyed
    // and apply never touches a deleted widget.
    QObject::connect(&themeNotifier(), &ThemeNotifier::schemeChanged, widget, apply);
}

QColor namedColor(const QString &name, ColorScheme scheme)
{
    const auto it = catalogue().constFind(name);
    // An unknown name gives an invalid QColor rather than a fallback.
    if (it == catalogue().constEnd())
        return {};
    return scheme == ColorScheme::dark ? it->dark : it->light;
}

QStringList namedColorNames()
{
    return catalogue().keys();
}

// Each generated function looks up the catalogue under its own name, so a function name and its
// JSON key must match.
#define TSY_NAMED_COLOR(name)                                                                                          \
    QColor name()                                                                                                      \
    {                                                                                                                  \
        return namedColor(QStringLiteral(#name));                                                                      \
    }
TSY_NAMED_COLOR(txtColorMain)
TSY_NAMED_COLOR(txtColorLight)
TSY_NAMED_COLOR(txtColorCounter)
TSY_NAMED_COLOR(txtColorLightPopover)
TSY_NAMED_COLOR(icColorMain)
TSY_NAMED_COLOR(icColorLight)
TSY_NAMED_COLOR(icColorLightPopover)
TSY_NAMED_COLOR(bgColorMain)
TSY_NAMED_COLOR(bgColorSecond)
TSY_NAMED_COLOR(bgColorSecondPinned)
TSY_NAMED_COLOR(bgColorPlaceholder)
TSY_NAMED_COLOR(bgColorItemPopover)
TSY_NAMED_COLOR(bgColorCounter)
TSY_NAMED_COLOR(bgColorActionSwipe)
TSY_NAMED_COLOR(bgColorSheetMain)
TSY_NAMED_COLOR(bgDividerLight)
#undef TSY_NAMED_COLOR

// The platform's standard colours, in their light and dark appearance.
QColor colorWarningRed()
{
    return pick({QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0x45, 0x3A)});
}
QColor colorErrorRed()
{
    return pick({QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0x45, 0x3A)});
}
QColor colorBlue()
{
    return pick({QColor(0x00, 0x7A, 0xFF), QColor(0x0A, 0x84, 0xFF)});
}
QColor colorFileIconBlue()
{
    return colorBlue();
}
QColor colorLimitWarningYellow()
{
    return pick({QColor(0xFF, 0xCC, 0x00), QColor(0xFF, 0xD6, 0x0A)});
}
// Darker than the platform's blue and red so white text on them stays readable.
QColor colorPublicMarkerBlue()
{
    return pick({QColor(0x00, 0x66, 0xDD), QColor(0x0A, 0x66, 0xD8)});
}
QColor colorBinMarkerRed()
{
    return pick({QColor(0xD7, 0x00, 0x15), QColor(0xD4, 0x2F, 0x27)});
}
QColor colorBadgeWhite()
{
    return QColor(Qt::white);
}
QColor colorGoogleButtonWhite()
{
    return QColor(Qt::white);
}
QColor colorOnboardingButtonText()
{
    // Looks up "txtColorOnboardingBtn", a key that differs from the function's name.
    return namedColor(QStringLiteral("txtColorOnboardingBtn"));
}

// Each generated font is built on its first call and kept, so a later change of the application
// font does not reach it.
#define TSY_FONT(name, size)                                                                                           \
    const QFont &name()                                                                                                \
    {                                                                                                                  \
        static const QFont font = systemFont(size);                                                                    \
        return font;                                                                                                   \
    }
TSY_FONT(fontSize13, 13)
TSY_FONT(fontSize13Field, 13)
TSY_FONT(fontSize13Placeholder, 13)
TSY_FONT(fontSize13Counter, 13)
TSY_FONT(fontSize12Counter, 12)
TSY_FONT(fontSize12Button, 12)
TSY_FONT(fontSize12Option, 12)
TSY_FONT(fontSize16, 16)
#undef TSY_FONT

QIcon namedImage(const QString &name)
{
    const QString light = QStringLiteral(":/images/%1.svg").arg(name);
    const QString dark = QStringLiteral(":/images/%1_dark.svg").arg(name);
    // Whether a dark variant exists is checked once, here; the engine then uses it only while the
    // scheme is dark.
    const bool hasDark = QFile::exists(dark);
    return QIcon(new SvgIconEngine([=] { return hasDark && g_scheme == ColorScheme::dark ? dark : light; }, {}));
}

bool hasSymbol(const QString &symbol)
{
    return QFile::exists(QStringLiteral(":/icons/%1.svg").arg(symbol));
}

QIcon symbolIcon(const QString &symbol, const QColor &color)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(symbol);
    // The tint is fixed to this colour. The colour-name overload below looks its colour up again
    // on each draw and so follows the scheme.
    return QIcon(new SvgIconEngine([path] { return path; }, [color] { return color; }));
}

QIcon symbolIcon(const QString &symbol, const QString &colorName)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(symbol);
    return QIcon(new SvgIconEngine([path] { return path; }, [colorName] { return namedColor(colorName); }));
}

QPixmap cardPixmap(const QSize &size, qreal ratio, const QColor &fill)
{
    // The pixmap is size times ratio in device pixels, while drawing uses logical coordinates, so
    // the corners keep an 8-pixel logical radius on any screen.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, 8);
    p.fillPath(card, fill);
    return pixmap;
}

} // namespace tsy
