#pragma once

#include "AppWindow.h"
#include "NoteViewer.h"
#include "RootViews.h"

#include <QPointer>

namespace tsy
{

// A window of the main group ("app"): its value decides what it shows,
// the storage (postId "0") or one note. It swallows the undo and redo keys
// while no editor sheet or popover is open, and handles "tsy" links.
class MainGroupWindow : public AppWindow
{
    Q_OBJECT
  public:
    MainGroupWindow(WindowShell &shell, const NoteViewer &value);

    NoteViewer value() const { return m_value; }
    // A new value rebuilds the content (and its per-window objects).
    void setValue(const NoteViewer &value);
    RootView *rootView() const { return m_root; }
    // The account whose note the window shows (its user id when the note
    // was opened); "" for a storage window, which follows every account.
    QString noteAccount() const { return m_noteAccount; }

    // The window's handler of a "tsy" link. While no account is signed in,
    // the link waits for a sign-in in a storage window.
    void openNoteUrl(const QString &url);

  Q_SIGNALS:
    void valueChanged(const tsy::NoteViewer &value);

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildContent();
    void holdUntilSignedIn(const QString &postId);

    NoteViewer m_value;
    QString m_noteAccount;
    QPointer<RootView> m_root;
};

// The single bin window ("bin").
class BinWindow : public AppWindow
{
    Q_OBJECT
  public:
    explicit BinWindow(WindowShell &shell);
    RootView *rootView() const { return m_root; }

  private:
    RootView *m_root;
};

// The settings window.
class SettingsWindow : public AppWindow
{
    Q_OBJECT
  public:
    explicit SettingsWindow(WindowShell &shell);
};

} // namespace tsy
