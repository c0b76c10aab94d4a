#include "AppStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <optional>

namespace tsy
{

namespace
{
constexpr int focusRingWidth = 2;

// A standard icon of `style`, asked for when it is first drawn.
class StyleIconWhenDrawn : public QIconEngine
{
  public:
    // Of the option only what the icon depends on is kept (its direction).
    StyleIconWhenDrawn(const QStyle *style, QStyle::StandardPixmap which, const QStyleOption *option)
        : m_style(style), m_which(which)
    {
        if (option)
            m_option.direction = option->direction;
        m_hasOption = option != nullptr;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; } // (a standard icon is never null)
    QIconEngine *clone() const override { return new StyleIconWhenDrawn(*this); }

  private:
    const QIcon &icon()
    {
        if (!m_icon) // the style may have gone meanwhile: no icon then
            m_icon = m_style ? m_style->standardIcon(m_which, m_hasOption ? &m_option : nullptr) : QIcon();
        return *m_icon;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QStyleOption m_option;
    bool m_hasOption = false;
    std::optional<QIcon> m_icon;
};

} // namespace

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

QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton ||
        which == SP_LineEditClearButton)
        return QIcon(new StyleIconWhenDrawn(baseStyle(), which, option));
    return QProxyStyle::standardIcon(which, option, widget);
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
