/*
 * Paints a translucent rounded card with an optional icon or spinner before the text. setBusy
 * swaps the icon slot for a turning arc and asks for a new layout, since sizeHint counts that
 * slot.
 */
#include "MaterialButton.h"

#include "app/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tsy
{

MaterialButton::MaterialButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_spin(new QTimer(this))
{
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setIconSize({14, 14});
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void MaterialButton::setBusy(bool busy)
{
    m_busy = busy;
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    // The busy state can add the icon slot to sizeHint, so the layout must ask for the size again.
    updateGeometry();
    update();
}

QSize MaterialButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Example: 60-pixel text with a 14-pixel icon gives 16 + 60 + 18 = 94 wide; height is the
    // larger of font and icon height plus 16.
    int width = 16 + metrics.horizontalAdvance(text());
    if (m_busy || !icon().isNull())
        width += iconSize().width() + 4;
    return {width, qMax(metrics.height(), iconSize().height()) + 16};
}

void MaterialButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 4, 4);
    QColor material = bgColorMain();
    // Pressing makes the card nearly opaque, 0.95 against 0.8 at rest.
    material.setAlphaF(isDown() ? 0.95 : 0.8);
    painter.fillPath(card, material);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(card);
    }

    int x = 8;
    const QRect iconBox(x, (height() - iconSize().height()) / 2, iconSize().width(), iconSize().height());
    // While busy the spinner takes the icon's place, so the text starts in the same spot either
    // way.
    if (m_busy) {
        QPen pen(txtColorMain(), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(QRectF(iconBox).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
        x += iconSize().width() + 4;
    } else if (!icon().isNull()) {
        icon().paint(&painter, iconBox);
        x += iconSize().width() + 4;
    }
    painter.setPen(txtColorMain());
    // The text box stops 8 pixels short of the right edge, matching the left padding.
    painter.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace tsy
