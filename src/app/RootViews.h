#pragma once

#include "WindowEnv.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace tsy
{

class NavigationStack;
class Router;
class ToastOverlay;
class ViewModelWindowAlertToast;

// A storage window's sign-in sheet: the sign-in screen at 600 x 700, window
// modal, which the user cannot dismiss (Escape and the close button do
// nothing); only dismiss() closes it.
class OnBoardingSheet : public QDialog
{
    Q_OBJECT
  public:
    OnBoardingSheet(QWidget *content, QWidget *parent);
    void dismiss();

  public Q_SLOTS:
    void reject() override {}

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    bool m_dismissing = false;
};

// The root of a window: it owns the window's Router and toasts (and, in a
// storage window, the sign-in, policy and e-mail flags), shows the window's
// navigation stack and the window toasts over it.
class RootView : public QWidget
{
    Q_OBJECT
  public:
    const WindowEnv &env() const { return m_env; }
    Router *router() const { return m_env.router; }
    ViewModelWindowAlertToast *toasts() const { return m_env.vmWindowAlertToast; }
    ToastOverlay *toastOverlay() const { return m_toastOverlay; }
    NavigationStack *navigationStack() const { return m_stack; }

  protected:
    RootView(const WindowEnv &base, QWidget *parent);
    // Builds the stack over `root`; every Route step shows the note viewer.
    void setRootScreen(QWidget *root, const ScreenFactories &screens);

    WindowEnv m_env;

  private:
    NavigationStack *m_stack = nullptr;
    ToastOverlay *m_toastOverlay = nullptr;
};

// The content of a storage window (value postId "0").
class StorageContentView : public RootView
{
    Q_OBJECT
  public:
    // `onAppear` runs each time the content comes on screen (the start-up
    // routine), once the window is exposed and painted; `closeApp` ends the
    // application (the sign-in sheet's close action).
    StorageContentView(const WindowEnv &base, const ScreenFactories &screens, std::function<void()> onAppear,
                       std::function<void()> closeApp, QWidget *parent = nullptr);
    // The sign-in sheet goes with the content: it is parented to the window,
    // which may outlive this content (a storage window turned into a note's).
    ~StorageContentView() override;

    OnBoardingSheet *signInSheet() const { return m_sheet; }
    // The sign-in sheet's close action: hides the sheet, and 100 ms later
    // ends the application; first asks whether to exit without saving when
    // an open edit holds typed text.
    void closeAppAction();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void updateSignInSheet();
    // Hides the sheet and, 100 ms later, ends the application.
    void closeApp();

    ScreenFactories m_screens;
    std::function<void()> m_onAppear;
    std::function<void()> m_closeApp;
    QPointer<OnBoardingSheet> m_sheet;
};

// The content of a note window.
class NoteContainerView : public RootView
{
    Q_OBJECT
  public:
    NoteContainerView(const QString &postId, const WindowEnv &base, const ScreenFactories &screens,
                      QWidget *parent = nullptr);
    QString postId() const { return m_postId; }
    // A line over the note's page: the note is not in the store (a link
    // opened after a sign-in to an account that does not hold it).
    void sayNoteIsNotHere();

  private:
    QString m_postId;
};

// The content of the bin window.
class BinContentView : public RootView
{
    Q_OBJECT
  public:
    BinContentView(const WindowEnv &base, const ScreenFactories &screens, QWidget *parent = nullptr);
};

} // namespace tsy
