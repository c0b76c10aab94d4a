#pragma once

#include <QWidget>

namespace tsy
{

// "screen_view" with "screen_name" and "screen_class" set to the name, then
// the debug line "Аналитика. Экран: <name>".
void logScreenView(const QString &screenName);
// logScreenView 500 ms later on the main thread; never cancelled, so a
// screen closed sooner is still reported.
void logScreenViewLater(const QString &screenName);

// The wrapper of every screen and sheet: holds its content aligned to the top
// and reports a screen view each time it comes on screen.
class ScreenFrame : public QWidget
{
    Q_OBJECT
  public:
    ScreenFrame(const QString &screenName, QWidget *content, QWidget *parent = nullptr);

    QString screenName() const { return m_screenName; }
    QWidget *content() const { return m_content; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QString m_screenName;
    QWidget *m_content;
};

} // namespace tsy
