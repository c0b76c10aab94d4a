#pragma once

#include "AppWindowKind.h"

#include <QMainWindow>

class QMenu;

namespace tsy
{

class WindowShell;

// The frame every window of the application shares: its menus (File, Edit
// without Undo and Redo, Window with the window list and "Toggle Appearance",
// Help) with the shortcuts of the shortcut table.
class AppWindow : public QMainWindow
{
    Q_OBJECT
  public:
    using Kind = AppWindowKind;

    AppWindow(Kind kind, WindowShell &shell, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    WindowShell &shell() const { return m_shell; }

  Q_SIGNALS:
    void closed(tsy::AppWindow *window);

  protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void buildMenus();
    void fillWindowMenu();

    Kind m_kind;
    WindowShell &m_shell;
    QMenu *m_windowMenu = nullptr;
    QList<QAction *> m_windowListActions;
};

} // namespace tsy
