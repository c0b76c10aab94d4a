#pragma once

#include "NoteViewer.h"
#include "WindowOpener.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace tsy
{

class AppWindow;
class BinWindow;
class MainGroupWindow;
class SettingsWindow;
class WindowShell;

// Owns every top-level window of the application. Opening a value that an
// open window already shows brings that window forward; "bin" and settings
// are single windows. Closing the last window ends the application.
class WindowManager : public QObject, public WindowOpener
{
    Q_OBJECT
  public:
    explicit WindowManager(WindowShell &shell);
    ~WindowManager() override;

    // WindowOpener
    void openMainWindow(const NoteViewer &value) override;
    void openBinWindow() override;
    void openSettingsWindow() override;

    // A note window for a "tsy" link: as openMainWindow, but refused while
    // maxNoteWindowsForLinks note windows are open (one log line until one of
    // them closes).
    void openNoteWindowForLink(const NoteViewer &value);
    int noteWindowCount() const;
    // Links that came while no account was signed in wait for a sign-in (the
    // sign-in comes first); then each opens as a link does, and a window
    // whose note that account does not hold says so.
    void holdNoteLinkUntilSignedIn(const QString &postId);
    void openHeldNoteLinks();
    // After a sign-in: the windows of notes of an account other than the one
    // now signed in close, with their sheets (the sign-in asked about their
    // open edits first).
    void closeNoteWindowsOfOtherAccounts();

    // "New Window": always a new storage window.
    MainGroupWindow *newStorageWindow();

    QList<AppWindow *> allWindows() const;
    QList<MainGroupWindow *> mainWindows() const;
    MainGroupWindow *mainWindowFor(const NoteViewer &value) const;
    BinWindow *binWindow() const { return m_bin; }
    SettingsWindow *settingsWindow() const { return m_settings; }
    // The main-group window used last (active or most recently activated).
    MainGroupWindow *lastActiveMainWindow() const;

    void noteActivated(AppWindow *window);
    // Shows, raises and activates the window, or the sheet in front of it.
    static void bringForward(AppWindow *window);
    // The sheet in front of a window (the one over the others), or the window.
    static QWidget *frontSheetOf(QWidget *window);
    void closeAll();

  Q_SIGNALS:
    void windowsChanged();

  private:
    MainGroupWindow *createMainWindow(const NoteViewer &value);
    void track(AppWindow *window);

    WindowShell &m_shell;
    QList<QPointer<AppWindow>> m_windows;    // in order of opening
    QList<QPointer<AppWindow>> m_activation; // most recently active last
    QPointer<BinWindow> m_bin;
    QPointer<SettingsWindow> m_settings;
    bool m_refusingLinks = false; // the refusal at the window limit is logged
    QStringList m_heldNoteLinks;  // note ids, in order of arrival
};

} // namespace tsy
