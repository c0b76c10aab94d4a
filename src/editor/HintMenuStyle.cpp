/*
 * Draws the menu items of one menu in two parts, split at the first tab in the item's text: the
 * part before it goes through the base style as the ordinary label, and the part after it is drawn
 * right-aligned, 12 px high and 12 px from the right edge, in the light text colour, or the
 * highlighted text colour when the item is selected. Other controls, and items with no tab, are
 * drawn by the base style unchanged.
 */
#include "HintMenuStyle.h"

#include "app/Theme.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace tsy
{

// QProxyStyle's constructor takes a base style, not a parent, so the parent is set afterwards;
// with no base style given, the application's style does the drawing.
HintMenuStyle::HintMenuStyle(QObject *parent) : QProxyStyle()
{
    setParent(parent);
}

void HintMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // Only a menu item's text is searched, for its first tab; any other option yields -1.
    const qsizetype tab = item ? item->text.indexOf(QLatin1Char('\t')) : -1;
    if (element != CE_MenuItem || tab < 0) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The base style gets a copy holding only the label, so it never draws the tab or the hint:
    // "Today\tCtrl+D" gives the label "Today" and the hint "Ctrl+D".
    QStyleOptionMenuItem label = *item;
    label.text = item->text.left(tab);
    QProxyStyle::drawControl(element, &label, painter, widget);

    const QString hint = item->text.mid(tab + 1);
    QFont font = item->font;
    font.setPixelSize(12);
    const bool selected = item->state & State_Selected;
    // The painter's font and pen are saved and restored so the hint's settings do not leak into
    // later drawing.
    painter->save();
    painter->setFont(font);
    painter->setPen(selected ? item->palette.color(QPalette::HighlightedText) : txtColorLight());
    const QRect area = item->rect.adjusted(0, 0, -12, 0);
    painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, hint);
    painter->restore();
}

} // namespace tsy
