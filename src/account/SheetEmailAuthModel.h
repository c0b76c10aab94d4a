#pragma once

#include "AccountSheetModel.h"
#include "store/Errors.h"

#include <QString>

namespace tsy
{

// The state and the actions of the e-mail sign-in sheet: five steps, the
// typed texts (kept across every step change), the loading guard, and the
// result handlers that report each failure as one toast (failed()).
// The sheet shows it; the model outlives a sheet closed under a pending
// request, so that request's result is still handled (deleteWhenIdle).
class SheetEmailAuthModel : public AccountSheetModel
{
    Q_OBJECT
  public:
    enum class DisplayMode { presignin, signin, signup, restorePassword, restorePasswordSetNewPass };
    Q_ENUM(DisplayMode)

    explicit SheetEmailAuthModel(QObject *parent = nullptr);

    QString email() const { return m_email; }
    QString code() const { return m_code; }
    QString pass() const { return m_pass; }
    void setEmail(const QString &value) { m_email = value; }
    void setCode(const QString &value) { m_code = value; }
    void setPass(const QString &value) { m_pass = value; }
    DisplayMode displayMode() const { return m_displayMode; }

    // The Continue button: sends the current step's request with the texts
    // exactly as typed; does nothing while a request is in flight.
    void continueEmailAuth();
    // "Back" and "Restore Password".
    void back() { setDisplayMode(DisplayMode::presignin); }
    void restorePassword() { setDisplayMode(DisplayMode::restorePassword); }

    // Result handlers (main thread).
    void handlePreSignInResult(const Result<QString> &result);
    void handleSignInResult(PackedResult result);
    void handleRestorePasswordResult(PackedResult result);
    void handleSetPasswordResult(PackedResult result, const QString &tag);

  Q_SIGNALS:
    void displayModeChanged(tsy::SheetEmailAuthModel::DisplayMode mode);
    // A completed sign-in, sign-up or new password: the sheet closes.
    void dismissRequested();

  private:
    void setDisplayMode(DisplayMode mode);
    // Logs "<tag>: ОШИБКА <description>" and reports the toast for the case:
    // `expected` lists the step's own cases; any other is a server error.
    void fail(const QString &tag, TsyError error, std::initializer_list<std::pair<TsyError, SheetToast>> expected);

    QString m_email;
    QString m_code;
    QString m_pass;
    DisplayMode m_displayMode = DisplayMode::presignin;
};

} // namespace tsy
