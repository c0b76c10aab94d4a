#pragma once

#include "app/ContrastRatio.h"

#include <QImage>
#include <algorithm>

namespace tsy::test
{

// How well what is drawn in `image` reads on `ground`: the contrast of its
// most distinct pixel (text needs 4.5:1 at least).
inline double drawnContrast(const QImage &image, const QColor &ground)
{
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), ground));
    return best;
}

} // namespace tsy::test
