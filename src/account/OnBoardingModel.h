#pragma once

#include "SheetToast.h"
#include "store/Errors.h"

#include <QObject>
#include <optional>

namespace tsy
{

class GoogleSignIn;
struct GoogleUser;
struct GoogleSignInError;

// The Google sign-in of the sign-in screen: the browser flow of the Google
// client, then the service's redemption of the code. Every way it can end
// shows: a success (signedIn), or one toast (failed) for a refused or missing
// set-up, a cancel or time-out in the browser and a failed redemption. The
// browser's page learns the outcome once the service has answered. Main thread.
class OnBoardingModel : public QObject
{
    Q_OBJECT
  public:
    explicit OnBoardingModel(GoogleSignIn &google, QObject *parent = nullptr);

    // Whether Google sign-in is offered: a client id is set.
    bool googleOffered() const;
    // True from the moment a code came back until the service's answer was handled.
    bool isFirstSyncLoading() const { return m_isFirstSyncLoading; }

    // The Google button's action.
    void signInWithGoogle();
    // The Google client's completion and the service's result.
    void onGoogleCompleted(const std::optional<GoogleUser> &user, const std::optional<GoogleSignInError> &error);
    void onGoogleServiceResult(PackedResult result);
    // The e-mail sheet closed: no code is being redeemed any more.
    void setFirstSyncLoading(bool loading);

  Q_SIGNALS:
    void isFirstSyncLoadingChanged(bool loading);
    void failed(tsy::SheetToast toast);
    // The service redeemed the code and the first sign-in steps ran.
    void signedIn();

  private:
    GoogleSignIn &m_google;
    bool m_isFirstSyncLoading = false;
};

} // namespace tsy
