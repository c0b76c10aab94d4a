#pragma once

#include <QPushButton>

namespace tsy
{

// A button drawn over a picture: its icon and text padded 8 on a translucent
// rounded card (radius 4) that keeps it readable on any image; a busy state
// turns a small spinner before the text.
class MaterialButton : public QPushButton
{
    Q_OBJECT
  public:
    explicit MaterialButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool m_busy = false;
    int m_angle = 0;
    class QTimer *m_spin;
};

} // namespace tsy
