#pragma once

#include <QProxyStyle>

namespace tsy
{

// The application's style: Fusion, with the focus ring (QFocusFrame, see
// FocusRing) drawn in the palette's accent (Highlight), so the focused
// control stands out in the light and the dark scheme alike. Where the
// window's edge would clip the ring away, it is drawn on the widget's edge.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
  public:
    AppStyle();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace tsy
