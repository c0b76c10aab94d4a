#pragma once

#include <QAbstractButton>

class QLabel;

namespace tsy
{

// One appearance choice: the scheme's name and, when it is the stored
// "preferredColorScheme", a check mark. Choosing it stores the scheme; the
// settings model then closes the choices.
class PickerItemMode : public QAbstractButton
{
    Q_OBJECT
  public:
    PickerItemMode(qint64 preferredColorSchemeItem, QWidget *parent = nullptr);

    qint64 preferredColorSchemeItem() const { return m_item; }
    // Whether the check mark shows (the stored scheme is this one).
    bool isCurrent() const;
    // Reads the stored scheme again.
    void refresh();
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    qint64 m_item;
    QLabel *m_name;
    QLabel *m_check;
};

} // namespace tsy
