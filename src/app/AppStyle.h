#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

namespace tsy
{

// The application's style: Fusion, with the focus ring (QFocusFrame, see
// FocusRing) drawn in the palette's accent (Highlight), so the focused
// control stands out in the light and the dark scheme alike. Where the
// window's edge would clip the ring away, it is drawn on the widget's edge.
// The icons of menu bars' and toolbars' overflow buttons and of a field's
// clear button are made late: every window's menu bar, toolbar and search
// field asks for one as it is made (and shows it only later, if ever), and
// Fusion reads them from image files, which loads the image plugins before
// the first window shows. They are made once the first window has been
// painted and the event loop is free, so that neither the first window nor
// the first key typed into a field waits for them (else when first drawn).
class AppStyle : public QProxyStyle
{
    Q_OBJECT
  public:
    AppStyle();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    // One of the icons made late, made now if it was not yet.
    QIcon lateIcon(StandardPixmap which, const QStyleOption *option) const;
    // Whether they were made (once the first window was painted).
    bool madeLateIcons() const { return !m_lateIcons.isEmpty(); }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void makeLateIcons();

    bool m_lateIconsAsked = false;
    mutable QHash<int, QIcon> m_lateIcons; // by icon and direction
};

} // namespace tsy
