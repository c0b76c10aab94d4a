#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>

namespace tsy
{

// The relative luminance of a colour (WCAG 2).
inline double relativeLuminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast ratio of two colours (1 to 21); text needs 4.5 at least.
inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `over` drawn at `opacity` (0 to 1) on `under`.
inline QColor composited(const QColor &over, double opacity, const QColor &under)
{
    const auto mix = [opacity](double a, double b) { return a * opacity + b * (1 - opacity); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

// `color` made just dark (on a light background) or light enough (on a dark
// one) for text on `background` to reach a contrast of `ratio` (4.5:1 by
// default).
inline QColor readableOn(QColor color, const QColor &background, double ratio = 4.5)
{
    const bool lightBackground = relativeLuminance(background) > 0.18;
    const QColor toward = lightBackground ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step < 20 && contrastRatio(color, background) < ratio; ++step)
        color = composited(color, 0.9, toward);
    return color;
}

} // namespace tsy
