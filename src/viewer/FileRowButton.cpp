/*
 * Paints one files sheet row as a custom button and formats byte counts for it. setRow() stores
 * the row and its download share, updates the accessible name and tooltip, and schedules a
 * repaint. paintEvent() then draws everything from that stored state: the card, the state icon,
 * the elided name with the size after it, the progress bar and the focus ring.
 */
#include "FileRowButton.h"

#include "app/ShownName.h"
#include "app/Theme.h"
#include "platform/widgets/ColourEmoji.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace tsy
{

QString formatByteCount(qint64 bytes)
{
    // Zero is spelled out rather than left to the locale; other counts use base 1024 with one
    // decimal, e.g. 1536 gives "1.5 KB".
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

FileRowButton::FileRowButton(bool editMode, QWidget *parent) : QAbstractButton(parent), m_editMode(editMode)
{
    // Strong focus lets the row take the keyboard focus, which the files sheet relies on for its
    // Delete key handling.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void FileRowButton::setRow(const FileUiTempDownloaded &row, std::optional<double> progress)
{
    m_row = row;
    m_progress = progress;
    // The spoken action follows the state, e.g. "Download " followed by the shown name for a row
    // not yet downloaded.
    const QString action = row.fileDownloadStatus == FileDownloadStatus::none ? QStringLiteral("Download")
                           : row.fileDownloadStatus == FileDownloadStatus::progress
                               ? QStringLiteral("Cancel download of")
                               : QStringLiteral("Show in folder");
    setAccessibleName(action + QLatin1Char(' ') + shownName(row.fileName));
    setToolTip(shownName(row.fileName));
    update();
}

QString FileRowButton::stateSymbol() const
{
    switch (m_row.fileDownloadStatus) {
    case FileDownloadStatus::none:
        return QStringLiteral("arrow.down.square");
    case FileDownloadStatus::progress:
        return QStringLiteral("xmark.circle");
    case FileDownloadStatus::downloaded:
        return QStringLiteral("folder");
    }
    return {};
}

QString FileRowButton::sizeText() const
{
    return formatByteCount(m_row.fileSize);
}

QSize FileRowButton::sizeHint() const
{
    return {300, 44};
}

void FileRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = rect();
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    QColor background = m_editMode ? bgColorItemPopover() : bgColorPlaceholder();
    // Edit mode keeps a fixed 0.7 opacity; otherwise the card goes from 0.2 to 0.3 while pressed.
    background.setAlphaF(m_editMode ? 0.7 : (isDown() ? 0.3 : 0.2));
    painter.fillPath(shape, background);
    painter.setClipPath(shape);

    // The state icon at the trailing edge, 16 x 16 with 16 on both sides.
    const QRect iconRect(width() - 32, (height() - 16) / 2, 16, 16);
    const QColor iconColor =
        m_row.fileDownloadStatus == FileDownloadStatus::downloaded ? colorFileIconBlue() : icColorMain();
    symbolIcon(stateSymbol(), iconColor).paint(&painter, iconRect);

    // The name, then the size, between the leading edge and the icon.
    const QFontMetrics nameMetrics(font());
    const QString size = sizeText();
    const QFontMetrics sizeMetrics(fontSize13());
    const int textRight = iconRect.left() - 16;
    const int sizeWidth = sizeMetrics.horizontalAdvance(size);
    // The name gets what is left after the 16 px leading margin, a 4 px gap and the size, and
    // never less than 0. E.g. a width of 300 puts the icon at 268 and textRight at 252, so a 40 px
    // size leaves 192 px for the name.
    const int nameWidth = qMax(0, textRight - 16 - 4 - sizeWidth);
    const QString name = nameMetrics.elidedText(shownName(m_row.fileName), Qt::ElideMiddle, nameWidth);
    const int nameAdvance = nameMetrics.horizontalAdvance(name);
    painter.setPen(txtColorMain());
    drawLineWithColourEmoji(&painter, QRect(16, 0, nameWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    painter.setFont(fontSize13());
    painter.setPen(txtColorLightPopover());
    // The size starts right after the elided name's actual width plus the gap, with 2 px of slack
    // so it is not clipped.
    painter.drawText(QRect(16 + nameAdvance + 4, 0, sizeWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, size);

    // The share received, as a bar along the bottom of the card.
    if (m_row.fileDownloadStatus == FileDownloadStatus::progress && m_progress) {
        QColor track = icColorMain();
        track.setAlphaF(0.15);
        const QRectF bar(0, height() - 3, width(), 3);
        painter.fillRect(bar, track);
        // The filled part is the bar width times the share, e.g. 0.25 on a 300 px row fills 75 px.
        painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * *m_progress, bar.height()), colorFileIconBlue());
    }

    if (hasFocus()) {
        // Clipping is turned off so the card shape does not cut the ring; the 1 px inset keeps the
        // 2 px pen inside the widget.
        painter.setClipping(false);
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), 7, 7);
    }
}

} // namespace tsy
