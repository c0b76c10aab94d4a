#include "AppStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace tsy
{

namespace
{
constexpr int focusRingWidth = 2;
}

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    if (element == CE_FocusFrame) {
        // The frame is masked to a ring around the focused widget.
        painter->fillRect(option->rect, option->palette.color(QPalette::Active, QPalette::Highlight));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
        return focusRingWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    // The ring is drawn above the widget's siblings, in its window, so that a
    // parent as large as the widget does not clip it away.
    if (hint == SH_FocusFrame_AboveWidget)
        return 1;
    // The ring goes round the part of the frame its parent shows: a widget as
    // wide as its window (a list, a note's card) gets the ring on its own edge
    // where the window's edge would clip it away.
    if (hint == SH_FocusFrame_Mask && widget && widget->parentWidget()) {
        if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData)) {
            const QRect shown = widget->rect() & widget->parentWidget()->rect().translated(-widget->pos());
            mask->region = QRegion(shown) -
                           QRegion(shown.adjusted(focusRingWidth, focusRingWidth, -focusRingWidth, -focusRingWidth));
            return 1;
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace tsy
