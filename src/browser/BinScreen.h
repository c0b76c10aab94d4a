#pragma once

#include "app/WindowEnv.h"

#include <QPointer>
#include <QToolBar>
#include <QWidget>

class QStackedWidget;

namespace tsy
{

class NoteListView;
class NoteRowsModel;

// The bin: the notes in the bin at its top level, newest saved first, or
// "Bin Is Empty"; "Empty" in the window's toolbar (a Tab stop) deletes every
// note in the bin for good after "Confirm Emptying Bin". Ctrl+Up and
// Ctrl+Down scroll to the first and last note.
class BinScreen : public QWidget
{
    Q_OBJECT
  public:
    BinScreen(const WindowEnv &env, QWidget *parent = nullptr);
    ~BinScreen() override;

    NoteListView *list() const { return m_list; }
    NoteRowsModel *model() const { return m_model; }
    QWidget *currentContent() const;
    QAction *emptyAction() const { return m_emptyAction; }
    // Asks "Confirm Emptying Bin" (the window's note commands); on
    // "Confirm" the bin is emptied.
    void askToEmpty();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    // The list, or "Bin Is Empty" with no "Empty" while the bin holds no note.
    void showListOrEmpty();

    WindowEnv m_env;
    NoteRowsModel *m_model;
    NoteListView *m_list;
    QWidget *m_empty;
    QWidget *m_emptyText;
    QStackedWidget *m_content;
    QPointer<QToolBar> m_toolbar;
    QAction *m_emptyAction;
    bool m_shownOnce = false;
};

} // namespace tsy
