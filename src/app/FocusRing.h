#pragma once

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace tsy
{

// Shows which control has the keyboard focus, in every window: a ring around
// the focused widget, drawn just outside it by a QFocusFrame in the style's
// focus colour (AppStyle). Controls whose own painting shows no focus (flat
// and tool buttons, custom-drawn ones) show it so too.
//
// The ring follows focus moved by the keyboard (Tab, shortcuts, a window's
// own focus hand-over); a click that focuses a button does not ring it, a
// click into a text field does.
class FocusRing : public QObject
{
    Q_OBJECT
  public:
    explicit FocusRing(QObject *parent = nullptr);
    ~FocusRing() override;

    // The widget the ring is around, or nullptr.
    QWidget *ringedWidget() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void ring(QWidget *widget);

    QPointer<QFocusFrame> m_frame;
    bool m_keyboard = true; // the focus last moved by keys, not by a click
};

} // namespace tsy
