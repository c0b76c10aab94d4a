#include "AppStyle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <optional>

namespace tsy
{

namespace
{
constexpr int focusRingWidth = 2;

// The icons made late, and the directions they are made for (no option: -1).
constexpr QStyle::StandardPixmap lateIcons[] = {QStyle::SP_ToolBarHorizontalExtensionButton,
                                                QStyle::SP_ToolBarVerticalExtensionButton,
                                                QStyle::SP_LineEditClearButton};
int lateIconKey(QStyle::StandardPixmap which, const QStyleOption *option)
{
    return int(which) * 4 + (option ? 1 + int(option->direction == Qt::RightToLeft) : 0);
}

// A standard icon of the style, asked for when it is first drawn (made by
// then, once the first window was painted: AppStyle::lateIcon()).
class StyleIconWhenDrawn : public QIconEngine
{
  public:
    // Of the option only what the icon depends on is kept (its direction).
    StyleIconWhenDrawn(const AppStyle *style, QStyle::StandardPixmap which, const QStyleOption *option)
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
            m_icon = m_style ? m_style->lateIcon(m_which, m_hasOption ? &m_option : nullptr) : QIcon();
        return *m_icon;
    }

    QPointer<const AppStyle> m_style;
    QStyle::StandardPixmap m_which;
    QStyleOption m_option;
    bool m_hasOption = false;
    std::optional<QIcon> m_icon;
};

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool AppStyle::eventFilter(QObject *watched, QEvent *event)
{
    // Once a window has been painted, the icons are made when nothing else waits.
    if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_lateIconsAsked) {
        m_lateIconsAsked = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, &AppStyle::makeLateIcons);
    }
    return QProxyStyle::eventFilter(watched, event);
}

void AppStyle::makeLateIcons()
{
    QStyleOption option;
    option.direction = QGuiApplication::layoutDirection();
    for (const StandardPixmap which : lateIcons)
        for (const QStyleOption *with :
             {static_cast<const QStyleOption *>(nullptr), static_cast<const QStyleOption *>(&option)})
            lateIcon(which, with).pixmap(16); // (drawn once: the image plugins load now)
}

QIcon AppStyle::lateIcon(StandardPixmap which, const QStyleOption *option) const
{
    const int key = lateIconKey(which, option);
    auto found = m_lateIcons.constFind(key);
    if (found == m_lateIcons.cend())
        found = m_lateIcons.insert(key, baseStyle()->standardIcon(which, option));
    return *found;
}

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
    if (std::find(std::begin(lateIcons), std::end(lateIcons), which) != std::end(lateIcons))
        return QIcon(new StyleIconWhenDrawn(this, which, option));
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
