#pragma once

#include "SheetEmailChangeModel.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tsy
{

class ToastOverlay;

// "Change Email" in two steps: the new address ("Continue" asks the service
// to send it a code), then the code ("Continue" makes the address the
// account's; "Back" returns to the address with both texts kept). Success
// starts a profile refresh, calls `onChanged` (the settings screen raises its
// "changed" toast) and closes the sheet. Failures show their toast, keep the
// step and the texts and put the keys back in the step's field. Return in
// the field continues. A success that arrives after "Back" or after the
// sheet closed is still handled.
class SheetEmailChange : public QDialog
{
    Q_OBJECT
  public:
    using DisplayMode = SheetEmailChangeModel::DisplayMode;

    SheetEmailChange(std::function<void()> onChanged, QWidget *parent);
    ~SheetEmailChange() override;

    SheetEmailChangeModel *model() const { return m_model; }
    DisplayMode displayMode() const { return m_model->displayMode(); }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *codeField() const { return m_code; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *closeButton() const { return m_close; }
    ToastOverlay *toasts() const { return m_toasts; }
    bool isLoading() const { return m_model->isLoading(); }

    // The "Continue" action.
    void continueEmailChange();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void showLoading(bool loading);
    void showStep(DisplayMode mode);
    void showFailure(SheetToast toast);

    SheetEmailChangeModel *m_model;
    QLineEdit *m_email;
    QLineEdit *m_code;
    QPushButton *m_continue;
    QPushButton *m_back;
    QPushButton *m_close;
    ToastOverlay *m_toasts;
    bool m_focusedOnce = false;
};

} // namespace tsy
