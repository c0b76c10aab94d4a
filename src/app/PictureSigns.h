#pragma once

#include <QString>

class QColor;
class QPainter;
class QRect;

namespace tsy
{

// What a tile or view draws in place of a picture that is no picture (a file
// that does not decode): the picture sign, dimmed, with a warning at its
// corner, in the middle of `area`.
void paintBrokenPictureSign(QPainter &painter, const QRect &area);
// What such a picture says of itself (its tooltip).
QString brokenPictureText();

// The ring of a focused picture tile, drawn over its picture along the edge
// of `area`: the accent of the other controls' rings, then a light and a
// dark line inside it, so that some of it stands out on any picture (a blue
// one too).
void paintPictureFocusRing(QPainter &painter, const QRect &area, const QColor &accent);

} // namespace tsy
