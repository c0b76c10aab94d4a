#pragma once

#include <QMainWindow>

class QMenu;

namespace tsy
{

class TsyApp;

// The frame every window of the application shares: its menus (File, Edit
// without Undo and Redo, Window with the window list and "Toggle Appearence",
// Help) with the shortcuts of the shortcut table.
class AppWindow : public QMainWindow
{
    Q_OBJECT
  public:
    enum class Kind { main, bin, settings };

    AppWindow(Kind kind, TsyApp &app, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    TsyApp &app() const { return m_app; }

    QMenu *windowMenu() const { return m_windowMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }

  Q_SIGNALS:
    void closed(tsy::AppWindow *window);

  protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void buildMenus();
    void fillWindowMenu();

    Kind m_kind;
    TsyApp &m_app;
    QMenu *m_windowMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QList<QAction *> m_windowListActions;
};

} // namespace tsy
