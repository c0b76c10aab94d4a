#pragma once

#include <QImage>

namespace tsy::test
{

// Pixels of a yellow emoji face ("😀") drawn as a colour picture in `image`:
// none where text, an outline emoji, a selection or a window is drawn, in
// either colour scheme.
inline int yellowPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 180 && c.green() > 140 && c.blue() < 90 ? 1 : 0;
        }
    }
    return count;
}

} // namespace tsy::test
