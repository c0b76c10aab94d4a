#pragma once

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
class SheetEmailAuth;
class ToastOverlay;
struct GoogleUser;
struct GoogleSignInError;

// The sign-in screen of a signed-out application, shown in the storage
// window's sign-in sheet: the product in a few lines, "Continue with Google",
// "Continue with Email" (the e-mail sign-in sheet), the policy texts, and a
// close button that ends the application. Each time it comes on screen it
// disconnects the gateway. A completed sign-in hides it and connects the gateway.
class OnBoarding : public QWidget
{
    Q_OBJECT
  public:
    OnBoarding(const WindowEnv &env, std::function<void()> closeAppAction, GoogleSignIn &google,
               QWidget *parent = nullptr);

    bool isFirstSyncLoading() const { return m_isFirstSyncLoading; }
    SheetEmailAuth *emailSheet() const;
    ToastOverlay *toastOverlay() const { return m_toasts; }

    QPushButton *closeButton() const { return m_close; }
    QPushButton *googleButton() const { return m_google; }
    QPushButton *emailButton() const { return m_email; }
    QPushButton *privacyButton() const { return m_privacy; }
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
    void setFirstSyncLoading(bool loading);
    void onGoogleCompleted(const std::optional<GoogleUser> &user, const std::optional<GoogleSignInError> &error);
    void onGoogleServiceResult(PackedResult result);
    void updateEmailSheet(bool show);

    WindowEnv m_env;
    std::function<void()> m_closeAppAction;
    GoogleSignIn &m_googleClient;
    bool m_isFirstSyncLoading = false;
    QPointer<SheetEmailAuth> m_emailSheet;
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
