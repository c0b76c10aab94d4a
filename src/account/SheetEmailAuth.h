#pragma once

#include "SheetEmailAuthModel.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tsy
{

class ToastOverlay;
class ViewModelEmail;

// The e-mail sign-in, sign-up and password-restore sheet (400 x 180, window
// modal). Each opening starts empty at the first step with the e-mail field
// focused; "Close" and Escape close it in every step, also while a request is
// in flight (whose result is still handled). Passwords are typed masked.
class SheetEmailAuth : public QDialog
{
    Q_OBJECT
  public:
    SheetEmailAuth(ViewModelEmail &toasts, QWidget *parent);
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

  private:
    void showStep(SheetEmailAuthModel::DisplayMode mode);
    void showLoading(bool loading);
    void bindToasts(ViewModelEmail &toasts, QWidget *host);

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
