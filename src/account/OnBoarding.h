#pragma once

#include "SheetToast.h"
#include "app/WindowEnv.h"
#include "store/Errors.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tsy
{

class BusySpinner;
class GoogleSignIn;
class OnBoardingModel;
class SheetEmailAuth;
class ToastOverlay;

// The sign-in screen of a signed-out application, shown in the storage
// window's sign-in sheet: the product in a few lines, "Continue with Google",
// "Continue with Email" (the e-mail sign-in sheet), the policy texts, and a
// close button that ends the application. Each time it comes on screen it
// disconnects the gateway. A completed sign-in hides it and connects the
// gateway. Google sign-in is offered only when it is set up; while a Google
// code is redeemed a spinner replaces its button and "Continue with Email"
// is disabled. Toasts show below the close button.
class OnBoarding : public QWidget
{
    Q_OBJECT
  public:
    OnBoarding(const WindowEnv &env, std::function<void()> closeAppAction, GoogleSignIn &google,
               QWidget *parent = nullptr);

    OnBoardingModel *model() const { return m_model; }
    bool isFirstSyncLoading() const;
    SheetEmailAuth *emailSheet() const;
    ToastOverlay *toastOverlay() const { return m_toasts; }

    QPushButton *closeButton() const { return m_close; }
    QPushButton *googleButton() const { return m_google; }
    QPushButton *emailButton() const { return m_email; }
    QPushButton *termsButton() const { return m_terms; }
    BusySpinner *spinner() const { return m_spinner; }

    // The Google button's action.
    void signInWithGoogle();
    // What happens when the e-mail sheet closes, whatever closed it.
    void emailSheetClosed();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QWidget *buildBody();
    void showFirstSyncLoading(bool loading);
    void onSignedInWithGoogle();
    void updateEmailSheet(bool show);

    WindowEnv m_env;
    std::function<void()> m_closeAppAction;
    OnBoardingModel *m_model;
    QPointer<SheetEmailAuth> m_emailSheet;
    // A failure of an e-mail request that ended after its sheet closed: the
    // next sheet shows it.
    std::optional<SheetToast> m_lateEmailFailure;
    ToastOverlay *m_toasts = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_google = nullptr;
    QPushButton *m_email = nullptr;
    QPushButton *m_privacy = nullptr;
    QPushButton *m_terms = nullptr;
    BusySpinner *m_spinner = nullptr;
};

// A small spinning arc, shown while the first sign-in runs.
class BusySpinner : public QWidget
{
    Q_OBJECT
  public:
    explicit BusySpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    int m_timer = 0;
    int m_angle = 0;
};

// The factory the program registers as the sign-in screen.
QWidget *makeOnBoarding(const WindowEnv &env, std::function<void()> closeAppAction, QWidget *parent);

} // namespace tsy
