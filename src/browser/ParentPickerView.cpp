#include "ParentPickerView.h"

#include "ViewModelParentSearch.h"
#include "app/ContrastRatio.h"
#include "app/Theme.h"
#include "platform/widgets/ColourEmoji.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmapCache>

namespace tsy
{

namespace
{
// No more of a text than could show on a line `width` wide (no character
// shown is narrower than two pixels, so a cut text still overflows and ends
// in an ellipsis): eliding shapes the whole text it is given, and a note's
// first line may run to hundreds of characters.
QString lineStart(const QString &text, int width)
{
    qsizetype cut = std::max(width / 2, 1) + 1;
    if (cut >= text.size())
        return text;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

const double cardOpacity = 0.2;

// Where a card's arrow is drawn in it.
QRect arrowRect(const QRect &card)
{
    const QRect inner = card.adjusted(16, 0, -16, 0);
    return QRect(inner.right() - 16, inner.center().y() - 8, 16, 16);
}

// A card and its arrow, the same on every row: drawn once for a size and
// the theme's colours, then copied (filling a rounded shape on each row of
// each paint cost more than the rest of the row).
QPixmap rowCardPixmap(const QSize &size, qreal ratio)
{
    QColor background = bgColorPlaceholder();
    background.setAlphaF(float(cardOpacity));
    const QColor arrow = icColorMain();
    const QString key = QStringLiteral("tsy-picker-card-%1x%2@%3-%4-%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(background.rgba())
                            .arg(arrow.rgba());
    QPixmap card;
    if (QPixmapCache::find(key, &card))
        return card;
    card = cardPixmap(size, ratio, background);
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    symbolIcon(QStringLiteral("arrow.right"), arrow).paint(&p, arrowRect(QRect(QPoint(0, 0), size)));
    p.end();
    QPixmapCache::insert(key, card);
    return card;
}
} // namespace

QRect ParentPickerDelegate::cardRect(const QRect &row)
{
    return QRect(row.left() + 16, row.top(), row.width() - 32, rowHeight - 12);
}

QSize ParentPickerDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {300, rowHeight};
}

void ParentPickerDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    p->drawPixmap(card.topLeft(), rowCardPixmap(card.size(), p->device()->devicePixelRatio()));
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(icColorMain(), 2));
        p->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 8, 8);
    }
    const QRect inner = card.adjusted(16, 0, -16, 0);
    const int textWidth = inner.width() - 24;
    QFont bold = fontSize13();
    bold.setBold(true);
    const QString title = index.data(ViewModelParentSearch::TitleRole).toString();
    if (index.data(ViewModelParentSearch::StorageRole).toBool()) {
        p->setFont(bold);
        // The theme's blue, made readable on the card over the sheet (with a
        // margin: the card as painted may round a step away from this one).
        p->setPen(readableOn(colorBlue(), composited(bgColorPlaceholder(), cardOpacity, bgColorSecond()), 4.6));
        p->drawText(QRect(inner.left(), card.top(), textWidth, card.height()), Qt::AlignVCenter, title);
        p->restore();
        return;
    }
    const QString text = index.data(ViewModelParentSearch::TextRole).toString();
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics metrics(fontSize13());
    const int lineCount = (title.isEmpty() ? 0 : 1) + (text.isEmpty() ? 0 : 1);
    int y = card.top() + (card.height() - lineCount * metrics.height()) / 2;
    if (!title.isEmpty()) {
        p->setFont(bold);
        p->setPen(txtColorMain());
        drawLineWithColourEmoji(p, QRect(inner.left(), y, textWidth, boldMetrics.height()), Qt::AlignVCenter,
                                boldMetrics.elidedText(lineStart(title, textWidth), Qt::ElideRight, textWidth));
        y += boldMetrics.height();
    }
    if (!text.isEmpty()) {
        p->setFont(fontSize13());
        p->setPen(txtColorLight());
        drawLineWithColourEmoji(p, QRect(inner.left(), y, textWidth, metrics.height()), Qt::AlignVCenter,
                                metrics.elidedText(lineStart(text, textWidth), Qt::ElideRight, textWidth));
    }
    p->restore();
}

ParentPickerView::ParentPickerView(QWidget *parent) : QListView(parent)
{
    setItemDelegate(new ParentPickerDelegate(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    setTabKeyNavigation(false); // (Tab is taken below, through the rows and on)
    connect(this, &QListView::clicked, this, &ParentPickerView::chosen);
}

void ParentPickerView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (currentIndex().isValid() && !event->isAutoRepeat())
            Q_EMIT chosen(currentIndex());
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void ParentPickerView::focusInEvent(QFocusEvent *event)
{
    if (model() && model()->rowCount() > 0) {
        if (event->reason() == Qt::TabFocusReason)
            setCurrentIndex(model()->index(0, 0));
        else if (event->reason() == Qt::BacktabFocusReason)
            setCurrentIndex(model()->index(model()->rowCount() - 1, 0));
        else if (!currentIndex().isValid())
            setCurrentIndex(model()->index(0, 0));
    }
    QListView::focusInEvent(event);
}

bool ParentPickerView::focusNextPrevChild(bool next)
{
    // Through the rows while there is one further, then on out of the list.
    const int row = currentIndex().row() + (next ? 1 : -1);
    if (hasFocus() && model() && currentIndex().isValid() && row >= 0 && row < model()->rowCount()) {
        setCurrentIndex(model()->index(row, 0));
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

} // namespace tsy
