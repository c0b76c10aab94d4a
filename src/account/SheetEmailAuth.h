#pragma once

#include "SheetEmailAuthModel.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tsy
{

class ToastOverlay;

// The e-mail sign-in, sign-up and password-restore sheet (400 x 180, window
// modal). Each opening starts empty at the first step with the e-mail field
// focused; "Close" and Escape close it in every step, also while a request is
// in flight (whose result is still handled). Passwords are typed masked.
// Return in a step's last field continues (in the code field it moves on to
// the new password); Tab goes from the fields to "Continue" before "Back",
// "Restore Password" and "Close". A failure shows its toast below the header
// and puts the keys back in the field to fix.
class SheetEmailAuth : public QDialog
{
    Q_OBJECT
  public:
    explicit SheetEmailAuth(QWidget *parent);
    ~SheetEmailAuth() override;

    SheetEmailAuthModel *model() const { return m_model; }
    ToastOverlay *toastOverlay() const { return m_toasts; }

    QLabel *titleLabel() const { return m_title; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *codeField() const { return m_code; }
    QLineEdit *newPasswordField() const { return m_newPassword; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *continueButton() const { return m_continue; }

    // Shows a failure's toast; the keys go to the field to fix.
    void showFailure(SheetToast toast);

  private:
    void showStep(SheetEmailAuthModel::DisplayMode mode);
    void showLoading(bool loading);
    QLineEdit *fieldToFix(SheetToast toast) const;

    SheetEmailAuthModel *m_model;
    ToastOverlay *m_toasts = nullptr;
    QLabel *m_title;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLineEdit *m_code;
    QLineEdit *m_newPassword;
    QPushButton *m_restore;
    QPushButton *m_close;
    QPushButton *m_back;
    QPushButton *m_continue;
};

} // namespace tsy
