#include "PictureSigns.h"

#include "Theme.h"

#include <QPainter>

namespace tsy
{

void paintBrokenPictureSign(QPainter &painter, const QRect &area)
{
    // The sign is at most 24 pixels and shrinks to fit a small area: a 40x16 area gives a 16-pixel
    // square.
    const int side = qMin(24, qMin(area.width(), area.height()));
    const QRect sign(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    symbolIcon(QStringLiteral("photo"), icColorLight()).paint(&painter, sign);
    const int badge = side / 2;
    // The badge is half the sign and centred on its bottom-right corner, so it reaches a quarter
    // side past the sign.
    symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), colorLimitWarningYellow())
        .paint(&painter, QRect(sign.right() - badge / 2, sign.bottom() - badge / 2, badge, badge));
}

QString brokenPictureText()
{
    return QStringLiteral("This file is not a picture that can be shown");
}

void paintPictureFocusRing(QPainter &painter, const QRect &area, const QColor &accent)
{
    const auto band = [&](int inset, int width, const QColor &color) {
        const QRect r = area.adjusted(inset, inset, -inset, -inset);
        painter.fillRect(r.left(), r.top(), r.width(), width, color);
        painter.fillRect(r.left(), r.bottom() - width + 1, r.width(), width, color);
        painter.fillRect(r.left(), r.top(), width, r.height(), color);
        painter.fillRect(r.right() - width + 1, r.top(), width, r.height(), color);
    };
    // From the outside in: a 2-pixel accent band, then 1-pixel white at inset 2 and 1-pixel black
    // at inset 3, each band flush inside the one before.
    band(0, 2, accent);
    band(2, 1, Qt::white);
    band(3, 1, Qt::black);
}

} // namespace tsy
