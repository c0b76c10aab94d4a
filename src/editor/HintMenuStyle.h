#pragma once

#include <QProxyStyle>

namespace tsy
{

// Draws the menu items of one menu with their trailing hint (the text after
// a tab in the item's text) in grey at 12 px, apart from the item's label.
// Give it to the menu with setStyle(); parent it to the menu.
class HintMenuStyle : public QProxyStyle
{
    Q_OBJECT
  public:
    explicit HintMenuStyle(QObject *parent);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};

} // namespace tsy
