#pragma once

#include <QObject>
#include <functional>

namespace tsy
{

// A sheet is a window of its own, and its window's Quit is a shortcut of
// that window's menu, blocked while the sheet is open: Ctrl+Q typed in any
// dialog of the program (a sheet, a sheet over a sheet, a question) does
// what Quit does from its window.
class QuitFromSheets : public QObject
{
  public:
    QuitFromSheets(std::function<void()> askToQuit, QObject *parent);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    std::function<void()> m_askToQuit;
};

} // namespace tsy
